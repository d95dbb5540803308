// Check box: a box (the indicator part) as tall as a line of text plus its padding, then the text.
// A click toggles the checked state; the checked box is filled and shows the check-mark symbol.
#include "../internal.h"

using namespace lvsim;

namespace {

// Draws a check box as a square marker followed by its text, and works out the size both need.
// Measuring and drawing share marker_size and text_size, so the content size matches what is
// painted. The text is either a heap copy owned by the object or a caller's string, and static_txt
// decides whether it is freed. Both setters end in text_changed, which requests a redraw and a new
// layout.
struct CheckboxObj : _lv_obj_t {
    char *txt;
    // When true, txt belongs to the caller: it must outlive its use here and is never freed.
    bool static_txt;
};

void ctor(lv_obj_t *obj) {
    auto *cb = static_cast<CheckboxObj *>(obj);
    cb->txt = lv_strdup("Check box");
    obj->flags |= LV_OBJ_FLAG_CHECKABLE;
    obj->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
}

void dtor(lv_obj_t *obj) {
    auto *cb = static_cast<CheckboxObj *>(obj);
    if (!cb->static_txt) lv_free(cb->txt);
    cb->txt = nullptr;
}

struct Geometry {
    lv_area_t marker;
    lv_area_t text;
    lv_point_t text_size;
};

// The height comes from the main part's font but the padding from the indicator part: a 20 px line
// with 2 px on each side gives a 24 by 24 box.
lv_point_t marker_size(lv_obj_t *obj) {
    int32_t font_h = lv_font_get_line_height(style_font(obj, LV_PART_MAIN));
    return lv_point_t{font_h + style_num(obj, LV_PART_INDICATOR, LV_STYLE_PAD_LEFT) +
                          style_num(obj, LV_PART_INDICATOR, LV_STYLE_PAD_RIGHT),
                      font_h + style_num(obj, LV_PART_INDICATOR, LV_STYLE_PAD_TOP) +
                          style_num(obj, LV_PART_INDICATOR, LV_STYLE_PAD_BOTTOM)};
}

// Text is not wrapped to the object's width; only its own newlines start new lines.
lv_point_t text_size(lv_obj_t *obj) {
    auto *cb = static_cast<CheckboxObj *>(obj);
    lv_point_t sz;
    lv_text_get_size(&sz, cb->txt ? cb->txt : "", style_font(obj, LV_PART_MAIN),
                     style_num(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE),
                     style_num(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE), LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    return sz;
}

void self_size(lv_obj_t *obj, int32_t, lv_point_t *size) {
    auto *cb = static_cast<CheckboxObj *>(obj);
    lv_point_t m = marker_size(obj);
    lv_point_t t = text_size(obj);
    bool has_text = cb->txt != nullptr && cb->txt[0] != '\0';
    // The gap counts only when there is text. A 24 px marker, a gap of 8 and text 80 wide give
    // 112; without text it is 24.
    size->x = m.x + (has_text ? style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN) + t.x : 0);
    size->y = LV_MAX(m.y, t.y);
}

void draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    obj_default_draw_main(obj, layer);
    auto *cb = static_cast<CheckboxObj *>(obj);
    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    lv_point_t m = marker_size(obj);
    // Area corners are inclusive, hence the - 1.
    lv_area_t marker = {content.x1, content.y1, content.x1 + m.x - 1, content.y1 + m.y - 1};
    // Only this copy grows while pressed. The text is placed from the original marker, so it does
    // not shift.
    lv_area_t grown = marker;
    lv_area_increase(&grown, style_num(obj, LV_PART_INDICATOR, LV_STYLE_TRANSFORM_WIDTH),
                     style_num(obj, LV_PART_INDICATOR, LV_STYLE_TRANSFORM_HEIGHT));
    lv_draw_rect_dsc_t rd;
    obj_init_rect_dsc(obj, LV_PART_INDICATOR, &rd);
    lv_draw_rect(layer, &rd, &grown);

    if (cb->txt == nullptr || cb->txt[0] == '\0') return;
    const lv_font_t *font = style_font(obj, LV_PART_MAIN);
    int32_t line_h = lv_font_get_line_height(font);
    lv_point_t ts = text_size(obj);
    // Centers the first line on the box, (24 - 20) / 2 = 2; further lines run on below it.
    int32_t y_ofs = (m.y - line_h) / 2;
    lv_area_t ta;
    ta.x1 = marker.x2 + 1 + style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN);
    ta.y1 = content.y1 + y_ofs;
    ta.x2 = ta.x1 + ts.x - 1;
    ta.y2 = ta.y1 + ts.y - 1;
    lv_draw_label_dsc_t ld;
    obj_init_label_dsc(obj, LV_PART_MAIN, &ld);
    ld.text = cb->txt;
    lv_draw_label(layer, &ld, &ta);
}

void text_changed(lv_obj_t *obj) {
    lv_obj_invalidate(obj);
    obj_mark_layout_dirty(obj);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_checkbox_class = {
    &lv_obj_class, "lv_checkbox", sizeof(CheckboxObj), LV_SIZE_CONTENT, LV_SIZE_CONTENT, ctor, dtor, nullptr,
    draw_main, nullptr, self_size, nullptr, nullptr, obj_covers,
};

lv_obj_t *lv_checkbox_create(lv_obj_t *parent) { return obj_create(&lv_checkbox_class, parent); }

void lv_checkbox_set_text(lv_obj_t *obj, const char *txt) {
    LVSIM_CHECK_OBJ(obj, );
    auto *cb = static_cast<CheckboxObj *>(obj);
    // The copy is made before the old text is freed, so txt may point into the current text, and a
    // failed allocation leaves that text in place.
    char *copy = lv_strdup(txt ? txt : "");
    if (copy == nullptr) return;
    if (!cb->static_txt) lv_free(cb->txt);
    cb->txt = copy;
    cb->static_txt = false;
    text_changed(obj);
}

void lv_checkbox_set_text_static(lv_obj_t *obj, const char *txt) {
    LVSIM_CHECK_OBJ(obj, );
    auto *cb = static_cast<CheckboxObj *>(obj);
    if (!cb->static_txt) lv_free(cb->txt);
    // The cast only fits the field's type; the string is not written through it.
    cb->txt = const_cast<char *>(txt ? txt : "");
    cb->static_txt = true;
    text_changed(obj);
}

// The pointer is the object's own text, not a copy, so a copied text is gone after the next set or
// when the object is deleted.
const char *lv_checkbox_get_text(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return static_cast<const CheckboxObj *>(obj)->txt;
}

}  // extern "C"
