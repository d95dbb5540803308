// Internal structures of the widget library. One library instance per process, as on the board:
// the state lives in one Context object (lvsim::ctx) that lv_init sets up and lv_deinit clears.
#pragma once

#include <algorithm>

#include <cstdint>

#include "lv_sim_hooks.h"
#include "lvgl.h"

struct _lv_event_dsc_t {
    lv_event_cb_t cb;
    lv_event_code_t filter;
    void *user_data;
};

namespace lvsim {

struct ObjStyle {
    const lv_style_t *style;
    lv_style_selector_t selector;
    bool is_local;
};

}  // namespace lvsim

struct _lv_obj_t {
    const lv_obj_class_t *class_p;
    lv_obj_t *parent;
    lv_obj_t **children;
    uint32_t child_cnt;
    lvsim::ObjStyle *styles;
    uint32_t style_cnt;
    lv_event_dsc_t *events;
    uint32_t event_cnt;
    void *user_data;
    lv_display_t *disp;  // screens only
    lv_area_t coords;
    uint32_t flags;
    uint16_t state;
    bool placed;         // has been laid out at least once
    bool deleting;
    // Results of the last layout pass.
    int32_t w;
    int32_t h;
    int32_t layout_arg;  // for LAYOUT_TABVIEW_PAGES: the page shown
    // How far outside its area the object reached when it was last drawn. Its look can shrink
    // without a redraw in between (a press grow easing back, a shadow taken away), and what the
    // larger look left on the screen must be painted over.
    int32_t ext_drawn;
    // State-change transition of the press look (colour filter and grow) of one part.
    bool trans_active;
    lv_part_t trans_part;
    uint32_t trans_start;
    uint16_t trans_delay;
    uint16_t trans_time;
    int16_t trans_from[3];  // colour filter, transform width, transform height at the change
};

// Widget classes: a small table of hooks, parents first.
struct _lv_obj_class_t {
    const lv_obj_class_t *base;
    const char *name;
    size_t instance_size;
    int32_t width_def;
    int32_t height_def;
    void (*constructor)(lv_obj_t *obj);
    void (*destructor)(lv_obj_t *obj);
    // Runs for the original target of an event, before the user callbacks.
    void (*event)(lv_obj_t *obj, lv_event_t *e);
    void (*draw_main)(lv_obj_t *obj, lv_layer_t *layer);
    void (*draw_post)(lv_obj_t *obj, lv_layer_t *layer);
    // Size of the widget's own content (text, image, table) for a content width limit.
    void (*self_size)(lv_obj_t *obj, int32_t max_content_w, lv_point_t *size);
    // Extra pixels drawn outside the object's area by the widget itself.
    int32_t (*ext_draw)(lv_obj_t *obj);
    // Called after the object got its final area; lays out what the widget owns (table rows).
    void (*after_layout)(lv_obj_t *obj);
    // True when the object's own drawing sets every pixel of `area` to a value that does not
    // depend on what lies below; null for a class that never says so. Not inherited: a subclass
    // with another draw_main must answer for itself.
    bool (*covers)(lv_obj_t *obj, const lv_area_t *area);
};

struct _lv_event_t {
    lv_obj_t *current_target;
    lv_obj_t *original_target;
    lv_event_code_t code;
    void *user_data;
    void *param;
    bool stop_bubbling;
};

struct _lv_timer_t {
    uint32_t period;
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void *user_data;
    int32_t repeat_count;
    bool paused;
    lv_timer_t *next;
};

