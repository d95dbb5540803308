// Timers on the library's millisecond clock. The clock moves only by lv_tick_inc, so time spent
// inside the handler does not count, exactly as on the board.
#include "internal.h"

using lvsim::ctx;

namespace lvsim {

void timers_free_all() {
    lv_timer_t *t = ctx.timers;
    while (t != nullptr) {
        lv_timer_t *n = t->next;
        lv_free(t);
        t = n;
    }
    ctx.timers = nullptr;
}

namespace {

uint32_t remaining(const lv_timer_t *t) {
    uint32_t elapsed = lv_tick_elaps(t->last_run);
    return elapsed >= t->period ? 0 : t->period - elapsed;
}

// Runs one timer if it is due; true when it ran. The repeat count drops before the callback,
// so a callback that deletes or creates timers leaves nothing to do here afterwards.
bool exec(lv_timer_t *t) {
    if (t->paused) return false;
    if (lv_tick_elaps(t->last_run) < t->period) return false;
    t->last_run = lv_tick_get();
    if (t->repeat_count > 0) t->repeat_count--;
    if (t->timer_cb != nullptr) t->timer_cb(t);
    return true;
}

}  // namespace
}  // namespace lvsim

extern "C" {

uint32_t lv_timer_handler(void) {
    if (!ctx.inited) return LV_NO_TIMER_READY;
    if (ctx.timer_running) return 1;  // called from a timer callback: nothing to do
    ctx.timer_running = true;
    // Run every due timer once. A callback may create or delete timers; then start over, since
    // timers that already ran are no longer due.
    bool restart;
    int guard = 0;
    do {
        restart = false;
        for (lv_timer_t *t = ctx.timers; t != nullptr;) {
            ctx.timer_list_changed = false;
            lv_timer_t *next = t->next;
            if (t->repeat_count == 0) {  // used up in an earlier turn that was cut short
                lv_timer_delete(t);
                restart = true;
                break;
            }
            bool ran = lvsim::exec(t);
            if (ctx.timer_list_changed) {
                restart = true;
                break;
            }
            if (ran && t->repeat_count == 0) {
                lv_timer_delete(t);
                ctx.timer_list_changed = false;
            }
            t = next;
        }
    } while (restart && ++guard < 1000);
    ctx.timer_running = false;
    return lv_timer_get_time_until_next();
}

uint32_t lv_timer_get_time_until_next(void) {
    uint32_t next = LV_NO_TIMER_READY;
    for (lv_timer_t *t = ctx.timers; t != nullptr; t = t->next) {
        if (t->paused) continue;
        uint32_t r = lvsim::remaining(t);
        if (r < next) next = r;
    }
    return next;
}

lv_timer_t *lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void *user_data) {
    auto *t = static_cast<lv_timer_t *>(lv_malloc_zeroed(sizeof(lv_timer_t)));
    if (t == nullptr) return nullptr;
    t->period = period;
    t->timer_cb = timer_xcb;
    t->user_data = user_data;
    t->repeat_count = -1;
    t->last_run = lv_tick_get();
    t->next = ctx.timers;
    ctx.timers = t;
    ctx.timer_list_changed = true;
    return t;
}

lv_timer_t *lv_timer_create_basic(void) { return lv_timer_create(nullptr, 500, nullptr); }

void lv_timer_delete(lv_timer_t *timer) {
    LVSIM_CHECK_OBJ(timer, );
    for (lv_timer_t **pp = &ctx.timers; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == timer) {
            *pp = timer->next;
            lv_free(timer);
            ctx.timer_list_changed = true;
            return;
        }
    }
}

void lv_timer_pause(lv_timer_t *t) {
    LVSIM_CHECK_OBJ(t, );
    t->paused = true;
}
void lv_timer_resume(lv_timer_t *t) {
    LVSIM_CHECK_OBJ(t, );
    t->paused = false;
}
void lv_timer_set_cb(lv_timer_t *t, lv_timer_cb_t cb) {
    LVSIM_CHECK_OBJ(t, );
    t->timer_cb = cb;
}
void lv_timer_set_period(lv_timer_t *t, uint32_t period) {
    LVSIM_CHECK_OBJ(t, );
    t->period = period;
}
void lv_timer_ready(lv_timer_t *t) {
    LVSIM_CHECK_OBJ(t, );
    t->last_run = lv_tick_get() - t->period - 1;
}
void lv_timer_set_repeat_count(lv_timer_t *t, int32_t repeat_count) {
    LVSIM_CHECK_OBJ(t, );
    t->repeat_count = repeat_count;
}
void lv_timer_reset(lv_timer_t *t) {
    LVSIM_CHECK_OBJ(t, );
    t->last_run = lv_tick_get();
}
void *lv_timer_get_user_data(lv_timer_t *t) {
    LVSIM_CHECK_OBJ(t, nullptr);
    return t->user_data;
}
void lv_timer_set_user_data(lv_timer_t *t, void *user_data) {
    LVSIM_CHECK_OBJ(t, );
    t->user_data = user_data;
}

}  // extern "C"
