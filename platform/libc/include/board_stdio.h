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

/* The end of the zero-initialised data and the top of the main RAM, as the linker places them:
 * the standard library heap lives between the two (less the minimum main stack). */
extern unsigned char board__end;
extern unsigned char board__estack;
/* Sizes the link reserves at the top of the main RAM (linker script values). */
#define BOARD_MIN_STACK_SIZE 0x400u
#define BOARD_MIN_HEAP_SIZE 0x200u

/* The board program's entry and its C library hooks: the platform calls them by these names. */
struct stat;
int board_main(void);
int board__write(int file, char *ptr, int len);
int board__read(int file, char *ptr, int len);
int board__close(int file);
int board__fstat(int file, struct stat *st);
int board__isatty(int file);
int board__lseek(int file, int ptr, int dir);
int board__getpid(void);
int board__kill(int pid, int sig);
void board__exit(int status);
void *board__sbrk(ptrdiff_t incr);
int __io_putchar(int ch);

void *board_malloc(size_t size);
void board_free(void *ptr);
void *board_calloc(size_t n, size_t size);
void *board_realloc(void *ptr, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* BOARD_STDIO_H_ */
