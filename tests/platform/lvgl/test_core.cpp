// Clock, timers, pool accounting and the assert path.
#include <cstring>

#include "lvgl_fixture.h"

namespace lvtest {
namespace {

// Runs the library without a display, so no refresh timer mixes with the timers a test creates and
// the handler's return values can be checked exactly. The assert hook is a lambda without
// captures, which is why the list it fills has to be static.
class LvglCore : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives a single test, so entries from the previous one must go.
        asserts_seen().clear();
        lv_sim_assert_failed = [](const char *where) { asserts_seen().emplace_back(where); };
        lv_init();
    }
    void TearDown() override {
        lv_deinit();
        lv_sim_assert_failed = nullptr;
    }
    static std::vector<std::string> &asserts_seen() {
        static std::vector<std::string> a;
        return a;
    }
    // Shared by all tests and not reset in SetUp(), so each test that counts sets it to 0 first.
    static int runs;
    static void count_cb(lv_timer_t *) { runs++; }
};
int LvglCore::runs = 0;

TEST_F(LvglCore, TimerHandlerReturnsTimeToNextTimerOnTheLibraryClock) {
    runs = 0;
    lv_timer_t *t = lv_timer_create(count_cb, 100, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lv_timer_handler(), 100u);
    EXPECT_EQ(runs, 0);
    lv_tick_inc(40);
    // 40 of the 100 ms have passed, which leaves 60.
    EXPECT_EQ(lv_timer_handler(), 60u);
    EXPECT_EQ(runs, 0);
    lv_tick_inc(60);
    EXPECT_EQ(lv_timer_handler(), 100u);  // ran, and the period starts again
    EXPECT_EQ(runs, 1);
    // Time spent outside lv_tick_inc does not count: calling again changes nothing.
    EXPECT_EQ(lv_timer_handler(), 100u);
    EXPECT_EQ(runs, 1);
    // Late: it runs once, not once per missed period.
    lv_tick_inc(350);
    // The new period counts from this late run, so the full 100 ms remain.
    EXPECT_EQ(lv_timer_handler(), 100u);
    EXPECT_EQ(runs, 2);

    lv_timer_t *fast = lv_timer_create(count_cb, 30, nullptr);
    // The handler reports the nearest deadline: 30 for the new timer against 100 for the old one.
    EXPECT_EQ(lv_timer_handler(), 30u);
    lv_timer_pause(fast);
    // A paused timer no longer counts, so the answer is the old timer's 100 again.
    EXPECT_EQ(lv_timer_handler(), 100u);
    lv_timer_delete(fast);
    lv_timer_delete(t);
    EXPECT_EQ(lv_timer_handler(), LV_NO_TIMER_READY);
}

// Such a timer is due on each call, yet it runs once per call and does not keep the handler
// looping.
TEST_F(LvglCore, TimerWithZeroPeriodMakesHandlerReturnZero) {
    runs = 0;
    lv_timer_create(count_cb, 0, nullptr);
    EXPECT_EQ(lv_timer_handler(), 0u);
    EXPECT_EQ(runs, 1);
}

