/* Styles: property lists that objects take by part and state, local style setters, the theme. */
#ifndef LV_STYLE_H
#define LV_STYLE_H

#include "lv_core.h"
#include "lv_font.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares styles, which are lists of property and value pairs, and the calls that attach them to
   objects. A value travels as an untagged union whose meaning comes from the property id beside
   it. A style is initialised, filled through the setters and then added to objects under a
   selector that joins one part with state bits; local setters write a property for one object
   directly. Reading goes the other way: the getters take an object and a part and return the
   resulting value. The theme calls at the end supply default colours and a font. */
typedef struct _lv_obj_t lv_obj_t;
typedef struct _lv_display_t lv_display_t;

/* Nothing in the union says which member is in use; the property decides. Write and read the same
   one: color for LV_STYLE_BG_COLOR, ptr for LV_STYLE_TEXT_FONT, num for LV_STYLE_WIDTH. The
   members differ in size, so compare values by member and not as raw memory. */
typedef union {
    int32_t num;
    const void *ptr;
    lv_color_t color;
} lv_style_value_t;

typedef uint16_t lv_style_prop_t;
/* The properties this library knows. Inheritable ones (text) fall back to the parent's value. */
enum {
    /* Zero is kept for "no property", so real ids start at 1. The ids double as bit numbers in
       lv_style_t, which makes their order and their upper limit matter. */
    LV_STYLE_PROP_INV = 0,
    LV_STYLE_WIDTH,
    LV_STYLE_HEIGHT,
    LV_STYLE_X,
    LV_STYLE_Y,
    LV_STYLE_ALIGN,
    LV_STYLE_TRANSFORM_WIDTH,
    LV_STYLE_TRANSFORM_HEIGHT,
    LV_STYLE_PAD_TOP,
    LV_STYLE_PAD_BOTTOM,
    LV_STYLE_PAD_LEFT,
    LV_STYLE_PAD_RIGHT,
    LV_STYLE_PAD_ROW,
    LV_STYLE_PAD_COLUMN,
    LV_STYLE_BG_COLOR,
    LV_STYLE_BG_OPA,
    LV_STYLE_BG_GRAD_COLOR,
    LV_STYLE_BG_GRAD_DIR,
    LV_STYLE_BG_IMAGE_SRC,
    LV_STYLE_BORDER_COLOR,
    LV_STYLE_BORDER_OPA,
    LV_STYLE_BORDER_WIDTH,
    LV_STYLE_BORDER_SIDE,
    LV_STYLE_BORDER_POST,
    LV_STYLE_SHADOW_WIDTH,
    LV_STYLE_SHADOW_OFFSET_X,
    LV_STYLE_SHADOW_OFFSET_Y,
    LV_STYLE_SHADOW_SPREAD,
    LV_STYLE_SHADOW_COLOR,
    LV_STYLE_SHADOW_OPA,
    LV_STYLE_RADIUS,
    /* Id 31, the last one that falls in has_props_lo; the next id, 32, is bit 0 of has_props_hi. */
    LV_STYLE_OPA,
    LV_STYLE_COLOR_FILTER_OPA, /* darkens everything the part draws by mixing black in */
    LV_STYLE_IMAGE_OPA,
    LV_STYLE_TEXT_COLOR,
    LV_STYLE_TEXT_OPA,
    LV_STYLE_TEXT_FONT,
    LV_STYLE_TEXT_LETTER_SPACE,
    LV_STYLE_TEXT_LINE_SPACE,
    LV_STYLE_TEXT_ALIGN,
    LV_STYLE_LAYOUT,
    LV_STYLE_FLEX_FLOW,
    LV_STYLE_FLEX_MAIN_PLACE,
    LV_STYLE_FLEX_CROSS_PLACE,
    LV_STYLE_FLEX_TRACK_PLACE,
    LV_STYLE_FLEX_GROW,
    LV_STYLE_TRANSITION_TIME,
    /* Comes to 47 here. The two 32-bit halves in lv_style_t have room for ids up to 63, so 17 more
       properties fit before a third word is needed. */
    _LV_STYLE_NUM_BUILT_IN_PROPS,
};

