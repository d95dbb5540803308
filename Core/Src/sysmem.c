/* The C library's heap: from the end of the zeroed data up to the top of the main RAM, less the
 * minimum main stack. */
#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "main.h"

static uint8_t *__sbrk_heap_end = NULL;

void *_sbrk(ptrdiff_t incr)
{
  const uintptr_t stack_limit = (uintptr_t)&_estack - BOARD_MIN_STACK_SIZE;
  const uint8_t *max_heap = (uint8_t *)stack_limit;
  uint8_t *prev_heap_end;

  if (NULL == __sbrk_heap_end)
  {
    __sbrk_heap_end = &_end;
  }

  if (__sbrk_heap_end + incr > max_heap)
  {
    errno = ENOMEM;
    return (void *)-1;
  }

  prev_heap_end = __sbrk_heap_end;
  __sbrk_heap_end += incr;
  return (void *)prev_heap_end;
}
