// Test fixture: a fresh library with a 1024 x 600 display in direct mode with two host buffers,
// a flush callback that records what it is given, and the assert hook turned into a recorded
// failure (or an exception where a test wants one).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lv_sim_hooks.h"
#include "lvgl.h"

namespace lvtest {

struct AssertFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FlushCall {
    lv_area_t area;
    bool is_last;
    uint8_t *px_map;
    uint8_t *active_data;
};

class LvglTest : public ::testing::Test {
protected:
    static constexpr int32_t kW = 1024;
    static constexpr int32_t kH = 600;

    void SetUp() override;
    void TearDown() override;

    // Runs the library for `ms` of its clock the way the GUI task does.
    void run_for(uint32_t ms);
    // Lays out and redraws now.
    void refresh();

    uint16_t pixel(int32_t x, int32_t y) const;  // from the buffer last flushed
    static uint16_t rgb565(uint32_t hex);
    const std::vector<uint16_t> &shown() const;  // the buffer the display shows

    lv_display_t *disp = nullptr;
    std::vector<uint16_t> buf1, buf2;
    std::vector<FlushCall> flushes;
    uint8_t *last_flushed = nullptr;
    bool auto_ready = true;

    static std::vector<std::string> asserts;
    static bool throw_on_assert;
    static uint64_t spent_ns;
    static void on_assert(const char *where);
    static void on_spend(uint64_t ns);
    static void flush_cb(lv_display_t *d, const lv_area_t *area, uint8_t *px_map);
    static LvglTest *current;
};

// A pointer input device driven by the test: queue presses and releases, one per read.
struct FakePointer {
    struct Sample {
        int32_t x, y;
        bool pressed;
    };
    std::vector<Sample> queue;
    lv_indev_t *indev = nullptr;
    static FakePointer *current;

    void attach();
    void tap(int32_t x, int32_t y) {
        queue.push_back({x, y, true});
        queue.push_back({x, y, false});
    }
    static void read_cb(lv_indev_t *indev, lv_indev_data_t *data);
};

// The logo descriptor over the image array (the board's points at 0x90000000).
const lv_image_dsc_t *host_logo();

}  // namespace lvtest