/* A style: a small property list in the pool. Initialise with lv_style_init before use. */
/* A bit per built-in property that is set, in two halves that fill the padding (the size of a
 * style, and so what styles take of the pool, stays 24 bytes): most look-ups ask for a property
 * the style lacks. */
typedef struct {
    uint32_t sentinel;
    /* The bit number is the property id: LV_STYLE_BG_COLOR is 14 and so has mask 0x4000. A clear
       bit answers a look-up without a walk through the list. */
    uint32_t has_props_lo; /* properties 0 to 31 */
    void *values_and_props;
    uint16_t prop_cnt;
    uint16_t prop_cap;
    /* Here the bit number is the id minus 32, so LV_STYLE_TRANSITION_TIME, id 46, is bit 14. With
       8-byte pointers the fields add up to 4 + 4 + 8 + 2 + 2 + 4 = 24 bytes with no gap; moving
       has_props_lo behind the pointer would open one and grow the structure. */
    uint32_t has_props_hi; /* properties 32 to 63 */
} lv_style_t;

/* Part, state and selector are names for the same integer type, so the compiler does not notice
   when one is passed for another. */
typedef uint32_t lv_part_t;
typedef uint32_t lv_state_t;
typedef uint32_t lv_style_selector_t;

enum {
    /* States are single bits in the low 16, so several can hold at once: checked and pressed
       together are 0x0021. Default is the absence of them. */
    LV_STATE_DEFAULT = 0x0000,
    LV_STATE_CHECKED = 0x0001,
    LV_STATE_FOCUSED = 0x0002,
    LV_STATE_FOCUS_KEY = 0x0004,
    LV_STATE_EDITED = 0x0008,
    LV_STATE_HOVERED = 0x0010,
    LV_STATE_PRESSED = 0x0020,
    LV_STATE_SCROLLED = 0x0040,
    LV_STATE_DISABLED = 0x0080,
    LV_STATE_USER_1 = 0x1000,
    LV_STATE_USER_2 = 0x2000,
    LV_STATE_USER_3 = 0x4000,
    LV_STATE_USER_4 = 0x8000,
    /* Mask for the state half of a selector, as LV_PART_ANY is for the part half. LV_PART_KNOB |
       LV_STATE_PRESSED is 0x030020; the masks split it into 0x0020 and 0x030000. */
    LV_STATE_ANY = 0xFFFF,
    /* Parts share the enumeration with states so that "part | state" selectors stay one type. */
    LV_PART_MAIN = 0x000000,
    /* Parts are numbers counted from bit 16 upwards, not bits. A selector can name just one:
       scrollbar | indicator would be 0x030000, which is the knob. */
    LV_PART_SCROLLBAR = 0x010000,
    LV_PART_INDICATOR = 0x020000,
    LV_PART_KNOB = 0x030000,
    LV_PART_SELECTED = 0x040000,
    LV_PART_ITEMS = 0x050000,
    LV_PART_CURSOR = 0x060000,
    /* First number for a widget's own parts. They go up in steps of 0x010000 and must stop at
       0x0E0000, because 0x0F0000 is LV_PART_ANY. */
    LV_PART_CUSTOM_FIRST = 0x080000,
    LV_PART_ANY = 0x0F0000,
};

/* Sides are bits and can be combined; left and right together are 0x0C. */
typedef enum {
    LV_BORDER_SIDE_NONE = 0x00,
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    LV_BORDER_SIDE_FULL = 0x0F,
    /* Lies outside LV_BORDER_SIDE_FULL, which covers just the four outer sides (1 + 2 + 4 + 8 =
       0x0F). */
    LV_BORDER_SIDE_INTERNAL = 0x10,
} lv_border_side_t;

typedef enum {
    LV_GRAD_DIR_NONE = 0,
    LV_GRAD_DIR_VER,
    LV_GRAD_DIR_HOR,
} lv_grad_dir_t;

typedef enum {
    LV_TEXT_ALIGN_AUTO,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
} lv_text_align_t;

typedef enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
} lv_align_t;

/* Directions are bits as well, with 3 for horizontal, 12 for vertical and 15 for all. The order is
   not that of lv_border_side_t: left is 1 here and 4 there, so the two must not be mixed. */
