/* The stack's memory as accounted budgets: its heap (ram_heap, MEM_SIZE bytes) and each of
 * its pools, with size, present use and high-water mark, for the run report. */
#ifndef BT_LWIP_BUDGET_H_
#define BT_LWIP_BUDGET_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct memp_desc;

typedef struct {
  const char *name;   /* "lwip_heap" or the pool's description */
  size_t unit_size;   /* 1 for the heap, the element size for a pool */
  size_t capacity;    /* bytes of the heap, elements of a pool */
  size_t used;        /* now, in the same unit */
  size_t high_water;  /* the most ever used at once */
  size_t failures;    /* allocations refused */
} bt_lwip_budget_t;

/* The heap and the stack's own pools: index 0 is the heap, 1.. the pools in lwIP's order. */
size_t bt_lwip_budget_count(void);
/* Fills *out for index; returns 0 when index is out of range. */
int bt_lwip_budget_get(size_t index, bt_lwip_budget_t *out);
/* A pool declared outside the stack (LWIP_MEMPOOL_DECLARE), such as a driver's receive pool. */
void bt_lwip_pool_budget(const struct memp_desc *pool, bt_lwip_budget_t *out);
/* The pool declared as LWIP_MEMPOOL_DECLARE(name, ...), the stack's own or another's (the port
 * registers each when the program starts, see lwip/memp.h); NULL when there is none. */
const struct memp_desc *bt_lwip_pool_named(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* BT_LWIP_BUDGET_H_ */
