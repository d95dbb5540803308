// Direct mode with two full-screen buffers: areas drawn in place and flushed, the last one
// flagged, the buffers swapped after it, and the other buffer brought in step before it is drawn.
#include <cstring>

#include "lvgl_fixture.h"

namespace lvtest {
namespace {

class LvglDisplay : public LvglTest {
protected:
    bool same_outside(const lv_area_t &a) {
        for (int32_t y = 0; y < kH; y++)
            for (int32_t x = 0; x < kW; x++) {
                if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) continue;
                size_t i = static_cast<size_t>(y) * kW + x;
                if (buf1[i] != buf2[i]) return false;
            }
        return true;
    }
};

TEST_F(LvglDisplay, FirstFrameDrawsTheWholeScreenIntoTheFirstBuffer) {
    lv_obj_t *l = lv_label_create(lv_screen_active());
    lv_label_set_text(l, "hello");
    refresh();
    ASSERT_FALSE(flushes.empty());
    EXPECT_TRUE(flushes.back().is_last);
    for (size_t i = 0; i + 1 < flushes.size(); i++) EXPECT_FALSE(flushes[i].is_last);
    EXPECT_EQ(flushes.back().px_map, reinterpret_cast<uint8_t *>(buf1.data()));
    // Inside the flush callback the active buffer is the one just drawn.
    EXPECT_EQ(flushes.back().active_data, reinterpret_cast<uint8_t *>(buf1.data()));
    // After the frame the library draws into the other one.
    EXPECT_EQ(lv_display_get_buf_active(disp)->data, reinterpret_cast<uint8_t *>(buf2.data()));
    EXPECT_EQ(buf1[kW * 300 + 600], rgb565(0xF5F5F5));
    EXPECT_EQ(buf2[kW * 300 + 600], 0);  // untouched so far
    EXPECT_EQ(lv_sim_pixels_last_refresh(), lv_sim_pixels_total());
    EXPECT_GE(lv_sim_pixels_last_refresh(), static_cast<uint64_t>(kW * kH));
}

TEST_F(LvglDisplay, LaterFramesFlushOnlyChangedAreasAndKeepTheOtherBufferInStep) {
    lv_obj_t *a = lv_label_create(lv_screen_active());
    lv_obj_set_pos(a, 100, 100);
    lv_label_set_text(a, "first");
    lv_obj_t *b = lv_label_create(lv_screen_active());
    lv_obj_set_pos(b, 700, 400);
    lv_label_set_text(b, "second");
    lv_obj_t *c = lv_obj_create(lv_screen_active());
    lv_obj_set_pos(c, 400, 50);
    lv_obj_set_size(c, 100, 100);
    refresh();  // frame 1 -> buf1
    flushes.clear();

    // Three separate changes: three areas, only the last one flagged, all in buf2.
    lv_label_set_text(a, "FIRST!");
    lv_label_set_text(b, "SECOND!");
    lv_obj_set_style_bg_color(c, lv_color_hex(0x123456), 0);
    refresh();  // frame 2 -> buf2
    ASSERT_EQ(flushes.size(), 3u);
    EXPECT_FALSE(flushes[0].is_last);
    EXPECT_FALSE(flushes[1].is_last);
    EXPECT_TRUE(flushes[2].is_last);
    uint32_t flushed_px = 0;
    for (const FlushCall &f : flushes) {
        EXPECT_EQ(f.px_map, reinterpret_cast<uint8_t *>(buf2.data()));
        EXPECT_LT(lv_area_get_size(&f.area), 20000u);
        flushed_px += lv_area_get_size(&f.area);
    }
    // buf2 holds the whole picture: frame 1 copied in, frame 2 drawn over it.
    lv_area_t changed = {0, 0, -1, -1};
    for (const FlushCall &f : flushes) {
        if (changed.x2 < changed.x1) changed = f.area;
        else _lv_area_join(&changed, &changed, &f.area);
    }
    EXPECT_TRUE(same_outside(changed));
    EXPECT_EQ(buf2[kW * 100 + 450], rgb565(0x123456));
    EXPECT_NE(buf1[kW * 100 + 450], rgb565(0x123456));
    EXPECT_LE(lv_sim_pixels_last_refresh(), 3ull * flushed_px);

    // Frame 3 goes to buf1 again and first takes frame 2's areas over: both agree afterwards.
    flushes.clear();
    lv_obj_set_style_bg_color(c, lv_color_hex(0x654321), 0);
    refresh();
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0].px_map, reinterpret_cast<uint8_t *>(buf1.data()));
    EXPECT_TRUE(same_outside(flushes[0].area));
    EXPECT_EQ(buf1[kW * 100 + 450], rgb565(0x654321));
    EXPECT_EQ(buf1[kW * 105 + 110], buf2[kW * 105 + 110]);
}

TEST_F(LvglDisplay, NothingChangedMeansNoFlush) {
    refresh();
    flushes.clear();
    run_for(200);
    EXPECT_TRUE(flushes.empty());
}

TEST_F(LvglDisplay, RefreshRunsAtTheRefreshPeriodFromTheTimerHandler) {
    lv_obj_t *l = lv_label_create(lv_screen_active());
    lv_label_set_text(l, "x");
    EXPECT_EQ(lv_timer_handler(), static_cast<uint32_t>(LV_DEF_REFR_PERIOD));
    EXPECT_TRUE(flushes.empty());
    lv_tick_inc(LV_DEF_REFR_PERIOD - 1);
    EXPECT_EQ(lv_timer_handler(), 1u);
    EXPECT_TRUE(flushes.empty());
    lv_tick_inc(1);
    EXPECT_EQ(lv_timer_handler(), static_cast<uint32_t>(LV_DEF_REFR_PERIOD));
    EXPECT_FALSE(flushes.empty());
}

TEST_F(LvglDisplay, AFlushNotReportedReadyHoldsTheNextFrame) {
    refresh();
    auto_ready = false;
    lv_obj_t *l = lv_label_create(lv_screen_active());
    lv_label_set_text(l, "x");
    flushes.clear();
    refresh();
    ASSERT_EQ(flushes.size(), 1u);
    lv_label_set_text(l, "y");
    refresh();
    EXPECT_EQ(flushes.size(), 1u);  // still waiting for the port
    lv_display_flush_ready(disp);
    refresh();
    EXPECT_EQ(flushes.size(), 2u);
}

TEST_F(LvglDisplay, SmallBuffersAreRefused) {
    std::vector<uint16_t> small(100);
    lv_display_t *d = lv_display_create(1024, 600);
    lv_display_set_buffers(d, small.data(), nullptr, 200, LV_DISPLAY_RENDER_MODE_DIRECT);
    EXPECT_EQ(asserts.size(), 1u);
    EXPECT_EQ(lv_display_get_buf_active(d), nullptr);
}

}  // namespace
}  // namespace lvtest
