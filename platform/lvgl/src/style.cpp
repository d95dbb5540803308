// Style property lists and how an object finds a property's value: local styles first, then the
// styles added later before earlier ones; among those matching the object's state the most
// specific state wins; text properties fall back to the parent; everything else to a default.
#include <cstring>

#include "internal.h"

namespace lvsim {
namespace {

// lv_style_init writes this mark and lv_style_set_prop refuses a style without it: in memory that
// was never initialised, the list pointer and the counts would be garbage.
constexpr uint32_t kStyleSentinel = 0xAABBCCDD;

// One element of the array behind lv_style_t::values_and_props. Entries stand in the order they
// were first set, and a property has at most one, since setting it again overwrites the value in
// place.
struct PropEntry {
    lv_style_prop_t prop;
    lv_style_value_t value;
};

// get_value climbs to the parent only for these. Adding a property here makes it flow down to all
// descendants that do not set it themselves.
bool inheritable(lv_style_prop_t p) {
    switch (p) {
        case LV_STYLE_TEXT_COLOR:
        case LV_STYLE_TEXT_OPA:
        case LV_STYLE_TEXT_FONT:
        case LV_STYLE_TEXT_LETTER_SPACE:
        case LV_STYLE_TEXT_LINE_SPACE:
        case LV_STYLE_TEXT_ALIGN: return true;
        default: return false;
    }
}

// A zero in a class means "not given here", so the search goes on to its base class. With 0 in the
// class and 100 in its base the result is 100; a chain of zeros ends in sizing by content.
int32_t class_size_default(const lv_obj_class_t *c, bool width) {
    for (; c != nullptr; c = c->base) {
        int32_t v = width ? c->width_def : c->height_def;
        if (v != 0) return v;
    }
    return LV_SIZE_CONTENT;
}

lv_style_value_t default_value(const lv_obj_t *obj, lv_style_prop_t prop) {
    lv_style_value_t v;
    // Properties not listed below get this zero, for instance paddings, widths, radius and
    // background opacity: an object without styles has no visible background even though its
    // colour defaults to white.
    v.num = 0;
    switch (prop) {
        case LV_STYLE_WIDTH: v.num = class_size_default(obj->class_p, true); break;
        case LV_STYLE_HEIGHT: v.num = class_size_default(obj->class_p, false); break;
        case LV_STYLE_BG_COLOR: v.color = lv_color_white(); break;
        case LV_STYLE_BG_GRAD_COLOR:
        case LV_STYLE_BORDER_COLOR:
        case LV_STYLE_SHADOW_COLOR:
        case LV_STYLE_TEXT_COLOR: v.color = lv_color_black(); break;
        case LV_STYLE_BORDER_OPA:
        case LV_STYLE_SHADOW_OPA:
        case LV_STYLE_OPA:
        case LV_STYLE_IMAGE_OPA:
        case LV_STYLE_TEXT_OPA: v.num = LV_OPA_COVER; break;
        case LV_STYLE_BORDER_SIDE: v.num = LV_BORDER_SIDE_FULL; break;
        case LV_STYLE_TEXT_FONT: v.ptr = LV_FONT_DEFAULT; break;
        // Set through ptr and not left to the zero above: num is 32 bits wide and a pointer may be
        // wider, so zeroing num alone need not give a null pointer.
        case LV_STYLE_BG_IMAGE_SRC: v.ptr = nullptr; break;
        default: break;
    }
    return v;
}

// Common last step of the object-side changes. Layout is marked dirty for whichever property
// changed, as no caller sorts those that affect size from those that affect only colour.
void style_changed(lv_obj_t *obj) {
    if (obj == nullptr) return;
    lv_obj_invalidate(obj);
    obj_mark_layout_dirty(obj);
}

// Finds the object's own style for exactly this selector, or makes an empty one, so there is one
// local style per part and state pair. The object owns it and obj_styles_free releases it. Returns
// null when memory runs out, with the object's list as it was.
lv_style_t *local_style(lv_obj_t *obj, lv_style_selector_t selector) {
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        if (obj->styles[i].is_local && obj->styles[i].selector == selector)
            return const_cast<lv_style_t *>(obj->styles[i].style);
    }
    auto *st = static_cast<lv_style_t *>(lv_malloc(sizeof(lv_style_t)));
    if (st == nullptr) return nullptr;
    lv_style_init(st);
    // The result goes into a separate pointer because a failed realloc leaves the old array valid
    // and still in use by the object; only the new, unattached style has to be freed then.
    auto *n = static_cast<ObjStyle *>(lv_realloc(obj->styles, sizeof(ObjStyle) * (obj->style_cnt + 1)));
    if (n == nullptr) {
        lv_free(st);
        return nullptr;
    }
    obj->styles = n;
    // style_cnt is still the old count here, so all existing entries move up by one. Putting the
    // new one at index 0 keeps the local styles together at the front, which lv_obj_add_style
    // relies on to find its insertion point.
    std::memmove(&obj->styles[1], &obj->styles[0], sizeof(ObjStyle) * obj->style_cnt);
    obj->styles[0] = ObjStyle{st, selector, true};
    obj->style_cnt++;
    return st;
}

}  // namespace

