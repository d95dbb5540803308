// Library start and stop, the assert path, the millisecond clock, geometry and colour helpers.
#include <cstring>

#include "internal.h"

namespace lvsim {

// Holds the library's state in one global context and provides start and stop, the clock and small
// helpers for areas and colours. lv_init must come first, because it empties the memory pool and
// replaces the context; lv_deinit frees devices, displays and timers and brings both back to a
// fresh state. Time moves only when the program calls lv_tick_inc. The area and colour helpers
// work purely on their arguments, apart from lv_dpx, which reads the default display. A host can
// replace the hook pointers to hear of failed checks.
Context ctx;

namespace {
// These stand in as hooks that do nothing, so a program that sets none still runs.
void default_assert_failed(const char *) {}
void default_spend_ns(uint64_t) {}
}  // namespace

// Returns true when the pointer can be used. The handler may return, so a caller must leave by
// itself on false.
bool check_null(const void *p, const char *where) {
    if (p != nullptr) return true;
    lv_assert_handler_call(where);
    return false;
}

}  // namespace lvsim

using lvsim::ctx;

extern "C" {

// The hooks live outside the context, so neither lv_init nor lv_deinit resets them, and they can
// be set before the library starts.
void (*lv_sim_assert_failed)(const char *where) = lvsim::default_assert_failed;
void (*lv_sim_spend_ns)(uint64_t ns) = lvsim::default_spend_ns;
// Unlike the two hooks above it has no default function, so test it for null before a call.
int (*lv_sim_plain_memory)(void *ctx, const void *p, size_t n) = nullptr;
void *lv_sim_plain_memory_ctx = nullptr;

void lv_assert_handler_call(const char *where) {
    // Counted before the hook runs, so the failure is included even if the hook reads the counters
    // or does not return.
    ctx.counters.asserts++;
    if (lv_sim_assert_failed != nullptr) lv_sim_assert_failed(where);
}

void lv_init(void) {
    // A second call changes nothing; without this check it would empty the pool under objects
    // still in use.
    if (ctx.inited) return;
    lvsim::pool_reset();
    ctx = lvsim::Context{};
    // Must follow the assignment above, which would otherwise overwrite it with the default.
    ctx.inited = true;
    lvsim::theme_reset();
}

void lv_deinit(void) {
    if (!ctx.inited) return;
    // The frees come before the context is replaced, since the assignment drops the pointers it
    // holds, such as default_disp. Object pointers that the program still has are invalid
    // afterwards.
    lvsim::indevs_free_all();
    lvsim::displays_free_all();
    lvsim::timers_free_all();
    ctx = lvsim::Context{};
    lvsim::pool_reset();
}

bool lv_is_initialized(void) { return ctx.inited; }

void lv_tick_inc(uint32_t tick_period) { ctx.tick += tick_period; }
uint32_t lv_tick_get(void) { return ctx.tick; }
// Unsigned subtraction stays right when the 32-bit counter wraps, after about 49.7 days: from
// 0xFFFFFFF0 to 0x10 gives 0x20, or 32 ms. Comparing two tick values directly would fail there.
uint32_t lv_tick_elaps(uint32_t prev_tick) { return ctx.tick - prev_tick; }

int32_t lv_dpx(int32_t n) {
    // Without a default display the scale falls back to LV_DPI_DEF, so sizes can be asked for
    // before a display exists.
    int32_t dpi = ctx.default_disp ? ctx.default_disp->dpi : LV_DPI_DEF;
    return LV_DPX_CALC(dpi, n);
}

int32_t lv_pct(int32_t x) { return LV_PCT(x); }

int32_t lv_pct_to_px(int32_t v, int32_t base) {
    // Integer division drops the fraction: 33 percent of 50 gives 16. A plain pixel value passes
    // through and base is ignored.
    if (LV_COORD_IS_PCT(v)) return (base * LV_COORD_GET_PCT(v)) / 100;
    return v;
}

/* ---- areas ---- */
void lv_area_set(lv_area_t *a, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    a->x1 = x1;
    a->y1 = y1;
    a->x2 = x2;
    a->y2 = y2;
}
// Both ends belong to the area, hence the + 1: from 10 to 19 is 10 pixels. An x2 one below x1
// gives width 0.
int32_t lv_area_get_width(const lv_area_t *a) { return a->x2 - a->x1 + 1; }
int32_t lv_area_get_height(const lv_area_t *a) { return a->y2 - a->y1 + 1; }
uint32_t lv_area_get_size(const lv_area_t *a) {
    // Widened to 64 bits so that the product of two large sides does not overflow a signed 32-bit
    // integer.
    int64_t w = lv_area_get_width(a), h = lv_area_get_height(a);
    // An inverted area counts as empty; without the test, two negative sides would multiply to a
    // positive size.
    if (w <= 0 || h <= 0) return 0;
    return static_cast<uint32_t>(w * h);
}
void lv_area_copy(lv_area_t *dest, const lv_area_t *src) { *dest = *src; }
bool _lv_area_intersect(lv_area_t *res, const lv_area_t *a1, const lv_area_t *a2) {
    // A local result lets res point to the same area as a1 or a2, since both are read completely
    // before the write.
    lv_area_t r;
    r.x1 = LV_MAX(a1->x1, a2->x1);
    r.y1 = LV_MAX(a1->y1, a2->y1);
    r.x2 = LV_MIN(a1->x2, a2->x2);
    r.y2 = LV_MIN(a1->y2, a2->y2);
    *res = r;
    // res has been written even when this is false, and it is then inverted: 0 to 4 against 8 to 9
    // gives 8 to 4. Check the result before using the area.
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}
bool _lv_area_is_on(const lv_area_t *a1, const lv_area_t *a2) {
    // One shared pixel is enough: an area ending at 9 meets one that starts at 9, but not one that
    // starts at 10.
    return a1->x1 <= a2->x2 && a1->x2 >= a2->x1 && a1->y1 <= a2->y2 && a1->y2 >= a2->y1;
}
bool _lv_area_is_in(const lv_area_t *ain, const lv_area_t *aholder, int32_t radius) {
    (void)radius;
    // Edges may coincide, so an area lies inside itself. The radius does not enter the result.
    return ain->x1 >= aholder->x1 && ain->y1 >= aholder->y1 && ain->x2 <= aholder->x2 && ain->y2 <= aholder->y2;
}
// Gives the smallest rectangle around both, which may include pixels that belong to neither.
void _lv_area_join(lv_area_t *res, const lv_area_t *a1, const lv_area_t *a2) {
    lv_area_t r;
    r.x1 = LV_MIN(a1->x1, a2->x1);
    r.y1 = LV_MIN(a1->y1, a2->y1);
    r.x2 = LV_MAX(a1->x2, a2->x2);
    r.y2 = LV_MAX(a1->y2, a2->y2);
    *res = r;
}
bool _lv_area_is_point_on(const lv_area_t *a, const lv_point_t *p, int32_t radius) {
    (void)radius;
    return p->x >= a->x1 && p->x <= a->x2 && p->y >= a->y1 && p->y <= a->y2;
}
// The extra goes on each side, so a w_extra of 5 makes the area 10 wider. Negative values shrink
// it and can turn it inside out, for which lv_area_get_size returns 0.
void lv_area_increase(lv_area_t *a, int32_t w_extra, int32_t h_extra) {
    a->x1 -= w_extra;
    a->x2 += w_extra;
    a->y1 -= h_extra;
    a->y2 += h_extra;
}
void lv_area_move(lv_area_t *a, int32_t dx, int32_t dy) {
    a->x1 += dx;
    a->x2 += dx;
    a->y1 += dy;
    a->y2 += dy;
}

/* ---- colours ---- */
lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b) {
    lv_color_t c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}
