/* What the simulation may set and read on the widget library. The defaults do nothing, so the
 * library works on its own (tests, tools). */
#ifndef LV_SIM_HOOKS_H
#define LV_SIM_HOOKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called where the board's LV_ASSERT_HANDLER would loop for ever: a null pointer handed to the
 * library or a failed pool allocation. On the board this never returns (the simulation parks the
 * GUI thread). If it does return, the library gives up the operation without touching the bad
 * pointer: the call that failed returns NULL or does nothing. */
extern void (*lv_sim_assert_failed)(const char *where);

/* Called by the renderer with the CPU time that the work it just did costs on the board. */
extern void (*lv_sim_spend_ns)(uint64_t ns);

/* Asked with lv_sim_plain_memory_ctx whether the n bytes at p behave as plain memory: each
 * address has cells of its own and nothing watches the accesses. Only then may the host make a
 * copy between the display's buffers later than the board makes it (see the refresh). Unset:
 * plain. */
extern int (*lv_sim_plain_memory)(void *ctx, const void *p, size_t n);
extern void *lv_sim_plain_memory_ctx;

typedef struct {
    size_t pool_size;            /* bytes in the library's pool (128 KiB) */
    size_t pool_used;            /* bytes taken now, block headers included */
    size_t pool_high_water;      /* most bytes ever taken at once */
    uint64_t pixels_last_refresh;/* pixels the renderer charged for in the last refresh */
    uint64_t pixels_total;       /* pixels charged for since lv_init */
    uint64_t refreshes;          /* refreshes that drew something */
    uint64_t asserts;            /* assert handler calls */
    uint64_t pixels_covered;     /* of pixels_total: charged but not written, as an opaque object
                                    drawn over them in the same refresh hid them */
} lv_sim_counters_t;

void lv_sim_get_counters(lv_sim_counters_t *out);
size_t lv_sim_pool_size(void);
size_t lv_sim_pool_used(void);
size_t lv_sim_pool_high_water(void);
uint64_t lv_sim_pixels_last_refresh(void);
uint64_t lv_sim_pixels_total(void);

#ifdef __cplusplus
}
#endif

#endif /* LV_SIM_HOOKS_H */