// Looks only at this object and part; inheritance and defaults are get_value's work. The state
// bits of a selector, taken as a number, are its rank. With object state 0x3 and styles for 0x0,
// 0x2, 0x1 and 0x4, all setting the property, 0x0 is taken, 0x2 replaces it, 0x1 ranks lower and
// 0x4 is not active. Without a match *out stays untouched.
bool style_get(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop, lv_style_value_t *out) {
    lv_state_t state = obj->state;
    int32_t weight = -1;
    bool found_any = false;
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        const ObjStyle &os = obj->styles[i];
        // A selector packs the part into bits 16 to 23 and the state into the low 16 bits.
        lv_part_t part_act = os.selector & 0xFF0000u;
        lv_state_t state_act = os.selector & 0xFFFFu;
        if (part_act != part) continue;
        // A style applies only if every state bit it asks for is set on the object; one asking for
        // none applies in every state.
        if ((state_act & ~state) != 0) continue;
        // At equal rank the entry met first stays, so list order settles ties: local before added,
        // later added before earlier. Rank starts at -1 so that the default state, 0, can still be
        // accepted.
        if (static_cast<int32_t>(state_act) <= weight) continue;
        lv_style_value_t v;
        if (lv_style_get_prop(os.style, prop, &v)) {
            *out = v;
            found_any = true;
            // Nothing further down can beat this: any other applicable style uses a subset of the
            // object's state bits, and so has a number no higher.
            if (state_act == state) return true;
            weight = static_cast<int32_t>(state_act);
        }
    }
    return found_any;
}

// An inherited lookup asks each ancestor's main part, whatever part it began with, and style_get
// matches against that ancestor's own state. A property that is not inherited stops after the
// requested part, without trying the object's main part. The default is taken for the original
// object, not for the last ancestor visited.
static lv_style_value_t get_value(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop) {
    lv_style_value_t v;
    const lv_obj_t *o = obj;
    lv_part_t p = part;
    while (o != nullptr) {
        if (style_get(o, p, prop, &v)) return v;
        if (!inheritable(prop)) break;
        o = o->parent;
        p = LV_PART_MAIN;
    }
    return default_value(obj, prop);
}

// The press look eases in and out: while a transition runs, these three properties move linearly
// from their value at the state change to the value of the new state.
static int transition_slot(lv_style_prop_t prop) {
    // The results index obj->trans_from, so the code filling that array has to use the same order.
    switch (prop) {
        case LV_STYLE_COLOR_FILTER_OPA: return 0;
        case LV_STYLE_TRANSFORM_WIDTH: return 1;
        case LV_STYLE_TRANSFORM_HEIGHT: return 2;
        default: return -1;
    }
}

