/* The board's standard output: one line-buffered stream shared by every task, written out
 * through the board's own _write hook. */
#ifndef BOARD_STDIO_H_
#define BOARD_STDIO_H_

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>  /* the host's declarations first, so the names below stay ours */

#ifdef __cplusplus
extern "C" {
#endif

int board_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int board_vprintf(const char *fmt, va_list ap);
int board_puts(const char *s);
int board_putchar(int c);
int board_fflush(FILE *stream);

void *board_malloc(size_t size);
void board_free(void *ptr);
void *board_calloc(size_t n, size_t size);
void *board_realloc(void *ptr, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* BOARD_STDIO_H_ */
