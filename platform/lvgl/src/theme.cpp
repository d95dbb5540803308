// The default theme in light mode, with its figures for a 1024 x 600 panel at 130 dpi (the large
// size class): normal padding 20, small 11, radius 10, border 2.
#include "internal.h"

using lvsim::ctx;

// Gives new objects their look from one shared set of styles. The colors and font are kept in
// theme, build_styles turns them into the styles, and theme_apply attaches these according to an
// object's class and its place in the tree. Objects refer to the shared styles, so rebuilding them
// in place restyles existing objects once the change is reported. theme_reset has to run first,
// since it alone raises theme_inited, which tells later builds that the styles already hold
// properties.
extern "C" const lv_obj_class_t lv_tabview_class;

namespace lvsim {
namespace {

// These need static lifetime because LVGL objects keep pointers to the styles added to them. A new
// member must also go into the list in build_styles, or it is neither initialized nor cleared on a
// rebuild.
struct Styles {
    lv_style_t scr, card, btn, pressed, grow, pad_zero, pad_normal, no_radius, bg_white, tab_btn_checked,
        table_cell, cb_main, cb_marker, cb_marker_checked, led;
};

Styles styles;
_lv_theme_t theme;
// Tells build_styles whether to reset the styles or initialize them for the first time.
bool theme_inited = false;

lv_color_t grey_light(int lvl) { return lv_palette_lighten(LV_PALETTE_GREY, static_cast<uint8_t>(lvl)); }

// Rebuilds the whole set from theme, so its colors and font must be set before the call. Sizes
// scale with the display density: at 130 dpi, LV_DPX(24) is 24 * 130 / 160 = 19.5, rounded to 20.
void build_styles() {
    const int32_t pad_def = LV_DPX(24);    // 20
    const int32_t pad_small = LV_DPX(14);  // 11
    const int32_t radius = LV_DPX(12);     // 10
    const int32_t border = LV_DPX(2);      // 2
    const lv_color_t text = lv_palette_darken(LV_PALETTE_GREY, 4);
    const lv_color_t primary = theme.color_primary;

    lv_style_t *all[] = {&styles.scr,        &styles.card,      &styles.btn,          &styles.pressed,
                         &styles.grow,       &styles.pad_zero,  &styles.pad_normal,   &styles.no_radius,
                         &styles.bg_white,   &styles.tab_btn_checked, &styles.table_cell, &styles.cb_main,
                         &styles.cb_marker,  &styles.cb_marker_checked, &styles.led};
    for (lv_style_t *s : all) {
        // A reset frees the properties of the previous build; a plain init would forget them and
        // leak that memory.
        if (theme_inited) lv_style_reset(s);
        else lv_style_init(s);
    }

    lv_style_set_bg_opa(&styles.scr, LV_OPA_COVER);
    lv_style_set_bg_color(&styles.scr, grey_light(4));
    lv_style_set_text_color(&styles.scr, text);
    lv_style_set_text_font(&styles.scr, theme.font);
    lv_style_set_pad_row(&styles.scr, pad_small);
    lv_style_set_pad_column(&styles.scr, pad_small);

    lv_style_set_radius(&styles.card, radius);
    lv_style_set_bg_opa(&styles.card, LV_OPA_COVER);
    lv_style_set_bg_color(&styles.card, lv_color_white());
    lv_style_set_border_color(&styles.card, grey_light(2));
    lv_style_set_border_width(&styles.card, border);
    // Draws the border after the children, so a child reaching the edge does not cover it.
    lv_style_set_border_post(&styles.card, true);
    lv_style_set_text_color(&styles.card, text);
    lv_style_set_pad_all(&styles.card, pad_def);
    lv_style_set_pad_row(&styles.card, pad_small);
    lv_style_set_pad_column(&styles.card, pad_small);

    lv_style_set_radius(&styles.btn, LV_DPX(16));
    lv_style_set_bg_opa(&styles.btn, LV_OPA_COVER);
    lv_style_set_bg_color(&styles.btn, primary);
    lv_style_set_text_color(&styles.btn, lv_color_white());
    lv_style_set_shadow_color(&styles.btn, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_shadow_opa(&styles.btn, LV_OPA_50);
    lv_style_set_shadow_width(&styles.btn, LV_DPX(3));
    lv_style_set_shadow_offset_y(&styles.btn, LV_DPX(3));
    lv_style_set_pad_hor(&styles.btn, pad_def);
    lv_style_set_pad_ver(&styles.btn, pad_small);
    lv_style_set_pad_column(&styles.btn, LV_DPX(5));
    lv_style_set_pad_row(&styles.btn, LV_DPX(5));
    {
        lv_style_value_t v;
        v.num = LV_THEME_DEFAULT_TRANSITION_TIME;
        // Set through the generic call with a value union; buttons and check box markers share the
        // same time.
        lv_style_set_prop(&styles.btn, LV_STYLE_TRANSITION_TIME, v);
        lv_style_set_prop(&styles.cb_marker, LV_STYLE_TRANSITION_TIME, v);
    }

    {
        lv_style_value_t v;
        v.num = 35;  // darken by mixing black in at 35/255
        // This is the style's only property, so it darkens whatever color the object already has:
        // a white channel of 255 becomes 220.
        lv_style_set_prop(&styles.pressed, LV_STYLE_COLOR_FILTER_OPA, v);
    }
    // At 130 dpi this is 2 px, applied on each side, so a pressed object is drawn 4 px wider and
    // higher.
    lv_style_set_transform_width(&styles.grow, LV_DPX(3));
    lv_style_set_transform_height(&styles.grow, LV_DPX(3));

    // This style and the small ones after it exist to override parts of a fuller style such as
    // card, so they must be added after it.
    lv_style_set_pad_all(&styles.pad_zero, 0);
    lv_style_set_pad_row(&styles.pad_zero, 0);
    lv_style_set_pad_column(&styles.pad_zero, 0);
    lv_style_set_pad_all(&styles.pad_normal, pad_def);
    lv_style_set_pad_row(&styles.pad_normal, pad_def);
    lv_style_set_pad_column(&styles.pad_normal, pad_def);
    lv_style_set_radius(&styles.no_radius, 0);
    lv_style_set_bg_opa(&styles.bg_white, LV_OPA_COVER);
    lv_style_set_bg_color(&styles.bg_white, lv_color_white());

    lv_style_set_bg_opa(&styles.tab_btn_checked, LV_OPA_20);
    lv_style_set_bg_color(&styles.tab_btn_checked, primary);
    lv_style_set_text_color(&styles.tab_btn_checked, primary);
    lv_style_set_border_color(&styles.tab_btn_checked, primary);
    lv_style_set_border_width(&styles.tab_btn_checked, LV_DPX(5));
    // Only the bottom edge is drawn, which makes the border an underline for the active tab.
    lv_style_set_border_side(&styles.tab_btn_checked, LV_BORDER_SIDE_BOTTOM);
    lv_style_set_pad_top(&styles.tab_btn_checked, LV_DPX(5));

    lv_style_set_border_width(&styles.table_cell, 1);
    lv_style_set_border_color(&styles.table_cell, grey_light(2));
    // Combining the flags gives an integer, which C++ does not turn back into the enum without a
    // cast.
    lv_style_set_border_side(&styles.table_cell, static_cast<lv_border_side_t>(LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_BOTTOM));

    lv_style_set_pad_column(&styles.cb_main, LV_DPX(10));
    lv_style_set_pad_all(&styles.cb_marker, LV_DPX(3));
    lv_style_set_border_width(&styles.cb_marker, border);
    lv_style_set_border_color(&styles.cb_marker, primary);
    lv_style_set_bg_color(&styles.cb_marker, lv_color_white());
    lv_style_set_bg_opa(&styles.cb_marker, LV_OPA_COVER);
    lv_style_set_radius(&styles.cb_marker, radius / 2);
    // The source is a symbol string, not an image, so it is drawn as text; that is why this style
    // also sets a text color and font.
    lv_style_set_bg_image_src(&styles.cb_marker_checked, LV_SYMBOL_OK);
    lv_style_set_bg_color(&styles.cb_marker_checked, primary);
    lv_style_set_text_color(&styles.cb_marker_checked, lv_color_white());
    lv_style_set_text_font(&styles.cb_marker_checked, theme.font);

    lv_style_set_bg_opa(&styles.led, LV_OPA_COVER);
    lv_style_set_bg_color(&styles.led, lv_color_white());
    lv_style_set_bg_grad_color(&styles.led, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_bg_grad_dir(&styles.led, LV_GRAD_DIR_VER);
    lv_style_set_radius(&styles.led, LV_RADIUS_CIRCLE);
    lv_style_set_shadow_width(&styles.led, LV_DPX(15));
    lv_style_set_shadow_color(&styles.led, lv_color_white());
    lv_style_set_shadow_spread(&styles.led, LV_DPX(5));
}

// Compares the class itself, so derived classes do not match. Accepting null matters for callers
// that pass parent->parent, which is null when the parent is a screen.
bool is_exact(const lv_obj_t *o, const lv_obj_class_t *c) { return o != nullptr && o->class_p == c; }

}  // namespace

// Restores the default colors and font. The flag is lowered before the build so that the styles
// are initialized afresh and nothing they held is read or freed, then raised for later rebuilds.
void theme_reset() {
    theme_inited = false;
    theme.color_primary = lv_palette_main(LV_PALETTE_BLUE);
    theme.color_secondary = lv_palette_main(LV_PALETTE_RED);
    theme.font = LV_FONT_DEFAULT;
    theme.dark = false;
    build_styles();
    theme_inited = true;
}

// Checks run from special places to general ones and return at the first match. The object must
// already be in its parent's child list, as its index decides its role in a tab view. For one
// selector, a style added later wins over an earlier one. Classes not named here get no style.
void theme_apply(lv_obj_t *obj) {
    lv_obj_t *parent = obj->parent;
    // No parent means a screen, which sets the background and the text defaults its children
    // inherit.
    if (parent == nullptr) {
        lv_obj_add_style(obj, &styles.scr, 0);
        return;
    }
    if (is_exact(obj, &lv_tabview_class)) {
        lv_obj_add_style(obj, &styles.scr, 0);
        lv_obj_add_style(obj, &styles.pad_zero, 0);
        return;
    }
    if (is_exact(obj, &lv_obj_class)) {
        if (is_exact(parent, &lv_tabview_class)) {
            if (lv_obj_get_index(obj) == 0) lv_obj_add_style(obj, &styles.bg_white, 0);  // the tab bar
            return;                                                                  // the content
        }
        // Child 1 of a tab view is the content, so a plain object directly inside it is a page and
        // gets padding instead of the card look.
        if (is_exact(parent->parent, &lv_tabview_class) && lv_obj_get_index(parent) == 1) {
            lv_obj_add_style(obj, &styles.pad_normal, 0);  // a page
            return;
        }
        lv_obj_add_style(obj, &styles.card, 0);
        return;
    }
    if (is_exact(obj, &lv_button_class)) {
        // Buttons in the tab bar get no base style, only the pressed and checked looks.
        if (is_exact(parent->parent, &lv_tabview_class) && lv_obj_get_index(parent) == 0) {
            lv_obj_add_style(obj, &styles.pressed, LV_STATE_PRESSED);
            lv_obj_add_style(obj, &styles.tab_btn_checked, LV_STATE_CHECKED);
            return;
        }
        lv_obj_add_style(obj, &styles.btn, 0);
        lv_obj_add_style(obj, &styles.pressed, LV_STATE_PRESSED);
        lv_obj_add_style(obj, &styles.grow, LV_STATE_PRESSED);
        return;
    }
    if (is_exact(obj, &lv_table_class)) {
        lv_obj_add_style(obj, &styles.card, 0);
        lv_obj_add_style(obj, &styles.pad_zero, 0);
        // Both overrides follow card, which sets a padding and a radius of its own; the normal
        // padding goes to the cells instead.
        lv_obj_add_style(obj, &styles.no_radius, 0);
        lv_obj_add_style(obj, &styles.bg_white, LV_PART_ITEMS);
        lv_obj_add_style(obj, &styles.table_cell, LV_PART_ITEMS);
        lv_obj_add_style(obj, &styles.pad_normal, LV_PART_ITEMS);
        return;
    }
    if (is_exact(obj, &lv_checkbox_class)) {
        lv_obj_add_style(obj, &styles.cb_main, 0);
        lv_obj_add_style(obj, &styles.cb_marker, LV_PART_INDICATOR);
        // A selector joins a part with a state, so the fill and check mark appear on the box
        // alone, not behind the text.
        lv_obj_add_style(obj, &styles.cb_marker_checked, LV_PART_INDICATOR | LV_STATE_CHECKED);
        lv_obj_add_style(obj, &styles.pressed, LV_PART_INDICATOR | LV_STATE_PRESSED);
        lv_obj_add_style(obj, &styles.grow, LV_PART_INDICATOR | LV_STATE_PRESSED);
        return;
    }
    if (is_exact(obj, &lv_led_class)) {
        lv_obj_add_style(obj, &styles.led, 0);
        return;
    }
}

}  // namespace lvsim

extern "C" {

// Changes the colors and font at run time; a null font selects the default. The styles are rebuilt
// before the change is reported, so objects refresh with the new values.
lv_theme_t *lv_theme_default_init(lv_display_t *disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark,
                                  const lv_font_t *font) {
    (void)disp;  // one display, one theme
    lvsim::theme.color_primary = color_primary;
    lvsim::theme.color_secondary = color_secondary;
    lvsim::theme.dark = dark;  // only the light look is drawn
    lvsim::theme.font = font != nullptr ? font : LV_FONT_DEFAULT;
    lvsim::build_styles();
    // Null stands for every style, so all objects are refreshed rather than the users of one
    // style.
    lv_obj_report_style_change(nullptr);
    return &lvsim::theme;
}

lv_theme_t *lv_theme_default_get(void) { return &lvsim::theme; }
bool lv_theme_default_is_inited(void) { return lvsim::theme_inited; }
// The object is ignored, here and in the getters below, so a null object works as well.
lv_theme_t *lv_theme_get_from_obj(lv_obj_t *obj) {
    (void)obj;
    return &lvsim::theme;
}
lv_color_t lv_theme_get_color_primary(lv_obj_t *obj) {
    (void)obj;
    return lvsim::theme.color_primary;
}
lv_color_t lv_theme_get_color_secondary(lv_obj_t *obj) {
    (void)obj;
    return lvsim::theme.color_secondary;
}
const lv_font_t *lv_theme_get_font_normal(lv_obj_t *obj) {
    (void)obj;
    return lvsim::theme.font;
}

}  // extern "C"
