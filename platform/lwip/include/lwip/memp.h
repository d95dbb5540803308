/* lwIP's memory pools, each also registered with the port when the program starts, so that the
 * run report finds a pool declared outside the stack (a driver's receive pool) by its name, with
 * its size and its MEMP_STATS counters, whether or not the program got to initialise it.
 *
 * This header stands in front of lwIP's own lwip/memp.h (the port's include folder comes first)
 * and takes everything from it; only LWIP_MEMPOOL_DECLARE gains the registration. Its body is
 * lwIP 2.1's, whose struct memp_desc the port's budgets read as well. */
#ifndef BT_LWIP_PORT_MEMP_H
#define BT_LWIP_PORT_MEMP_H

#include_next <lwip/memp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One registered pool: its name as declared (RX_POOL) and its descriptor. */
struct bt_lwip_pool {
  const char *name;
  const struct memp_desc *desc;
  struct bt_lwip_pool *next;
};
void bt_lwip_register_pool(struct bt_lwip_pool *pool);

#ifdef __cplusplus
}
#endif

#if BT_LWIP_POOL_REGISTRY && !MEMP_MEM_MALLOC
#undef LWIP_MEMPOOL_DECLARE
#define LWIP_MEMPOOL_DECLARE(name,num,size,desc) \
  LWIP_DECLARE_MEMORY_ALIGNED(memp_memory_ ## name ## _base, ((num) * (MEMP_SIZE + MEMP_ALIGN_SIZE(size)))); \
    \
  LWIP_MEMPOOL_DECLARE_STATS_INSTANCE(memp_stats_ ## name) \
    \
  static struct memp *memp_tab_ ## name; \
    \
  const struct memp_desc memp_ ## name = { \
    DECLARE_LWIP_MEMPOOL_DESC(desc) \
    LWIP_MEMPOOL_DECLARE_STATS_REFERENCE(memp_stats_ ## name) \
    LWIP_MEM_ALIGN_SIZE(size), \
    (num), \
    memp_memory_ ## name ## _base, \
    &memp_tab_ ## name \
  }; \
    \
  static struct bt_lwip_pool bt_lwip_pool_ ## name = {#name, &memp_ ## name, NULL}; \
  static void bt_lwip_register_ ## name(void) __attribute__((constructor)); \
  static void bt_lwip_register_ ## name(void) { bt_lwip_register_pool(&bt_lwip_pool_ ## name); }
#endif /* BT_LWIP_POOL_REGISTRY && !MEMP_MEM_MALLOC */

#endif /* BT_LWIP_PORT_MEMP_H */