struct _lv_display_t {
    int32_t hor_res;
    int32_t ver_res;
    int32_t dpi;
    lv_draw_buf_t buf_1;
    lv_draw_buf_t buf_2;
    lv_draw_buf_t *buf_act;
    bool has_buf_1;
    bool has_buf_2;
    lv_display_render_mode_t render_mode;
    lv_display_flush_cb_t flush_cb;
    volatile bool flushing;
    bool flushing_last;
    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    bool inv_joined[LV_INV_BUF_SIZE];
    uint32_t inv_p;
    // Areas drawn into the other buffer in the last frame, still to be copied into this one.
    lv_area_t sync_areas[LV_INV_BUF_SIZE];
    uint32_t sync_cnt;
    lv_obj_t *screen;
    lv_timer_t *refr_timer;
    void *user_data;
    void *driver_data;
    bool rendering;
    bool frame_open;  // a frame was cut short by a flush not yet ready
    lv_display_t *next;
};

struct _lv_indev_t {
    lv_indev_type_t type;
    lv_indev_read_cb_t read_cb;
    lv_timer_t *read_timer;
    lv_display_t *disp;
    void *user_data;
    lv_point_t last_point;
    lv_indev_state_t state;
    lv_obj_t *pressed_obj;
    lv_indev_t *next;
};

struct _lv_theme_t {
    lv_color_t color_primary;
    lv_color_t color_secondary;
    const lv_font_t *font;
    bool dark;
};