TEST_F(LvglCore, RepeatCountDeletesTheTimerAfterItsLastRun) {
    runs = 0;
    lv_timer_t *t = lv_timer_create(count_cb, 10, nullptr);
    lv_timer_set_repeat_count(t, 2);
    // Five periods pass but only the first two find the timer; after that the list is empty.
    for (int i = 0; i < 5; i++) {
        lv_tick_inc(10);
        lv_timer_handler();
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(lv_timer_get_time_until_next(), LV_NO_TIMER_READY);
}

TEST_F(LvglCore, TimerCallbackMayDeleteItselfAndCreateOthers) {
    static lv_timer_t *created = nullptr;
    static int self_runs = 0;
    // The lambda can reach only statics, and those keep their values if the test is repeated in
    // one process.
    self_runs = 0;
    lv_timer_create(
        [](lv_timer_t *t) {
            self_runs++;
            created = lv_timer_create(count_cb, 50, nullptr);
            lv_timer_delete(t);
        },
        10, nullptr);
    lv_tick_inc(10);
    // The timer created inside the callback is already part of the result, with its whole period
    // ahead.
    EXPECT_EQ(lv_timer_handler(), 50u);
    EXPECT_EQ(self_runs, 1);
    ASSERT_NE(created, nullptr);
}

TEST_F(LvglCore, PoolIsAccountedAndFreedBlocksMerge) {
    EXPECT_EQ(lv_sim_pool_size(), 128u * 1024u);
    size_t base = lv_sim_pool_used();  // the theme's styles
    EXPECT_LT(base, 4096u);
    void *a = lv_malloc(1000), *b = lv_malloc(2000), *c = lv_malloc(3000);
    ASSERT_TRUE(a && b && c);
    std::memset(b, 0x5A, 2000);
    size_t used = lv_sim_pool_used();
    EXPECT_GE(used - base, 6000u);
    lv_mem_monitor_t mon;
    lv_mem_monitor(&mon);
    size_t free_blocks = mon.free_cnt;
    lv_free(a);
    lv_free(c);
    // b goes last, when its neighbours a and c are already free, so this one call has to merge on
    // both sides.
    lv_free(b);
    EXPECT_EQ(lv_sim_pool_used(), base);
    // The peak was reached while all three blocks were held, and freeing must not lower it.
    EXPECT_EQ(lv_sim_pool_high_water(), used);
    lv_mem_monitor(&mon);
    EXPECT_EQ(mon.free_cnt, free_blocks);  // the three merged with each other and the free rest
    // Accounts for the whole pool: free bytes, 8 bytes for each free block and the used bytes add
    // up to 128 KiB.
    EXPECT_EQ(mon.free_size + 8u * mon.free_cnt + lv_sim_pool_used(), 128u * 1024u);
    // realloc keeps the content and may move it.
    auto *p = static_cast<uint8_t *>(lv_malloc(16));
    for (int i = 0; i < 16; i++) p[i] = static_cast<uint8_t>(i);
    // Without this block p could grow into the space behind it, and the copying path would not be
    // exercised.
    lv_malloc(16);  // block the way
    p = static_cast<uint8_t *>(lv_realloc(p, 4000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], i);
    EXPECT_TRUE(asserts_seen().empty());
}

TEST_F(LvglCore, ExhaustedPoolCallsTheAssertHookAndCreationFailsCleanly) {
    // The active screen belongs to a display, and this fixture does not create one.
    lv_display_t *d = lv_display_create(1024, 600);
    ASSERT_NE(d, nullptr);
    lv_obj_t *scr = lv_screen_active();
    size_t base = lv_sim_pool_used();
    int made = 0;
    lv_obj_t *last = nullptr;
    for (int i = 0; i < 10000; i++) {
        lv_obj_t *l = lv_label_create(scr);
        // The expected way out of the loop; the limit of 10000 only keeps it finite if creation
        // never fails.
        if (l == nullptr) break;
        lv_label_set_text(l, "some text in the pool");
        last = l;
        made++;
    }
    EXPECT_GT(made, 100);
    ASSERT_FALSE(asserts_seen().empty());
    // The growing child list needs its old and new copy at once, so the last few KiB stay unused.
    EXPECT_GT(lv_sim_pool_high_water(), 120u * 1024u);
    // The library went on without touching a null pointer: what exists still works.
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(lv_label_get_text(last), "some text in the pool");
    lv_obj_clean(scr);
    // Allows up to 64 bytes to remain in use after the labels are gone.
    EXPECT_LE(lv_sim_pool_used(), base + 64u);
    lv_sim_counters_t c;
    lv_sim_get_counters(&c);
    // The library's own count must match the number of times the hook was called.
    EXPECT_EQ(c.asserts, asserts_seen().size());
    EXPECT_EQ(c.pool_high_water, lv_sim_pool_high_water());
}

TEST_F(LvglCore, OversizedAllocationAndNullObjectsAssert) {
    EXPECT_EQ(lv_malloc(200 * 1024), nullptr);
    EXPECT_EQ(asserts_seen().size(), 1u);
    lv_label_set_text(nullptr, "x");
    lv_obj_set_pos(nullptr, 1, 2);
    EXPECT_EQ(lv_obj_get_child(nullptr, 0), nullptr);
    // One assert from the oversized request plus one from each of the three calls with a null
    // object.
    EXPECT_EQ(asserts_seen().size(), 4u);
}

TEST_F(LvglCore, AssertHookThatDoesNotReturnStopsTheCaller) {
    // Replaces the recording hook from SetUp(). The exception leaves through the library call
    // itself, so nothing after the failed check runs.
    lv_sim_assert_failed = [](const char *where) { throw AssertFailure(where); };
    EXPECT_THROW(lv_malloc(LV_MEM_SIZE + 1), AssertFailure);
    EXPECT_THROW(lv_obj_add_flag(nullptr, LV_OBJ_FLAG_HIDDEN), AssertFailure);
}

// Needs no fixture: the palette functions work without lv_init(). The top byte of each value is
// the opaque alpha, 0xFF.
TEST(LvglPalette, MainColoursAndNone) {
    EXPECT_EQ(lv_color_to_u32(lv_palette_main(LV_PALETTE_GREEN)), 0xFF4CAF50u);
    EXPECT_EQ(lv_color_to_u32(lv_palette_main(LV_PALETTE_RED)), 0xFFF44336u);
    EXPECT_EQ(lv_color_to_u32(lv_palette_main(LV_PALETTE_NONE)), 0xFF000000u);
    EXPECT_EQ(lv_color_to_u32(lv_palette_lighten(LV_PALETTE_GREY, 4)), 0xFFF5F5F5u);
    EXPECT_EQ(lv_color_to_u32(lv_palette_darken(LV_PALETTE_GREY, 4)), 0xFF212121u);
    // Scales by 130/160 and rounds to nearest: 24 gives 19.5 and so 20, 3 gives 2.44 and so 2, 12
    // gives 9.75 and so 10.
    EXPECT_EQ(LV_DPX_CALC(130, 24), 20);
    EXPECT_EQ(LV_DPX_CALC(130, 3), 2);
    EXPECT_EQ(LV_DPX_CALC(130, 12), 10);
}

}  // namespace
}  // namespace lvtest
