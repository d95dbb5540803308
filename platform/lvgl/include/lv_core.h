/* Basic types of the widget library: colours, areas, coordinates, opacity, the millisecond clock,
 * timers and the memory pool. Same names, values and signatures as LVGL 9.1. */
#ifndef LV_CORE_H
#define LV_CORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration this build is made for (the board's lv_conf). */
#define LV_COLOR_DEPTH 16
/* The U suffix keeps the product unsigned: 128 * 1024 gives 131072 bytes. */
#define LV_MEM_SIZE (128U * 1024U)
/* In milliseconds: one refresh at most every 33 ms is about 30 a second. */
#define LV_DEF_REFR_PERIOD 33
#define LV_DPI_DEF 130
/* Zero is also LV_OS_NONE, so the library takes no lock of its own. Tasks that share it must keep
   their calls apart themselves. */
#define LV_USE_OS 0
#define LV_OS_NONE 0
#define LV_THEME_DEFAULT_DARK 0
#define LV_THEME_DEFAULT_GROW 1
#define LV_THEME_DEFAULT_TRANSITION_TIME 80
/* Number of changed areas remembered between two refreshes. In LVGL an overflow of this list falls
   back to redrawing the whole screen. */
#define LV_INV_BUF_SIZE 32
#define LV_USE_ASSERT_NULL 1
#define LV_USE_ASSERT_MALLOC 1
#define LV_USE_LOG 0
#define LV_FONT_MONTSERRAT_20 1
#define LV_FONT_UNSCII_8 1

#define LV_VERSION_MAJOR 9
#define LV_VERSION_MINOR 1
#define LV_VERSION_PATCH 0

typedef uint8_t lv_opa_t;
/* Each step is the percentage of 255 with the fraction dropped: 30 % is 76.5 and is kept as 76, 50
   % as 127. */
enum {
    LV_OPA_TRANSP = 0, LV_OPA_0 = 0, LV_OPA_10 = 25, LV_OPA_20 = 51, LV_OPA_30 = 76, LV_OPA_40 = 102,
    LV_OPA_50 = 127, LV_OPA_60 = 153, LV_OPA_70 = 178, LV_OPA_80 = 204, LV_OPA_90 = 229,
    LV_OPA_100 = 255, LV_OPA_COVER = 255,
};
/* LVGL treats an opacity of 2 or less as invisible and one of 253 or more as solid, which spares a
   blend with no visible effect. */
#define LV_OPA_MIN 2
#define LV_OPA_MAX 253

/* Failure is zero, so a plain truth test on the result is true on success. */
typedef enum {
    LV_RESULT_INVALID = 0,
    LV_RESULT_OK,
} lv_result_t;

/* Coordinates: plain pixels, or a "special" value (percentage, content size) tagged in bits 29-30. */
#define LV_COORD_TYPE_SHIFT (29U)
/* Covers bits 29 and 30 only. Bit 31, the sign, stays in what LV_COORD_PLAIN returns. */
#define LV_COORD_TYPE_MASK (3 << LV_COORD_TYPE_SHIFT)
#define LV_COORD_TYPE(x) ((x) & LV_COORD_TYPE_MASK)
#define LV_COORD_PLAIN(x) ((x) & ~LV_COORD_TYPE_MASK)
#define LV_COORD_TYPE_PX (0 << LV_COORD_TYPE_SHIFT)
#define LV_COORD_TYPE_SPEC (1 << LV_COORD_TYPE_SHIFT)
/* Small negative numbers have both tag bits set in two's complement: -5 is 0xFFFFFFFB. Hence this
   tag also counts as plain pixels in LV_COORD_IS_PX. */
#define LV_COORD_TYPE_PX_NEG (3 << LV_COORD_TYPE_SHIFT)
#define LV_COORD_IS_PX(x) (LV_COORD_TYPE(x) == LV_COORD_TYPE_PX || LV_COORD_TYPE(x) == LV_COORD_TYPE_PX_NEG)
#define LV_COORD_IS_SPEC(x) (LV_COORD_TYPE(x) == LV_COORD_TYPE_SPEC)
#define LV_COORD_SET_SPEC(x) ((x) | LV_COORD_TYPE_SPEC)
/* 536870911, the largest value that leaves the tag bits clear. One more would be read as a special
   value. */