// The looked-up value already belongs to the new state and serves as the target. From 0 to 100
// with a delay of 50 and a time of 200, 130 ms after the start gives elapsed 80 and 0 + 100 * 80 /
// 200 = 40.
int32_t style_num(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop) {
    int32_t v = get_value(obj, part, prop).num;
    if (!obj->trans_active || part != obj->trans_part) return v;
    int slot = transition_slot(prop);
    if (slot < 0) return v;
    int32_t elapsed = static_cast<int32_t>(lv_tick_elaps(obj->trans_start)) - obj->trans_delay;
    // Until the delay is over the old value holds, although the object is already in its new
    // state.
    if (elapsed <= 0) return obj->trans_from[slot];
    // Besides ending the movement, this keeps a transition time of zero away from the division
    // below.
    if (elapsed >= obj->trans_time) return v;
    return obj->trans_from[slot] + (v - obj->trans_from[slot]) * elapsed / obj->trans_time;
}
lv_color_t style_color(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop) {
    return get_value(obj, part, prop).color;
}
const void *style_ptr(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop) {
    return get_value(obj, part, prop).ptr;
}
// The default already covers a font nobody set; the check here is for a style that sets the font
// to null.
const lv_font_t *style_font(const lv_obj_t *obj, lv_part_t part) {
    const auto *f = static_cast<const lv_font_t *>(style_ptr(obj, part, LV_STYLE_TEXT_FONT));
    return f != nullptr ? f : LV_FONT_DEFAULT;
}
int32_t obj_border_width(const lv_obj_t *obj) { return style_num(obj, LV_PART_MAIN, LV_STYLE_BORDER_WIDTH); }

// Frees only the local styles, which local_style allocated. Added styles belong to the caller and
// may be shared with other objects, so just their entries go. The list is left empty and usable,
// as lv_obj_remove_style_all keeps the object alive.
void obj_styles_free(lv_obj_t *obj) {
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        if (obj->styles[i].is_local) {
            auto *st = const_cast<lv_style_t *>(obj->styles[i].style);
            lv_style_reset(st);
            lv_free(st);
        }
    }
    lv_free(obj->styles);
    obj->styles = nullptr;
    obj->style_cnt = 0;
}

}  // namespace lvsim

using namespace lvsim;

static_assert(sizeof(lv_style_t) == 24, "a style's size is what local styles take of the pool");

