// Sizes and high-water marks of the stack's heap and pools, read from lwIP's own memory
// counters (kept on in the simulated build, see lwipopts.h).
#include "bt_lwip_budget.h"

#include <cstring>

#include "lwip/mem.h"
#include "lwip/memp.h"
#include "lwip/opt.h"
#include "lwip/priv/memp_priv.h"
#include "lwip/stats.h"

#if !MEM_STATS || !MEMP_STATS
#error "the budgets need MEM_STATS and MEMP_STATS (define BT_LWIP_BUDGETS)"
#endif

namespace {
// Filled before main by the pools' own registrations (constant-initialised, so it is there first).
bt_lwip_pool* g_pools = nullptr;
}  // namespace

extern "C" {

void bt_lwip_register_pool(struct bt_lwip_pool *pool) {
  pool->next = g_pools;
  g_pools = pool;
}

const struct memp_desc *bt_lwip_pool_named(const char *name) {
  for (const bt_lwip_pool *p = g_pools; p != nullptr; p = p->next) {
    if (std::strcmp(p->name, name) == 0) return p->desc;
  }
  return nullptr;
}

size_t bt_lwip_budget_count(void) { return 1 + MEMP_MAX; }

void bt_lwip_pool_budget(const struct memp_desc *pool, bt_lwip_budget_t *out) {
  out->name = pool->desc;
  out->unit_size = pool->size;
  out->capacity = pool->num;
  out->used = pool->stats->used;
  out->high_water = pool->stats->max;
  out->failures = pool->stats->err;
}

int bt_lwip_budget_get(size_t index, bt_lwip_budget_t *out) {
  if (out == nullptr || index >= bt_lwip_budget_count()) return 0;
  if (index == 0) {
    // The heap counts the bytes of each block with its header, against MEM_SIZE.
    out->name = "lwip_heap";
    out->unit_size = 1;
    out->capacity = MEM_SIZE;
    out->used = lwip_stats.mem.used;
    out->high_water = lwip_stats.mem.max;
    out->failures = lwip_stats.mem.err;
    return 1;
  }
  bt_lwip_pool_budget(memp_pools[index - 1], out);
  return 1;
}

}  // extern "C"