typedef enum {
    LV_DIR_NONE = 0x00,
    LV_DIR_LEFT = (1 << 0),
    LV_DIR_RIGHT = (1 << 1),
    LV_DIR_TOP = (1 << 2),
    LV_DIR_BOTTOM = (1 << 3),
    LV_DIR_HOR = LV_DIR_LEFT | LV_DIR_RIGHT,
    LV_DIR_VER = LV_DIR_TOP | LV_DIR_BOTTOM,
    LV_DIR_ALL = LV_DIR_HOR | LV_DIR_VER,
} lv_dir_t;

/* Meant for a style that holds nothing yet. On one already filled it would forget the property
   list without freeing it; use lv_style_reset there. */
void lv_style_init(lv_style_t *style);
void lv_style_reset(lv_style_t *style);
void lv_style_set_prop(lv_style_t *style, lv_style_prop_t prop, lv_style_value_t value);
/* The return value says whether the style has the property. Use the value only after true, since a
   missing property is a normal outcome. */
bool lv_style_get_prop(const lv_style_t *style, lv_style_prop_t prop, lv_style_value_t *value);
bool lv_style_is_empty(const lv_style_t *style);

void lv_style_set_width(lv_style_t *style, int32_t value);
void lv_style_set_height(lv_style_t *style, int32_t value);
/* The enumeration has no id for "all sides", so the value goes into the four separate paddings.
   Later calls win: 8 for all and then 2 for the top leaves 2, 8, 8 and 8. */
void lv_style_set_pad_all(lv_style_t *style, int32_t value);
void lv_style_set_pad_top(lv_style_t *style, int32_t value);
void lv_style_set_pad_bottom(lv_style_t *style, int32_t value);
void lv_style_set_pad_left(lv_style_t *style, int32_t value);
void lv_style_set_pad_right(lv_style_t *style, int32_t value);
/* Shorthand for top and bottom; the hor form covers left and right. */
void lv_style_set_pad_ver(lv_style_t *style, int32_t value);
void lv_style_set_pad_hor(lv_style_t *style, int32_t value);
void lv_style_set_pad_row(lv_style_t *style, int32_t value);
void lv_style_set_pad_column(lv_style_t *style, int32_t value);
/* Covers the row and column paddings, which are the gaps between children in a layout and not the
   space at the edges. */
void lv_style_set_pad_gap(lv_style_t *style, int32_t value);
void lv_style_set_bg_color(lv_style_t *style, lv_color_t value);
void lv_style_set_bg_opa(lv_style_t *style, lv_opa_t value);
void lv_style_set_bg_grad_color(lv_style_t *style, lv_color_t value);
void lv_style_set_bg_grad_dir(lv_style_t *style, lv_grad_dir_t value);
void lv_style_set_bg_image_src(lv_style_t *style, const void *value);
void lv_style_set_border_color(lv_style_t *style, lv_color_t value);
void lv_style_set_border_opa(lv_style_t *style, lv_opa_t value);
void lv_style_set_border_width(lv_style_t *style, int32_t value);
void lv_style_set_border_side(lv_style_t *style, lv_border_side_t value);
/* True draws the border after the children, so that they cannot cover it. */
void lv_style_set_border_post(lv_style_t *style, bool value);
void lv_style_set_shadow_width(lv_style_t *style, int32_t value);
void lv_style_set_shadow_offset_x(lv_style_t *style, int32_t value);
void lv_style_set_shadow_offset_y(lv_style_t *style, int32_t value);
void lv_style_set_shadow_spread(lv_style_t *style, int32_t value);
void lv_style_set_shadow_color(lv_style_t *style, lv_color_t value);
void lv_style_set_shadow_opa(lv_style_t *style, lv_opa_t value);
void lv_style_set_radius(lv_style_t *style, int32_t value);
void lv_style_set_opa(lv_style_t *style, lv_opa_t value);
void lv_style_set_text_color(lv_style_t *style, lv_color_t value);
void lv_style_set_text_opa(lv_style_t *style, lv_opa_t value);
void lv_style_set_text_font(lv_style_t *style, const lv_font_t *value);
void lv_style_set_text_letter_space(lv_style_t *style, int32_t value);
void lv_style_set_text_line_space(lv_style_t *style, int32_t value);
void lv_style_set_text_align(lv_style_t *style, lv_text_align_t value);
/* Widens the drawn shape on both sides without moving its neighbours, so a value of 5 adds 10
   pixels in total. */