#define LV_COORD_MAX ((1 << LV_COORD_TYPE_SHIFT) - 1)
#define LV_COORD_MIN (-LV_COORD_MAX)
/* 2001 lies just above 2000, the largest number LV_PCT can store, so it never equals a stored
   percentage. */
#define LV_SIZE_CONTENT LV_COORD_SET_SPEC(2001)
#define LV_PCT_STORED_MAX (1000 - 1)
#define LV_PCT_POS_MAX 1000
/* Limits x to -1000..1000 and folds negatives above 1000: 50 is stored as 50, -10 as 1000 + 10 =
   1010. The argument is evaluated more than once, so it must have no side effects. */
#define LV_PCT(x) (LV_COORD_SET_SPEC(((x) < 0 ? (LV_PCT_POS_MAX - LV_MAX((x), -LV_PCT_POS_MAX)) : LV_MIN((x), LV_PCT_POS_MAX))))
#define LV_COORD_IS_PCT(x) ((LV_COORD_IS_SPEC(x) && LV_COORD_PLAIN(x) <= LV_PCT_STORED_MAX))
/* Undoes the folding of LV_PCT: a stored 1010 gives 1000 - 1010 = -10, a stored 50 stays 50. */
#define LV_COORD_GET_PCT(x) (LV_COORD_PLAIN(x) > LV_PCT_POS_MAX ? LV_PCT_POS_MAX - LV_COORD_PLAIN(x) : LV_COORD_PLAIN(x))
/* As a function it evaluates its argument once, unlike the LV_PCT macro. */
int32_t lv_pct(int32_t x);
/* A percentage is taken of base, so LV_PCT(50) with base 480 gives 240; a plain pixel value comes
   back unchanged. */
int32_t lv_pct_to_px(int32_t v, int32_t base);

/* These macros evaluate the chosen argument twice, so a call or an increment must not be passed
   in. */
#define LV_MIN(a, b) ((a) < (b) ? (a) : (b))
#define LV_MAX(a, b) ((a) > (b) ? (a) : (b))
#define LV_ABS(x) ((x) > 0 ? (x) : (-(x)))
#define LV_UNUSED(x) ((void)x)
#define LV_RADIUS_CIRCLE 0x7FFF

/* Scaling by the display's dots per inch (this build: 130 dpi, so LV_DPX(24) = 20). */
#define LV_DPX_CALC(dpi, n) ((n) == 0 ? 0 : LV_MAX((((dpi) * (n) + 80) / 160), 1))
/* In LV_DPX_CALC the added 80 is half of 160 and rounds to nearest. Zero stays zero, and any other
   result is raised to at least 1, negative sizes included. */
int32_t lv_dpx(int32_t n);
#define LV_DPX(n) lv_dpx(n)

typedef struct {
    int32_t x;
    int32_t y;
} lv_point_t;

/* Both corners belong to the area, so the width is x2 - x1 + 1: x from 0 to 479 is 480 pixels. */
typedef struct {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
} lv_area_t;

