// A screen built the way the board's GUI builds its own (tab view, CB Test tab with buttons,
// results table, LED box, camera picture and logo; LEDs, USB and Ping tabs), for the rendering
// and look tests.
#pragma once

#include <cstdint>
#include <vector>

#include "lvgl.h"

namespace lvtest {

struct DemoGui {
    lv_obj_t *tabview = nullptr;
    lv_obj_t *tabs[4] = {};
    lv_obj_t *backlight_btn = nullptr;
    lv_obj_t *table = nullptr;
    lv_obj_t *leds[4] = {};
    lv_obj_t *led_box = nullptr;
    lv_obj_t *camera = nullptr;
    lv_obj_t *logo = nullptr;
    lv_obj_t *groups[5] = {};
    lv_obj_t *ping_label = nullptr;
    int backlight_clicks = 0;
    std::vector<uint8_t> camera_pixels;
    lv_image_dsc_t camera_dsc{};
    lv_style_t mono{};

    void build();
    void set_row(uint32_t row, const char *label, const char *result, lv_table_cell_ctrl_t mark);
};

bool write_png(const char *path, const uint16_t *rgb565, int w, int h);

}  // namespace lvtest
