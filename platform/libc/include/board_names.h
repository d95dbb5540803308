/* Forced into every translation unit that runs on the board (the board program and the
 * libraries built for it). The board's C library entry points and hooks carry the same names
 * as the host's; here they are given board-private names, so that the board's standard output
 * goes to its own console and a board hook (an endless _exit, a _write on USART1) never takes
 * the place of the host's. */
#ifndef BOARD_NAMES_H_
#define BOARD_NAMES_H_

/* The host headers come first, so that their declarations keep the host names. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef __cplusplus
#include <cstdio>
#include <cstdlib>
#endif
#include "board_stdio.h"

#define main board_main
#define printf board_printf
#define vprintf board_vprintf
#define puts board_puts
#define putchar board_putchar
#define fflush board_fflush
#define _write board__write
#define _read board__read
#define _close board__close
#define _fstat board__fstat
#define _isatty board__isatty
#define _lseek board__lseek
#define _getpid board__getpid
#define _kill board__kill
#define _exit board__exit
#define _sbrk board__sbrk
#define _end board__end
#define _estack board__estack
#define malloc board_malloc
#define free board_free
#define calloc board_calloc
#define realloc board_realloc

#endif /* BOARD_NAMES_H_ */