void lv_area_set(lv_area_t *area_p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t lv_area_get_width(const lv_area_t *area_p);
int32_t lv_area_get_height(const lv_area_t *area_p);
uint32_t lv_area_get_size(const lv_area_t *area_p);
void lv_area_copy(lv_area_t *dest, const lv_area_t *src);
/* Returns false when the areas share no pixel; res_p is to be used only after true. */
bool _lv_area_intersect(lv_area_t *res_p, const lv_area_t *a1_p, const lv_area_t *a2_p);
bool _lv_area_is_on(const lv_area_t *a1_p, const lv_area_t *a2_p);
bool _lv_area_is_in(const lv_area_t *ain_p, const lv_area_t *aholder_p, int32_t radius);
void _lv_area_join(lv_area_t *a_res_p, const lv_area_t *a1_p, const lv_area_t *a2_p);
bool _lv_area_is_point_on(const lv_area_t *a_p, const lv_point_t *p_p, int32_t radius);
/* The extra is added on both sides, so w_extra 5 widens the area by 10. Negative values shrink it. */
void lv_area_increase(lv_area_t *area, int32_t w_extra, int32_t h_extra);
void lv_area_move(lv_area_t *area, int32_t x_ofs, int32_t y_ofs);

/* Colours are kept as 8-bit RGB and converted to RGB565 when they reach a buffer. */
typedef struct {
    /* Blue comes first, so a positional initialiser {255, 0, 0} is blue, not red. */
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} lv_color_t;

typedef struct {
    uint16_t blue : 5;
    uint16_t green : 6;
    uint16_t red : 5;
} lv_color16_t;

/* These numbers are stored in the 8-bit cf field of image headers, so they must fit in a byte and
   must not be renumbered under existing image data. */
typedef enum {
    LV_COLOR_FORMAT_UNKNOWN = 0,
    LV_COLOR_FORMAT_RAW = 0x01,
    LV_COLOR_FORMAT_RAW_ALPHA = 0x02,
    LV_COLOR_FORMAT_L8 = 0x06,
    LV_COLOR_FORMAT_I1 = 0x07,
    LV_COLOR_FORMAT_I2 = 0x08,
    LV_COLOR_FORMAT_I4 = 0x09,
    LV_COLOR_FORMAT_I8 = 0x0A,
    LV_COLOR_FORMAT_A8 = 0x0E,
    LV_COLOR_FORMAT_RGB888 = 0x0F,
    LV_COLOR_FORMAT_ARGB8888 = 0x10,
    LV_COLOR_FORMAT_XRGB8888 = 0x11,
    LV_COLOR_FORMAT_RGB565 = 0x12,
    LV_COLOR_FORMAT_ARGB8565 = 0x13,
    LV_COLOR_FORMAT_RGB565A8 = 0x14,
    LV_COLOR_FORMAT_A1 = 0x0B,
    LV_COLOR_FORMAT_A2 = 0x0C,
    LV_COLOR_FORMAT_A4 = 0x0D,
    /* Set by hand to match LV_COLOR_DEPTH 16; the two have to change together. */
    LV_COLOR_FORMAT_NATIVE = LV_COLOR_FORMAT_RGB565,
} lv_color_format_t;
#define LV_COLOR_FORMAT_NATIVE_WITH_ALPHA LV_COLOR_FORMAT_RGB565A8

lv_color_t lv_color_hex(uint32_t c);
/* Each hex digit is doubled: 0xF80 becomes 0xFF8800. */
lv_color_t lv_color_hex3(uint32_t c);
lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b);
lv_color_t lv_color_white(void);
lv_color_t lv_color_black(void);
uint32_t lv_color_to_u32(lv_color_t color);
uint16_t lv_color_to_u16(lv_color_t color);
/* mix is the share of c1: 255 gives c1, 0 gives c2. */
lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix);
uint8_t lv_color_brightness(lv_color_t c);
lv_color_t lv_color_darken(lv_color_t c, lv_opa_t lvl);
lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t lvl);
bool lv_color_eq(lv_color_t c1, lv_color_t c2);
uint8_t lv_color_format_get_size(lv_color_format_t cf);
uint8_t lv_color_format_get_bpp(lv_color_format_t cf);

typedef enum {
    LV_PALETTE_RED,
    LV_PALETTE_PINK,
    LV_PALETTE_PURPLE,
    LV_PALETTE_DEEP_PURPLE,
    LV_PALETTE_INDIGO,
    LV_PALETTE_BLUE,
    LV_PALETTE_LIGHT_BLUE,
    LV_PALETTE_CYAN,
    LV_PALETTE_TEAL,
    LV_PALETTE_GREEN,
    LV_PALETTE_LIGHT_GREEN,
    LV_PALETTE_LIME,
    LV_PALETTE_YELLOW,
    LV_PALETTE_AMBER,
    LV_PALETTE_ORANGE,
    LV_PALETTE_DEEP_ORANGE,
    LV_PALETTE_BROWN,
    LV_PALETTE_BLUE_GREY,
    LV_PALETTE_GREY,
    /* Equals 19, the number of colours above, because numbering starts at 0. A new colour has to
       go before it. */
    _LV_PALETTE_LAST,
    LV_PALETTE_NONE = 0xff,
} lv_palette_t;