namespace lvsim {

struct Counters {
    uint64_t pixels_last_refresh = 0;
    uint64_t pixels_total = 0;
    uint64_t pixels_this_refresh = 0;
    uint64_t refreshes = 0;
    uint64_t asserts = 0;
    uint64_t pixels_covered = 0;
};

constexpr uint32_t kMaxTransitions = 32;

struct Context {
    bool inited = false;
    uint32_t tick = 0;
    lv_timer_t *timers = nullptr;
    bool timer_list_changed = false;
    bool timer_running = false;
    lv_display_t *displays = nullptr;
    lv_display_t *default_disp = nullptr;
    lv_indev_t *indevs = nullptr;
    lv_indev_t *indev_active = nullptr;
    bool layout_dirty = false;
    lv_obj_t *transitions[kMaxTransitions] = {};
    Counters counters;
};

extern Context ctx;

// Pool (pool.cpp)
void pool_reset();
size_t pool_used();
size_t pool_high_water();

// Assert helper: reports and tells the caller to give up.
bool check_null(const void *p, const char *where);
#define LVSIM_CHECK_OBJ(obj, ret)                                     \
    do {                                                              \
        if (!lvsim::check_null((obj), __func__)) return ret;          \
    } while (0)

// Styles (style.cpp)
bool style_get(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop, lv_style_value_t *v);
int32_t style_num(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop);
lv_color_t style_color(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop);
const void *style_ptr(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop);
const lv_font_t *style_font(const lv_obj_t *obj, lv_part_t part);
int32_t obj_border_width(const lv_obj_t *obj);
void obj_styles_free(lv_obj_t *obj);

// Theme (theme.cpp)
void theme_reset();
void theme_apply(lv_obj_t *obj);

// Objects (obj.cpp)
lv_obj_t *obj_create(const lv_obj_class_t *cls, lv_obj_t *parent);
lv_result_t event_send(lv_obj_t *obj, lv_event_code_t code, void *param);
bool obj_is_kind(const lv_obj_t *obj, const lv_obj_class_t *cls);
void obj_state_changed(lv_obj_t *obj);
void transitions_step();
void transition_forget(lv_obj_t *obj);
void obj_mark_layout_dirty(lv_obj_t *obj);
int32_t obj_ext_draw_size(lv_obj_t *obj);
void obj_default_draw_main(lv_obj_t *obj, lv_layer_t *layer);
void obj_default_draw_post(lv_obj_t *obj, lv_layer_t *layer);
void obj_default_event(lv_obj_t *obj, lv_event_t *e);
void obj_init_rect_dsc(lv_obj_t *obj, lv_part_t part, lv_draw_rect_dsc_t *dsc);
void obj_init_label_dsc(lv_obj_t *obj, lv_part_t part, lv_draw_label_dsc_t *dsc);
bool obj_covers(lv_obj_t *obj, const lv_area_t *area);
bool obj_visible_on_screen(const lv_obj_t *obj);

// Layout (layout.cpp)
enum : uint32_t { LAYOUT_TABVIEW_PAGES = 3 };  // the tab view's content: pages side by side
void layout_update_all();
void layout_obj_tree(lv_obj_t *root);

// Refresh (refr.cpp)
void inv_area(lv_display_t *disp, const lv_area_t *area);
void refr_timer_cb(lv_timer_t *t);
void draw_obj_tree(lv_obj_t *obj, lv_layer_t *layer, const lv_area_t *clip, const lv_obj_t *top);
void displays_free_all();

// Input (indev.cpp)
void indev_read_timer_cb(lv_timer_t *t);
void indevs_free_all();
void indev_forget_obj(lv_obj_t *obj);

// Rendering (render.cpp, text.cpp, image.cpp)
void spend(uint64_t ns);
void count_pixels(uint64_t n, const lv_layer_t *layer);
void render_fill(lv_layer_t *layer, const lv_draw_fill_dsc_t *dsc, const lv_area_t *coords);
void render_border(lv_layer_t *layer, const lv_draw_border_dsc_t *dsc, const lv_area_t *coords);
void render_box_shadow(lv_layer_t *layer, const lv_draw_box_shadow_dsc_t *dsc, const lv_area_t *coords);
void render_label(lv_layer_t *layer, const lv_draw_label_dsc_t *dsc, const lv_area_t *coords);
void render_image(lv_layer_t *layer, const lv_draw_image_dsc_t *dsc, const lv_area_t *coords);
// The image a source names when the renderer can draw it (RGB565 or RGB565A8, its data all
// there), else null.
const lv_image_dsc_t *image_drawable(const void *src);

// The pixel paths, inlined into every renderer: they run once per pixel drawn.
inline uint16_t to_rgb565(lv_color_t c) {
    return static_cast<uint16_t>(((c.red & 0xF8) << 8) | ((c.green & 0xFC) << 3) | (c.blue >> 3));
}

// A colour to blend, with its channels weighted by its opacity once for a whole span.
struct Blend {
    uint32_t r, g, b, na;  // channel * a, and 255 - a
    Blend(lv_color_t c, uint32_t a) : r(c.red * a), g(c.green * a), b(c.blue * a), na(255 - a) {}
    void onto(uint16_t *px) const {
        uint16_t d = *px;
        uint32_t dr = (d >> 11) & 0x1F, dg = (d >> 5) & 0x3F, db = d & 0x1F;
        dr = (dr << 3) | (dr >> 2);
        dg = (dg << 2) | (dg >> 4);
        db = (db << 3) | (db >> 2);
        uint32_t rr = (r + dr * na + 127) / 255;
        uint32_t gg = (g + dg * na + 127) / 255;
        uint32_t bb = (b + db * na + 127) / 255;
        *px = static_cast<uint16_t>(((rr & 0xF8) << 8) | ((gg & 0xFC) << 3) | (bb >> 3));
    }
};

// Opacity 0 leaves the pixel, 255 and above replaces it, anything between mixes.
inline void blend_pixel(uint16_t *px, lv_color_t c, uint32_t a) {
    if (a == 0) return;
    if (a >= 255) {
        *px = to_rgb565(c);
        return;
    }
    Blend(c, a).onto(px);
}

// A run of n pixels in one colour at one opacity.
inline void blend_span(uint16_t *px, int32_t n, lv_color_t c, uint32_t a) {
    if (n <= 0 || a == 0) return;
    if (a >= 255) {
        std::fill_n(px, n, to_rgb565(c));
        return;
    }
    const Blend b(c, a);
    for (int32_t i = 0; i < n; i++) b.onto(px + i);
}
uint32_t utf8_next(const char *txt, uint32_t *i);

// Timers (timer.cpp)
void timers_free_all();

}  // namespace lvsim