extern "C" {

// Meant for fresh memory: it overwrites the list pointer without freeing it. A style that already
// holds properties is emptied with lv_style_reset.
void lv_style_init(lv_style_t *style) {
    LVSIM_CHECK_OBJ(style, );
    style->sentinel = kStyleSentinel;
    style->values_and_props = nullptr;
    style->prop_cnt = 0;
    style->prop_cap = 0;
    style->has_props_lo = 0;
    style->has_props_hi = 0;
}

// Frees the property list but not the style itself, which can be filled again at once. The style
// must have been initialised, since its list pointer is handed to lv_free.
void lv_style_reset(lv_style_t *style) {
    LVSIM_CHECK_OBJ(style, );
    lv_free(style->values_and_props);
    lv_style_init(style);
}

bool lv_style_is_empty(const lv_style_t *style) { return style == nullptr || style->prop_cnt == 0; }

// Overwrites the property if present, otherwise appends it. Objects using the style are not told;
// after changing a style in use, call lv_obj_report_style_change.
void lv_style_set_prop(lv_style_t *style, lv_style_prop_t prop, lv_style_value_t value) {
    LVSIM_CHECK_OBJ(style, );
    if (style->sentinel != kStyleSentinel) {
        lv_assert_handler_call("lv_style_set_prop: style not initialised");
        return;
    }
    auto *e = static_cast<PropEntry *>(style->values_and_props);
    for (uint16_t i = 0; i < style->prop_cnt; i++) {
        if (e[i].prop == prop) {
            e[i].value = value;
            return;
        }
    }
    // Room grows four entries at a time: the first property allocates 4, the fifth raises that to
    // 8. If there is no memory the new property is dropped and the existing list stays intact.
    if (style->prop_cnt == style->prop_cap) {
        uint16_t cap = static_cast<uint16_t>(style->prop_cap + 4);
        auto *n = static_cast<PropEntry *>(lv_realloc(style->values_and_props, sizeof(PropEntry) * cap));
        if (n == nullptr) return;
        style->values_and_props = n;
        style->prop_cap = cap;
        // realloc may have moved the array, so the pointer taken at the top can no longer be used.
        e = n;
    }
    e[style->prop_cnt].prop = prop;
    e[style->prop_cnt].value = value;
    style->prop_cnt++;
    // Presence bits for quick rejection in lv_style_get_prop: property 40 sets bit 8 of the high
    // word. Numbers from 64 up have no bit.
    if (prop < 32) style->has_props_lo |= uint32_t{1} << prop;
    else if (prop < 64) style->has_props_hi |= uint32_t{1} << (prop - 32);
}

// Returns false and leaves *value alone if the style does not set the property, so a caller can
// tell "unset" from a stored zero.
bool lv_style_get_prop(const lv_style_t *style, lv_style_prop_t prop, lv_style_value_t *value) {
    if (style == nullptr) return false;
    // A clear bit proves absence without a scan, which matters because style_get asks each
    // applicable style in turn. Properties from 64 up pass this test and are always searched for.
    if (prop < 32 ? (style->has_props_lo >> prop & 1u) == 0 : prop < 64 && (style->has_props_hi >> (prop - 32) & 1u) == 0)
        return false;
    const auto *e = static_cast<const PropEntry *>(style->values_and_props);
    for (uint16_t i = 0; i < style->prop_cnt; i++) {
        if (e[i].prop == prop) {
            *value = e[i].value;
            return true;
        }
    }
    return false;
}

// Opacities, enums and booleans are widened to int32_t and stored in num, the member style_num
// reads back.
#define NUM_SETTER(name, PROP, type)                                          \
    void lv_style_set_##name(lv_style_t *style, type value) {                 \
        lv_style_value_t v;                                                   \
        v.num = static_cast<int32_t>(value);                                  \
        lv_style_set_prop(style, PROP, v);                                    \
    }
// Colours travel in the color member and must be read through style_color, not style_num.
#define COLOR_SETTER(name, PROP)                                              \
    void lv_style_set_##name(lv_style_t *style, lv_color_t value) {           \
        lv_style_value_t v;                                                   \
        v.color = value;                                                      \
        lv_style_set_prop(style, PROP, v);                                    \
    }

NUM_SETTER(width, LV_STYLE_WIDTH, int32_t)
NUM_SETTER(height, LV_STYLE_HEIGHT, int32_t)
NUM_SETTER(pad_top, LV_STYLE_PAD_TOP, int32_t)
NUM_SETTER(pad_bottom, LV_STYLE_PAD_BOTTOM, int32_t)
NUM_SETTER(pad_left, LV_STYLE_PAD_LEFT, int32_t)
NUM_SETTER(pad_right, LV_STYLE_PAD_RIGHT, int32_t)
NUM_SETTER(pad_row, LV_STYLE_PAD_ROW, int32_t)
NUM_SETTER(pad_column, LV_STYLE_PAD_COLUMN, int32_t)
COLOR_SETTER(bg_color, LV_STYLE_BG_COLOR)
NUM_SETTER(bg_opa, LV_STYLE_BG_OPA, lv_opa_t)
COLOR_SETTER(bg_grad_color, LV_STYLE_BG_GRAD_COLOR)
NUM_SETTER(bg_grad_dir, LV_STYLE_BG_GRAD_DIR, lv_grad_dir_t)
COLOR_SETTER(border_color, LV_STYLE_BORDER_COLOR)
NUM_SETTER(border_opa, LV_STYLE_BORDER_OPA, lv_opa_t)
NUM_SETTER(border_width, LV_STYLE_BORDER_WIDTH, int32_t)
NUM_SETTER(border_side, LV_STYLE_BORDER_SIDE, lv_border_side_t)
NUM_SETTER(border_post, LV_STYLE_BORDER_POST, bool)
NUM_SETTER(shadow_width, LV_STYLE_SHADOW_WIDTH, int32_t)
NUM_SETTER(shadow_offset_x, LV_STYLE_SHADOW_OFFSET_X, int32_t)
NUM_SETTER(shadow_offset_y, LV_STYLE_SHADOW_OFFSET_Y, int32_t)
NUM_SETTER(shadow_spread, LV_STYLE_SHADOW_SPREAD, int32_t)
COLOR_SETTER(shadow_color, LV_STYLE_SHADOW_COLOR)
NUM_SETTER(shadow_opa, LV_STYLE_SHADOW_OPA, lv_opa_t)
NUM_SETTER(radius, LV_STYLE_RADIUS, int32_t)
NUM_SETTER(opa, LV_STYLE_OPA, lv_opa_t)
COLOR_SETTER(text_color, LV_STYLE_TEXT_COLOR)
NUM_SETTER(text_opa, LV_STYLE_TEXT_OPA, lv_opa_t)
NUM_SETTER(text_letter_space, LV_STYLE_TEXT_LETTER_SPACE, int32_t)
NUM_SETTER(text_line_space, LV_STYLE_TEXT_LINE_SPACE, int32_t)
NUM_SETTER(text_align, LV_STYLE_TEXT_ALIGN, lv_text_align_t)
NUM_SETTER(transform_width, LV_STYLE_TRANSFORM_WIDTH, int32_t)
NUM_SETTER(transform_height, LV_STYLE_TRANSFORM_HEIGHT, int32_t)
NUM_SETTER(image_opa, LV_STYLE_IMAGE_OPA, lv_opa_t)