void lv_style_set_transform_width(lv_style_t *style, int32_t value);
void lv_style_set_transform_height(lv_style_t *style, int32_t value);
void lv_style_set_image_opa(lv_style_t *style, lv_opa_t value);

/* Local styles of one object (the selector picks part and state). */
void lv_obj_add_style(lv_obj_t *obj, const lv_style_t *style, lv_style_selector_t selector);
void lv_obj_remove_style(lv_obj_t *obj, const lv_style_t *style, lv_style_selector_t selector);
void lv_obj_remove_style_all(lv_obj_t *obj);
/* Changing a style that objects already use does not by itself make them redraw; call this after
   the last change. */
void lv_obj_report_style_change(lv_style_t *style);
/* The general form behind typed setters such as lv_obj_set_style_width. The caller must fill the
   union member that fits prop. */
void lv_obj_set_local_style_prop(lv_obj_t *obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector);
/* Takes a part but no state, because the state comes from the object itself. The same call can
   therefore give another value once the object is pressed or disabled. */
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop);

/* In this family a selector of 0 means LV_PART_MAIN with LV_STATE_DEFAULT, as both are zero. A
   value set for another state needs that state's bit in the selector. */
void lv_obj_set_style_width(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_height(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_all(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_top(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_bottom(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_left(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_right(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_ver(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_hor(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_row(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_column(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_bg_color(lv_obj_t *obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_bg_opa(lv_obj_t *obj, lv_opa_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_color(lv_obj_t *obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_width(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_border_side(lv_obj_t *obj, lv_border_side_t value, lv_style_selector_t selector);
void lv_obj_set_style_radius(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_shadow_width(lv_obj_t *obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_color(lv_obj_t *obj, lv_color_t value, lv_style_selector_t selector);
void lv_obj_set_style_text_font(lv_obj_t *obj, const lv_font_t *value, lv_style_selector_t selector);
void lv_obj_set_style_text_align(lv_obj_t *obj, lv_text_align_t value, lv_style_selector_t selector);
void lv_obj_set_style_opa(lv_obj_t *obj, lv_opa_t value, lv_style_selector_t selector);

/* Returns the padding that results from the object's styles together, not just from a local one. */
int32_t lv_obj_get_style_pad_top(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_pad_bottom(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_pad_left(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_pad_right(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_pad_row(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_pad_column(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_border_width(const lv_obj_t *obj, lv_part_t part);
int32_t lv_obj_get_style_radius(const lv_obj_t *obj, lv_part_t part);
lv_color_t lv_obj_get_style_bg_color(const lv_obj_t *obj, lv_part_t part);
lv_opa_t lv_obj_get_style_bg_opa(const lv_obj_t *obj, lv_part_t part);
lv_color_t lv_obj_get_style_text_color(const lv_obj_t *obj, lv_part_t part);
const lv_font_t *lv_obj_get_style_text_font(const lv_obj_t *obj, lv_part_t part);

/* The default theme. */
typedef struct _lv_theme_t lv_theme_t;
lv_theme_t *lv_theme_default_init(lv_display_t *disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark,
                                  const lv_font_t *font);
lv_theme_t *lv_theme_default_get(void);
/* Lets a caller find out whether lv_theme_default_init has run before it relies on the theme. */
bool lv_theme_default_is_inited(void);
lv_theme_t *lv_theme_get_from_obj(lv_obj_t *obj);
lv_color_t lv_theme_get_color_primary(lv_obj_t *obj);
lv_color_t lv_theme_get_color_secondary(lv_obj_t *obj);
const lv_font_t *lv_theme_get_font_normal(lv_obj_t *obj);

#ifdef __cplusplus
}
#endif

#endif /* LV_STYLE_H */