lv_color_t lv_palette_main(lv_palette_t p);
lv_color_t lv_palette_lighten(lv_palette_t p, uint8_t lvl);
lv_color_t lv_palette_darken(lv_palette_t p, uint8_t lvl);

/* Library start and the millisecond clock. The clock moves only by lv_tick_inc. */
void lv_init(void);
void lv_deinit(void);
bool lv_is_initialized(void);
void lv_tick_inc(uint32_t tick_period);
uint32_t lv_tick_get(void);
/* Unsigned subtraction keeps the result right when the 32-bit clock wraps, after about 49.7 days. */
uint32_t lv_tick_elaps(uint32_t prev_tick);

/* Timers. lv_timer_handler runs what is due and tells how many ms until the next one. */
#define LV_NO_TIMER_READY 0xFFFFFFFF
typedef struct _lv_timer_t lv_timer_t;
typedef void (*lv_timer_cb_t)(lv_timer_t *);
/* With no timer to wait for, the result is LV_NO_TIMER_READY, which a caller must not take for a
   real delay. */
uint32_t lv_timer_handler(void);
static inline uint32_t lv_task_handler(void) { return lv_timer_handler(); }
lv_timer_t *lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void *user_data);
lv_timer_t *lv_timer_create_basic(void);
void lv_timer_delete(lv_timer_t *timer);
void lv_timer_pause(lv_timer_t *timer);
void lv_timer_resume(lv_timer_t *timer);
void lv_timer_set_cb(lv_timer_t *timer, lv_timer_cb_t timer_cb);
void lv_timer_set_period(lv_timer_t *timer, uint32_t period);
void lv_timer_ready(lv_timer_t *timer);
/* A count of -1 repeats without end. LVGL deletes a timer whose count has run out, so its pointer
   must not be used afterwards. */
void lv_timer_set_repeat_count(lv_timer_t *timer, int32_t repeat_count);
void lv_timer_reset(lv_timer_t *timer);
void *lv_timer_get_user_data(lv_timer_t *timer);
void lv_timer_set_user_data(lv_timer_t *timer, void *user_data);
uint32_t lv_timer_get_time_until_next(void);

/* The 128 KiB pool every widget lives in. A failed allocation calls the assert handler. */
typedef struct {
    size_t total_size;
    size_t free_cnt;
    size_t free_size;
    size_t free_biggest_size;
    size_t used_cnt;
    size_t max_used;
    uint8_t used_pct;
    uint8_t frag_pct;
} lv_mem_monitor_t;
void *lv_malloc(size_t size);
void *lv_malloc_zeroed(size_t size);
/* The block may move, so the returned pointer replaces data_p. */
void *lv_realloc(void *data_p, size_t new_size);
void lv_free(void *data);
void lv_mem_monitor(lv_mem_monitor_t *mon_p);
void *lv_memcpy(void *dst, const void *src, size_t len);
void lv_memset(void *dst, uint8_t v, size_t len);
void lv_memzero(void *dst, size_t len);
size_t lv_strlen(const char *str);
/* The copy comes from the pool and is released with lv_free. */
char *lv_strdup(const char *src);

/* Board build: LV_ASSERT_HANDLER is an endless loop. Here it goes through the simulation hook. */
void lv_assert_handler_call(const char *where);
/* Two steps are needed so that __LINE__ is expanded before it is quoted; with one step the text
   would read "__LINE__". */
#define LV_ASSERT_STR2(x) #x
#define LV_ASSERT_STR(x) LV_ASSERT_STR2(x)
/* The do/while makes the macro one statement, fit for an if without braces. If the handler
   returns, execution goes on after it, so the caller still has to deal with the bad value. */
#define LV_ASSERT(expr)                                                          \
    do {                                                                         \
        if (!(expr)) lv_assert_handler_call(__FILE__ ":" LV_ASSERT_STR(__LINE__)); \
    } while (0)
#define LV_ASSERT_NULL(p) LV_ASSERT((p) != NULL)
#define LV_ASSERT_MALLOC(p) LV_ASSERT((p) != NULL)

#ifdef __cplusplus
}
#endif

#endif /* LV_CORE_H */