void lv_style_set_bg_image_src(lv_style_t *style, const void *value) {
    // Only the pointer is stored, so what it points to has to stay valid for as long as the style
    // is used.
    lv_style_value_t v;
    v.ptr = value;
    lv_style_set_prop(style, LV_STYLE_BG_IMAGE_SRC, v);
}
void lv_style_set_text_font(lv_style_t *style, const lv_font_t *value) {
    lv_style_value_t v;
    v.ptr = value;
    lv_style_set_prop(style, LV_STYLE_TEXT_FONT, v);
}
// There is no combined padding property: four separate ones are written, and a later call for one
// side overrides just that side.
void lv_style_set_pad_all(lv_style_t *s, int32_t v) {
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
}
void lv_style_set_pad_ver(lv_style_t *s, int32_t v) {
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
}
void lv_style_set_pad_hor(lv_style_t *s, int32_t v) {
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
}
void lv_style_set_pad_gap(lv_style_t *s, int32_t v) {
    lv_style_set_pad_row(s, v);
    lv_style_set_pad_column(s, v);
}

/* ---- object side ---- */
void lv_obj_add_style(lv_obj_t *obj, const lv_style_t *style, lv_style_selector_t selector) {
    // The object keeps the pointer and not a copy, so the style must outlive its use here. Adding
    // the same style twice makes two entries.
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(style, );
    auto *n = static_cast<ObjStyle *>(lv_realloc(obj->styles, sizeof(ObjStyle) * (obj->style_cnt + 1)));
    if (n == nullptr) return;
    obj->styles = n;
    // After the local styles, before the earlier added ones: a later style wins.
    uint32_t i = 0;
    while (i < obj->style_cnt && obj->styles[i].is_local) i++;
    // With one local style L and an added style A, adding B finds i = 1, moves A to index 2 and
    // gives L, B, A.
    std::memmove(&obj->styles[i + 1], &obj->styles[i], sizeof(ObjStyle) * (obj->style_cnt - i));
    obj->styles[i] = ObjStyle{style, selector, false};
    obj->style_cnt++;
    style_changed(obj);
}

