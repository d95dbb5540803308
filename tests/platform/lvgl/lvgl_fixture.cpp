/*
 * Starts LVGL before each test and shuts it down afterwards, moves its clock by hand and records
 * what it flushes. The library's callbacks are plain functions, so they reach the running test and
 * pointer through static `current` members. pixel() reads through last_flushed, so a frame must
 * have been flushed before it is called.
 */
#include "lvgl_fixture.h"

#include "qspi_layout.h"

extern "C" const unsigned char bt_qspi_image[];

namespace lvtest {

std::vector<std::string> LvglTest::asserts;
bool LvglTest::throw_on_assert = false;
uint64_t LvglTest::spent_ns = 0;
LvglTest *LvglTest::current = nullptr;
FakePointer *FakePointer::current = nullptr;

void LvglTest::on_assert(const char *where) {
    // Recorded before the throw, so the entry is there in both modes.
    asserts.emplace_back(where ? where : "?");
    if (throw_on_assert) throw AssertFailure(where ? where : "?");
}

void LvglTest::on_spend(uint64_t ns) { spent_ns += ns; }

void LvglTest::flush_cb(lv_display_t *d, const lv_area_t *area, uint8_t *px_map) {
    LvglTest *t = current;
    // Read before the flush is reported ready, as the library may switch buffers after that.
    lv_draw_buf_t *active = lv_display_get_buf_active(d);
    t->flushes.push_back({*area, lv_display_flush_is_last(d), px_map, active ? active->data : nullptr});
    t->last_flushed = px_map;
    if (t->auto_ready) lv_display_flush_ready(d);
}

void LvglTest::SetUp() {
    current = this;
    asserts.clear();
    throw_on_assert = false;
    spent_ns = 0;
    // The hooks go in before lv_init(), so that asserts raised during initialisation are caught
    // too.
    lv_sim_assert_failed = on_assert;
    lv_sim_spend_ns = on_spend;
    lv_init();
    buf1.assign(static_cast<size_t>(kW * kH), 0);
    buf2.assign(static_cast<size_t>(kW * kH), 0);
    disp = lv_display_create(kW, kH);
    // The size is in bytes: 1024 * 600 pixels * 2 = 1228800.
    lv_display_set_buffers(disp, buf1.data(), buf2.data(), kW * kH * 2, LV_DISPLAY_RENDER_MODE_DIRECT);
    lv_display_set_flush_cb(disp, flush_cb);
}

void LvglTest::TearDown() {
    lv_deinit();
    lv_sim_assert_failed = nullptr;
    lv_sim_spend_ns = nullptr;
    current = nullptr;
    FakePointer::current = nullptr;
}

// Steps the clock to each next timer deadline, cut to the time left: if the handler kept answering
// 30, 100 ms would go as 30, 30, 30 and 10.
void LvglTest::run_for(uint32_t ms) {
    uint32_t spent = 0;
    while (spent < ms) {
        uint32_t next = lv_timer_handler();
        if (next == LV_NO_TIMER_READY || next > ms - spent) next = ms - spent;
        // A timer with period 0 makes the handler return 0, and the loop would not end without
        // this minimum step.
        if (next == 0) next = 1;
        lv_tick_inc(next);
        spent += next;
    }
    // Runs the timers that fell due with the last tick.
    lv_timer_handler();
}

void LvglTest::refresh() { lv_refr_now(disp); }

uint16_t LvglTest::pixel(int32_t x, int32_t y) const {
    const auto *p = reinterpret_cast<const uint16_t *>(last_flushed);
    return p[static_cast<size_t>(y) * kW + x];
}

// Yields buf2 when nothing has been flushed yet.
const std::vector<uint16_t> &LvglTest::shown() const {
    return reinterpret_cast<const uint8_t *>(buf1.data()) == last_flushed ? buf1 : buf2;
}

uint16_t LvglTest::rgb565(uint32_t hex) { return lv_color_to_u16(lv_color_hex(hex)); }

void FakePointer::attach() {
    current = this;
    indev = lv_indev_create();
    lv_indev_set_type(indev, LV_INDEV_TYPE_POINTER);
    lv_indev_set_read_cb(indev, read_cb);
}

void FakePointer::read_cb(lv_indev_t *, lv_indev_data_t *data) {
    FakePointer *p = current;
    if (p == nullptr || p->queue.empty()) return;  // released at the last point
    Sample s = p->queue.front();
    // One sample per read, so a tap's press is not overwritten by its release.
    p->queue.erase(p->queue.begin());
    data->point.x = s.x;
    data->point.y = s.y;
    data->state = s.pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

const lv_image_dsc_t *host_logo() {
    // Filled in on the first call and shared afterwards, so the pointer stays valid for the whole
    // run.
    static lv_image_dsc_t logo = [] {
        lv_image_dsc_t d{};
        d.header.magic = LV_IMAGE_HEADER_MAGIC;
        d.header.cf = LV_COLOR_FORMAT_RGB565A8;
        d.header.w = BT_QSPI_LOGO_WIDTH;
        d.header.h = BT_QSPI_LOGO_HEIGHT;
        d.data_size = BT_QSPI_LOGO_SIZE;
        d.data = bt_qspi_image + BT_QSPI_LOGO_OFFSET;
        return d;
    }();
    return &logo;
}

}  // namespace lvtest
