/*
 * Builds a four-tab LVGL screen whose widget handles stay in DemoGui, and writes an RGB565 frame
 * out as a PNG. build() needs an initialised library with a display, and set_row() works only once
 * build() has created the table. A row's result colour travels through cell control bits:
 * set_row() puts a mark on the cell, and table_draw_cb() reads it back while the table is being
 * drawn. LVGL keeps pointers to the style, the camera descriptor and its pixels, so the DemoGui
 * object must stay in place for as long as the widgets exist.
 */
#include "demo_gui.h"

#include <png.h>

#include <cstdio>

#include "lvgl_fixture.h"

namespace lvtest {
namespace {

// Each name is padded with dots to 12 characters, so that with the fixed-width font set in build()
// the results start in the same column.
const char *kRows[11] = {"BUTTON......", "SDRAM.......", "GPIO........", "RS485.......", "CAN.........", "SD..........",
                         "USB1........", "USB2........", "ETH.........", "BT..........", "WIFI........"};

// Recolours a cell's text by changing the draw task's label descriptor before it is rendered.
// CUSTOM_1 gives green and CUSTOM_2 red; CUSTOM_3 matches neither test, so such a row keeps the
// colour the style gave it.
void table_draw_cb(lv_event_t *e) {
    lv_obj_t *obj = lv_event_get_target_obj(e);
    lv_draw_task_t *task = lv_event_get_draw_task(e);
    auto *base = static_cast<lv_draw_dsc_base_t *>(task->draw_dsc);
    // id1 and id2 are used as row and column below, which holds only for tasks that belong to
    // cells.
    if (base->part != LV_PART_ITEMS) return;
    lv_draw_label_dsc_t *label = lv_draw_task_get_label_dsc(task);
    // A cell also produces tasks that are not text, such as its background, and those have no
    // label descriptor.
    if (label == nullptr) return;
    if (lv_table_has_cell_ctrl(obj, base->id1, base->id2, LV_TABLE_CELL_CTRL_CUSTOM_1))
        label->color = lv_palette_main(LV_PALETTE_GREEN);
    else if (lv_table_has_cell_ctrl(obj, base->id1, base->id2, LV_TABLE_CELL_CTRL_CUSTOM_2))
        label->color = lv_palette_main(LV_PALETTE_RED);
}

// The user data is the DemoGui that build() registered, so the count lands in that instance.
void backlight_cb(lv_event_t *e) {
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    static_cast<DemoGui *>(lv_event_get_user_data(e))->backlight_clicks++;
}

lv_obj_t *button(lv_obj_t *parent, int32_t x, int32_t y, int32_t w, int32_t h, const char *text) {
    lv_obj_t *b = lv_button_create(parent);
    lv_obj_set_pos(b, x, y);
    lv_obj_set_size(b, w, h);
    lv_obj_t *l = lv_label_create(b);
    lv_label_set_text(l, text);
    lv_obj_center(l);
    return b;
}

// The title label is child 0, which makes the three checkboxes children 1 to 3. Their events
// bubble, so one handler on the container can serve all three.
lv_obj_t *group(lv_obj_t *parent, int32_t x, const char *title) {
    lv_obj_t *c = lv_obj_create(parent);
    lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_size(c, 140, 180);
    lv_obj_set_pos(c, x, 160);
    lv_label_set_text(lv_label_create(c), title);
    const char *names[3] = {"Blink", "On", "Off"};
    for (const char *n : names) {
        lv_obj_t *cb = lv_checkbox_create(c);
        lv_checkbox_set_text(cb, n);
        lv_obj_add_flag(cb, LV_OBJ_FLAG_EVENT_BUBBLE);
    }
    // Child 1 is "Blink", the first checkbox after the title.
    lv_obj_add_state(lv_obj_get_child(c, 1), LV_STATE_CHECKED);
    return c;
}

lv_obj_t *column_box(lv_obj_t *parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    lv_obj_t *c = lv_obj_create(parent);
    lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(c, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND);
    lv_obj_set_size(c, w, h);
    lv_obj_set_pos(c, x, y);
    return c;
}

}  // namespace

// The mark is added to the bits already on the cell: a row that build() set up with CUSTOM_3 still
// carries it after getting CUSTOM_1, and the draw callback ignores it.
void DemoGui::set_row(uint32_t row, const char *label, const char *result, lv_table_cell_ctrl_t mark) {
    lv_table_set_cell_value_fmt(table, row, 0, "%s%s", label, result);
    lv_table_add_cell_ctrl(table, row, 0, mark);
}

void DemoGui::build() {
    // Comes before the first widget, because theme styles are applied as widgets are created. The
    // false selects the light variant.
    lv_theme_default_init(nullptr, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                          &lv_font_montserrat_20);
    tabview = lv_tabview_create(lv_screen_active());
    lv_tabview_set_tab_bar_position(tabview, LV_DIR_TOP);
    lv_tabview_set_tab_bar_size(tabview, 50);
    const char *names[4] = {"CB Test", "LEDs", "USB", "Ping"};
    for (int i = 0; i < 4; i++) tabs[i] = lv_tabview_add_tab(tabview, names[i]);

    lv_obj_t *cb = tabs[0];
    backlight_btn = button(cb, 10, 20, 300, 100, "Backlight ON/OFF");
    lv_obj_add_event_cb(backlight_btn, backlight_cb, LV_EVENT_CLICKED, this);
    button(cb, 10, 160, 300, 100, "Backlight MIN/MAX");

    lv_style_init(&mono);
    lv_style_set_text_font(&mono, &lv_font_unscii_8);
    table = lv_table_create(cb);
    lv_obj_add_style(table, &mono, LV_PART_ITEMS);
    lv_table_set_column_count(table, 1);
    lv_table_set_row_count(table, 11);
    lv_table_set_column_width(table, 0, 250);
    lv_obj_set_size(table, 260, 510);
    lv_obj_set_pos(table, 720, 0);
    lv_obj_set_style_pad_ver(table, 17, LV_PART_ITEMS);
    lv_obj_add_event_cb(table, table_draw_cb, LV_EVENT_DRAW_TASK_ADDED, nullptr);
    // Without this flag LVGL sends no LV_EVENT_DRAW_TASK_ADDED for the table, and table_draw_cb()
    // would not run.
    lv_obj_add_flag(table, LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS);
    for (uint32_t r = 0; r < 11; r++) set_row(r, kRows[r], "IN PROGRESS", LV_TABLE_CELL_CTRL_CUSTOM_3);

    led_box = lv_obj_create(cb);
    lv_obj_set_size(led_box, 300, 110);
    lv_obj_set_pos(led_box, 10, 300);
    lv_obj_t *t = lv_label_create(led_box);
    lv_label_set_text(t, "CB Buttons");
    lv_obj_set_pos(t, 70, 0);
    for (int i = 0; i < 4; i++) {
        leds[i] = lv_led_create(led_box);
        lv_led_set_color(leds[i], lv_palette_main(LV_PALETTE_RED));
        lv_led_off(leds[i]);
        // Puts the four LEDs at x = 25, 85, 145 and 205.
        lv_obj_set_pos(leds[i], 25 + 60 * i, 35);
    }

    // 153600 bytes, held in the vector and not in LVGL's own pool. The size is final before data()
    // is taken below, since a later resize could move the pixels away from the descriptor.
    camera_pixels.resize(320 * 240 * 2);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            // A gradient: red grows from 0 to 255 across the columns, green likewise down the
            // rows, and blue stays at 128. Dividing by 319 and 239 lets the last column and row
            // reach exactly 255.
            uint16_t c = lv_color_to_u16(lv_color_make(static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 239), 128));
            // Low byte first, the little-endian layout of RGB565. Pixel (5, 1) has index 325 and
            // so takes bytes 650 and 651.
            camera_pixels[2 * (y * 320 + x)] = static_cast<uint8_t>(c & 0xFF);
            camera_pixels[2 * (y * 320 + x) + 1] = static_cast<uint8_t>(c >> 8);
        }
    camera_dsc.header.cf = LV_COLOR_FORMAT_RGB565;
    camera_dsc.header.w = 320;
    camera_dsc.header.h = 240;
    camera_dsc.data_size = 320 * 240 * 2;
    camera_dsc.data = camera_pixels.data();
    camera = lv_image_create(cb);
    lv_obj_set_pos(camera, 350, 25);
    lv_image_set_src(camera, &camera_dsc);

    logo = lv_image_create(cb);
    lv_image_set_src(logo, host_logo());
    lv_obj_set_pos(logo, 385, 320);

    const char *titles[5] = {"LED A.0", "LED A.5", "LED I.11", "LED E.6", "LED E.5"};
    // The groups start at x = 20, 220, 420, 620 and 820; at 140 wide the last one ends at 960.
    for (int i = 0; i < 5; i++) groups[i] = group(tabs[1], 20 + 200 * i, titles[i]);

    lv_obj_t *usb = lv_label_create(tabs[2]);
    lv_label_set_text(usb, "USB Mass Storage Device detection");
    lv_obj_set_pos(usb, 325, 25);
    for (int i = 0; i < 2; i++) {
        lv_obj_t *c = column_box(tabs[2], 210 + 400 * i, 100, 200, 200);
        lv_label_set_text(lv_label_create(c), i == 0 ? "USB1" : "USB2");
        lv_label_set_text(lv_label_create(c), i == 0 ? "VID: 0xa12" : "VID: ------");
        lv_label_set_text(lv_label_create(c), i == 0 ? "PID: 0x1" : "PID: ------");
    }

    lv_obj_t *pl = lv_label_create(tabs[3]);
    lv_label_set_text(pl, "Ping RS485 / CAN / ETH interfaces");
    lv_obj_set_pos(pl, 325, 25);
    const char *ifs[3] = {"RS485", "CAN", "ETH"};
    const int32_t xs[3] = {135, 400, 675};
    for (int i = 0; i < 3; i++) {
        button(tabs[3], xs[i], 100, 250, 100, "Ping");
        lv_obj_t *c = column_box(tabs[3], xs[i], 250, 250, 200);
        lv_label_set_text(lv_label_create(c), ifs[i]);
        lv_obj_t *s = lv_label_create(c);
        lv_label_set_text(s, i == 2 ? "PING: 4 [12 ms]" : "PING: 0");
        // Only the RS485 counter label is kept for later access.
        if (i == 0) ping_label = s;
    }
}

// Expands one row at a time to 8-bit RGB. Returns false if the file cannot be opened or libpng
// cannot be set up or reports an error; px must hold w * h pixels without padding between rows.
bool write_png(const char *path, const uint16_t *px, int w, int h) {
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null checks come first because png_jmpbuf() needs a valid png. A later libpng error
    // returns to this setjmp with a non-zero value and takes the same cleanup path.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint16_t c = px[static_cast<size_t>(y) * w + x];
            uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
            // The top bits are repeated in the low ones so that full scale stays full scale: 31
            // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white
            // at 248.
            row[3 * x] = static_cast<uint8_t>((r << 3) | (r >> 2));
            row[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            row[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace lvtest