// A null style matches any added style, and LV_PART_ANY, with or without LV_STATE_ANY, matches any
// selector; otherwise the selector must be equal as a whole. Local styles are never removed here.
void lv_obj_remove_style(lv_obj_t *obj, const lv_style_t *style, lv_style_selector_t selector) {
    LVSIM_CHECK_OBJ(obj, );
    for (uint32_t i = 0; i < obj->style_cnt;) {
        const ObjStyle &os = obj->styles[i];
        bool match = !os.is_local && (style == nullptr || os.style == style) &&
                     (selector == LV_PART_ANY || selector == (LV_PART_ANY | LV_STATE_ANY) || os.selector == selector);
        if (match) {
            // The next entry slides into position i, so i must not advance or that entry would be
            // skipped. The array keeps its size; the next insertion reallocates it from style_cnt.
            std::memmove(&obj->styles[i], &obj->styles[i + 1], sizeof(ObjStyle) * (obj->style_cnt - i - 1));
            obj->style_cnt--;
        } else {
            i++;
        }
    }
    style_changed(obj);
}

void lv_obj_remove_style_all(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    // Called while the old styles are still in place, so that the area is marked with the old
    // look; style_changed marks it again with the new one.
    lv_obj_invalidate(obj);
    obj_styles_free(obj);
    style_changed(obj);
}

// Does not search for the objects that use the style: the screen of each display is redrawn and
// laid out again as a whole, whichever style is passed.
void lv_obj_report_style_change(lv_style_t *style) {
    (void)style;
    for (lv_display_t *d = ctx.displays; d != nullptr; d = d->next) {
        if (d->screen != nullptr) style_changed(d->screen);
    }
}

// Being local wins only at equal state rank. A local value for the default state still gives way
// to an added style for the pressed state while the object is pressed.
void lv_obj_set_local_style_prop(lv_obj_t *obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector) {
    LVSIM_CHECK_OBJ(obj, );
    lv_obj_invalidate(obj);
    lv_style_t *st = local_style(obj, selector);
    if (st == nullptr) return;
    lv_style_set_prop(st, prop, value);
    style_changed(obj);
}

// Gives the value for the current state directly, without the easing style_num applies during a
// transition.
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t *obj, lv_part_t part, lv_style_prop_t prop) {
    return get_value(obj, part, prop);
}

// The selector joins part and state; 0 means the main part in its default state. Each call redraws
// and marks the layout by itself.
#define OBJ_NUM_SETTER(name, PROP, type)                                                   \
    void lv_obj_set_style_##name(lv_obj_t *obj, type value, lv_style_selector_t selector) { \
        lv_style_value_t v;                                                                \
        v.num = static_cast<int32_t>(value);                                               \
        lv_obj_set_local_style_prop(obj, PROP, v, selector);                               \
    }
#define OBJ_COLOR_SETTER(name, PROP)                                                             \
    void lv_obj_set_style_##name(lv_obj_t *obj, lv_color_t value, lv_style_selector_t selector) { \
        lv_style_value_t v;                                                                      \
        v.color = value;                                                                         \
        lv_obj_set_local_style_prop(obj, PROP, v, selector);                                     \
    }

OBJ_NUM_SETTER(width, LV_STYLE_WIDTH, int32_t)
OBJ_NUM_SETTER(height, LV_STYLE_HEIGHT, int32_t)
OBJ_NUM_SETTER(pad_top, LV_STYLE_PAD_TOP, int32_t)
OBJ_NUM_SETTER(pad_bottom, LV_STYLE_PAD_BOTTOM, int32_t)
OBJ_NUM_SETTER(pad_left, LV_STYLE_PAD_LEFT, int32_t)
OBJ_NUM_SETTER(pad_right, LV_STYLE_PAD_RIGHT, int32_t)
OBJ_NUM_SETTER(pad_row, LV_STYLE_PAD_ROW, int32_t)
OBJ_NUM_SETTER(pad_column, LV_STYLE_PAD_COLUMN, int32_t)
OBJ_COLOR_SETTER(bg_color, LV_STYLE_BG_COLOR)
OBJ_NUM_SETTER(bg_opa, LV_STYLE_BG_OPA, lv_opa_t)
OBJ_COLOR_SETTER(border_color, LV_STYLE_BORDER_COLOR)
OBJ_NUM_SETTER(border_width, LV_STYLE_BORDER_WIDTH, int32_t)
OBJ_NUM_SETTER(border_side, LV_STYLE_BORDER_SIDE, lv_border_side_t)
OBJ_NUM_SETTER(radius, LV_STYLE_RADIUS, int32_t)
OBJ_NUM_SETTER(shadow_width, LV_STYLE_SHADOW_WIDTH, int32_t)
OBJ_COLOR_SETTER(text_color, LV_STYLE_TEXT_COLOR)
OBJ_NUM_SETTER(text_align, LV_STYLE_TEXT_ALIGN, lv_text_align_t)
OBJ_NUM_SETTER(opa, LV_STYLE_OPA, lv_opa_t)