// Reads the number as 0xRRGGBB and ignores the top byte: 0x2196F3 gives 0x21, 0x96 and 0xF3.
lv_color_t lv_color_hex(uint32_t c) {
    return lv_color_make(static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                         static_cast<uint8_t>(c & 0xFF));
}
lv_color_t lv_color_hex3(uint32_t c) {
    // Multiplying a hex digit by 0x11 doubles it, so 0xA becomes 0xAA and the range 0 to 15
    // reaches exactly 0 to 255.
    auto r = static_cast<uint8_t>(((c >> 8) & 0xF) * 0x11);
    auto g = static_cast<uint8_t>(((c >> 4) & 0xF) * 0x11);
    auto b = static_cast<uint8_t>((c & 0xF) * 0x11);
    return lv_color_make(r, g, b);
}
lv_color_t lv_color_white(void) { return lv_color_make(0xFF, 0xFF, 0xFF); }
lv_color_t lv_color_black(void) { return lv_color_make(0, 0, 0); }
uint32_t lv_color_to_u32(lv_color_t c) {
    return 0xFF000000u | (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}
uint16_t lv_color_to_u16(lv_color_t c) {
    // Keeps the upper 5, 6 and 5 bits of red, green and blue. For 0xFF9800 that is 0xF800 | 0x04C0
    // | 0 = 0xFCC0.
    return static_cast<uint16_t>(((c.red & 0xF8) << 8) | ((c.green & 0xFC) << 3) | (c.blue >> 3));
}
// mix = 255 gives c1, 0 gives c2 (the library's convention).
lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix) {
    auto ch = [mix](uint8_t a, uint8_t b) {
        // Adding 127 before the division rounds to the nearest value: 200 and 100 at mix 128 give
        // 38427 / 255 = 150. At 0 and 255 the result is exactly one of the inputs.
        return static_cast<uint8_t>((static_cast<uint32_t>(a) * mix + static_cast<uint32_t>(b) * (255u - mix) + 127u) /
                                    255u);
    };
    return lv_color_make(ch(c1.red, c2.red), ch(c1.green, c2.green), ch(c1.blue, c2.blue));
}
uint8_t lv_color_brightness(lv_color_t c) {
    // The weights 3, 1 and 4 add up to 8, which the shift by 3 divides out again, so white gives
    // 255.
    uint32_t bright = 3u * c.red + c.green + 4u * c.blue;
    return static_cast<uint8_t>(bright >> 3);
}
// The level is the share of black: 0 leaves the colour as it is and 255 gives black.
lv_color_t lv_color_darken(lv_color_t c, lv_opa_t lvl) { return lv_color_mix(lv_color_black(), c, lvl); }
lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t lvl) { return lv_color_mix(lv_color_white(), c, lvl); }
bool lv_color_eq(lv_color_t a, lv_color_t b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

uint8_t lv_color_format_get_bpp(lv_color_format_t cf) {
    switch (cf) {
        case LV_COLOR_FORMAT_I1:
        case LV_COLOR_FORMAT_A1: return 1;
        case LV_COLOR_FORMAT_I2:
        case LV_COLOR_FORMAT_A2: return 2;
        case LV_COLOR_FORMAT_I4:
        case LV_COLOR_FORMAT_A4: return 4;
        case LV_COLOR_FORMAT_L8:
        case LV_COLOR_FORMAT_A8:
        case LV_COLOR_FORMAT_I8: return 8;
        case LV_COLOR_FORMAT_RGB565: return 16;
        case LV_COLOR_FORMAT_RGB565A8: return 16; /* the colour plane; the alpha plane follows */
        case LV_COLOR_FORMAT_ARGB8565:
        case LV_COLOR_FORMAT_RGB888: return 24;
        case LV_COLOR_FORMAT_ARGB8888:
        case LV_COLOR_FORMAT_XRGB8888: return 32;
        default: return 0;
    }
}
// Rounds up to whole bytes: 24 bits give 3, and an unknown format gives 0. Formats below 8 bits
// also give 1, so row lengths for those must come from the bits per pixel.
uint8_t lv_color_format_get_size(lv_color_format_t cf) { return static_cast<uint8_t>((lv_color_format_get_bpp(cf) + 7) >> 3); }

/* Material palette: main, then lightened 1..5, then darkened 1..4. */
static const uint32_t kPalette[_LV_PALETTE_LAST][10] = {
    {0xF44336, 0xEF5350, 0xE57373, 0xEF9A9A, 0xFFCDD2, 0xFFEBEE, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C},
    {0xE91E63, 0xEC407A, 0xF06292, 0xF48FB1, 0xF8BBD0, 0xFCE4EC, 0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F},
    {0x9C27B0, 0xAB47BC, 0xBA68C8, 0xCE93D8, 0xE1BEE7, 0xF3E5F5, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C},
    {0x673AB7, 0x7E57C2, 0x9575CD, 0xB39DDB, 0xD1C4E9, 0xEDE7F6, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92},
    {0x3F51B5, 0x5C6BC0, 0x7986CB, 0x9FA8DA, 0xC5CAE9, 0xE8EAF6, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E},
    {0x2196F3, 0x42A5F5, 0x64B5F6, 0x90CAF9, 0xBBDEFB, 0xE3F2FD, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1},
    {0x03A9F4, 0x29B6F6, 0x4FC3F7, 0x81D4FA, 0xB3E5FC, 0xE1F5FE, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B},
    {0x00BCD4, 0x26C6DA, 0x4DD0E1, 0x80DEEA, 0xB2EBF2, 0xE0F7FA, 0x00ACC1, 0x0097A7, 0x00838F, 0x006064},
    {0x009688, 0x26A69A, 0x4DB6AC, 0x80CBC4, 0xB2DFDB, 0xE0F2F1, 0x00897B, 0x00796B, 0x00695C, 0x004D40},
    {0x4CAF50, 0x66BB6A, 0x81C784, 0xA5D6A7, 0xC8E6C9, 0xE8F5E9, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20},
    {0x8BC34A, 0x9CCC65, 0xAED581, 0xC5E1A5, 0xDCEDC8, 0xF1F8E9, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E},
    {0xCDDC39, 0xD4E157, 0xDCE775, 0xE6EE9C, 0xF0F4C3, 0xF9FBE7, 0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717},
    {0xFFEB3B, 0xFFEE58, 0xFFF176, 0xFFF59D, 0xFFF9C4, 0xFFFDE7, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17},
    {0xFFC107, 0xFFCA28, 0xFFD54F, 0xFFE082, 0xFFECB3, 0xFFF8E1, 0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00},
    {0xFF9800, 0xFFA726, 0xFFB74D, 0xFFCC80, 0xFFE0B2, 0xFFF3E0, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100},
    {0xFF5722, 0xFF7043, 0xFF8A65, 0xFFAB91, 0xFFCCBC, 0xFBE9E7, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C},
    {0x795548, 0x8D6E63, 0xA1887F, 0xBCAAA4, 0xD7CCC8, 0xEFEBE9, 0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723},
    {0x607D8B, 0x78909C, 0x90A4AE, 0xB0BEC5, 0xCFD8DC, 0xECEFF1, 0x546E7A, 0x455A64, 0x37474F, 0x263238},
    {0x9E9E9E, 0xBDBDBD, 0xE0E0E0, 0xEEEEEE, 0xF5F5F5, 0xFAFAFA, 0x757575, 0x616161, 0x424242, 0x212121},
};

// A value outside the palette (LV_PALETTE_NONE) is not an error for the caller: it gets black.
lv_color_t lv_palette_main(lv_palette_t p) {
    // The cast turns a negative value into a very large one, so a single comparison covers both
    // ends of the range.
    if (static_cast<uint32_t>(p) >= _LV_PALETTE_LAST) return lv_color_black();
    // The palette value is the row number, so the table rows must keep the order of lv_palette_t.
    return lv_color_hex(kPalette[p][0]);
}
lv_color_t lv_palette_lighten(lv_palette_t p, uint8_t lvl) {
    // Level 0 is refused and does not mean the main colour; that is column 0, which
    // lv_palette_main returns.
    if (static_cast<uint32_t>(p) >= _LV_PALETTE_LAST || lvl < 1 || lvl > 5) return lv_color_black();
    return lv_color_hex(kPalette[p][lvl]);
}
lv_color_t lv_palette_darken(lv_palette_t p, uint8_t lvl) {
    if (static_cast<uint32_t>(p) >= _LV_PALETTE_LAST || lvl < 1 || lvl > 4) return lv_color_black();
    // The darker shades follow the five light ones, so levels 1 to 4 map to columns 6 to 9. Level
    // 2 in the first row is 0xD32F2F.
    return lv_color_hex(kPalette[p][5 + lvl]);
}

/* ---- counters for the simulation ---- */
void lv_sim_get_counters(lv_sim_counters_t *out) {
    if (out == nullptr) return;
    out->pool_size = LV_MEM_SIZE;
    // The pool figures are asked for at the time of the call, while the refresh and assert figures
    // come from the context and start afresh with lv_init.
    out->pool_used = lvsim::pool_used();
    out->pool_high_water = lvsim::pool_high_water();
    out->pixels_last_refresh = ctx.counters.pixels_last_refresh;
    out->pixels_total = ctx.counters.pixels_total;
    out->refreshes = ctx.counters.refreshes;
    out->asserts = ctx.counters.asserts;
    out->pixels_covered = ctx.counters.pixels_covered;
}
size_t lv_sim_pool_size(void) { return LV_MEM_SIZE; }
size_t lv_sim_pool_used(void) { return lvsim::pool_used(); }
size_t lv_sim_pool_high_water(void) { return lvsim::pool_high_water(); }
uint64_t lv_sim_pixels_last_refresh(void) { return ctx.counters.pixels_last_refresh; }
uint64_t lv_sim_pixels_total(void) { return ctx.counters.pixels_total; }

}  // extern "C"