void lv_obj_set_style_text_font(lv_obj_t *obj, const lv_font_t *value, lv_style_selector_t selector) {
    lv_style_value_t v;
    v.ptr = value;
    lv_obj_set_local_style_prop(obj, LV_STYLE_TEXT_FONT, v, selector);
}
void lv_obj_set_style_pad_all(lv_obj_t *obj, int32_t v, lv_style_selector_t s) {
    lv_obj_set_style_pad_top(obj, v, s);
    lv_obj_set_style_pad_bottom(obj, v, s);
    lv_obj_set_style_pad_left(obj, v, s);
    lv_obj_set_style_pad_right(obj, v, s);
}
void lv_obj_set_style_pad_ver(lv_obj_t *obj, int32_t v, lv_style_selector_t s) {
    lv_obj_set_style_pad_top(obj, v, s);
    lv_obj_set_style_pad_bottom(obj, v, s);
}
void lv_obj_set_style_pad_hor(lv_obj_t *obj, int32_t v, lv_style_selector_t s) {
    lv_obj_set_style_pad_left(obj, v, s);
    lv_obj_set_style_pad_right(obj, v, s);
}

#define OBJ_NUM_GETTER(name, PROP)                                          \
    int32_t lv_obj_get_style_##name(const lv_obj_t *obj, lv_part_t part) {  \
        LVSIM_CHECK_OBJ(obj, 0);                                            \
        return style_num(obj, part, PROP);                                  \
    }
// None of these properties has a transition slot, so the getters give the new state's value at
// once, even while a transition runs.
OBJ_NUM_GETTER(pad_top, LV_STYLE_PAD_TOP)
OBJ_NUM_GETTER(pad_bottom, LV_STYLE_PAD_BOTTOM)
OBJ_NUM_GETTER(pad_left, LV_STYLE_PAD_LEFT)
OBJ_NUM_GETTER(pad_right, LV_STYLE_PAD_RIGHT)
OBJ_NUM_GETTER(pad_row, LV_STYLE_PAD_ROW)
OBJ_NUM_GETTER(pad_column, LV_STYLE_PAD_COLUMN)
OBJ_NUM_GETTER(border_width, LV_STYLE_BORDER_WIDTH)
OBJ_NUM_GETTER(radius, LV_STYLE_RADIUS)

lv_color_t lv_obj_get_style_bg_color(const lv_obj_t *obj, lv_part_t part) {
    LVSIM_CHECK_OBJ(obj, lv_color_black());
    return style_color(obj, part, LV_STYLE_BG_COLOR);
}
lv_opa_t lv_obj_get_style_bg_opa(const lv_obj_t *obj, lv_part_t part) {
    LVSIM_CHECK_OBJ(obj, 0);
    // style_num works in 32 bits; the cast brings the value back to the opacity type the setter
    // widened.
    return static_cast<lv_opa_t>(style_num(obj, part, LV_STYLE_BG_OPA));
}
lv_color_t lv_obj_get_style_text_color(const lv_obj_t *obj, lv_part_t part) {
    LVSIM_CHECK_OBJ(obj, lv_color_black());
    return style_color(obj, part, LV_STYLE_TEXT_COLOR);
}
const lv_font_t *lv_obj_get_style_text_font(const lv_obj_t *obj, lv_part_t part) {
    LVSIM_CHECK_OBJ(obj, LV_FONT_DEFAULT);
    return style_font(obj, part);
}

}  // extern "C"
