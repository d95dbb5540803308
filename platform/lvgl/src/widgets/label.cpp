// Label: a text in the font and colour it inherits.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../internal.h"

using namespace lvsim;

namespace {

// Holds one text pointer that is either a heap copy owned by the label or a caller's buffer, and
// static_txt tells which. The setters replace the pointer, keep that flag in step and end in
// text_changed, which asks for a redraw and a new layout. self_size then measures the text for the
// content size, and draw_main draws the same pointer inside the content area.
struct LabelObj : _lv_obj_t {
    char *text;
    bool static_txt;
    uint8_t long_mode;
};

void ctor(lv_obj_t *obj) {
    auto *l = static_cast<LabelObj *>(obj);
    obj->flags &= ~(LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    l->text = lv_strdup("Text");
    l->long_mode = LV_LABEL_LONG_WRAP;
}

void dtor(lv_obj_t *obj) {
    auto *l = static_cast<LabelObj *>(obj);
    // Only an owned copy may be freed; a static text belongs to the caller or is a literal.
    if (!l->static_txt) lv_free(l->text);
    l->text = nullptr;
}

void self_size(lv_obj_t *obj, int32_t max_cw, lv_point_t *size) {
    auto *l = static_cast<LabelObj *>(obj);
    const lv_font_t *font = style_font(obj, LV_PART_MAIN);
    lv_text_get_size(size, l->text ? l->text : "", font, style_num(obj, LV_PART_MAIN, LV_STYLE_TEXT_LETTER_SPACE),
                     style_num(obj, LV_PART_MAIN, LV_STYLE_TEXT_LINE_SPACE), max_cw, LV_TEXT_FLAG_NONE);
}

void draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    obj_default_draw_main(obj, layer);
    auto *l = static_cast<LabelObj *>(obj);
    if (l->text == nullptr || l->text[0] == '\0') return;
    lv_draw_label_dsc_t d;
    obj_init_label_dsc(obj, LV_PART_MAIN, &d);
    d.text = l->text;
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    lv_draw_label(layer, &d, &a);
}

void text_changed(lv_obj_t *obj) {
    lv_obj_invalidate(obj);
    obj_mark_layout_dirty(obj);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_label_class = {
    &lv_obj_class, "lv_label", sizeof(LabelObj), LV_SIZE_CONTENT, LV_SIZE_CONTENT, ctor, dtor, nullptr,
    draw_main, nullptr, self_size, nullptr, nullptr, obj_covers,
};

lv_obj_t *lv_label_create(lv_obj_t *parent) { return obj_create(&lv_label_class, parent); }

void lv_label_set_text(lv_obj_t *obj, const char *text) {
    LVSIM_CHECK_OBJ(obj, );
    auto *l = static_cast<LabelObj *>(obj);
    if (text == nullptr) text = l->text ? l->text : "";  // NULL means: refresh with the same text
    // An owned buffer may have been edited in place through lv_label_get_text, so it is only
    // measured and drawn again. A static text does not stop here: it goes on to be copied, and the
    // label then owns it.
    if (text == l->text && !l->static_txt) {
        text_changed(obj);
        return;
    }
    // Copying before freeing lets text point into the old buffer, and a failed allocation leaves
    // the label unchanged.
    char *copy = lv_strdup(text);
    if (copy == nullptr) return;
    if (!l->static_txt) lv_free(l->text);
    l->text = copy;
    l->static_txt = false;
    text_changed(obj);
}

void lv_label_set_text_fmt(lv_obj_t *obj, const char *fmt, ...) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(fmt, );
    va_list ap;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs its own copy. For "%d%%" with 42, n
    // is 3 and the buffer takes 4 bytes. The old text is freed after formatting, so it may itself
    // be an argument.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    auto *buf = static_cast<char *>(lv_malloc(static_cast<size_t>(n) + 1));
    if (buf == nullptr) {
        va_end(ap2);
        return;
    }
    std::vsnprintf(buf, static_cast<size_t>(n) + 1, fmt, ap2);
    va_end(ap2);
    auto *l = static_cast<LabelObj *>(obj);
    if (!l->static_txt) lv_free(l->text);
    l->text = buf;
    l->static_txt = false;
    text_changed(obj);
}

void lv_label_set_text_static(lv_obj_t *obj, const char *text) {
    LVSIM_CHECK_OBJ(obj, );
    auto *l = static_cast<LabelObj *>(obj);
    if (!l->static_txt) lv_free(l->text);
    // No copy is made: the caller's buffer must stay valid while the label shows it. NULL becomes
    // an empty literal, which the flag below keeps from being freed.
    l->text = const_cast<char *>(text ? text : "");
    l->static_txt = true;
    text_changed(obj);
}

void lv_label_set_long_mode(lv_obj_t *obj, lv_label_long_mode_t long_mode) {
    LVSIM_CHECK_OBJ(obj, );
    static_cast<LabelObj *>(obj)->long_mode = static_cast<uint8_t>(long_mode);
    text_changed(obj);
}

char *lv_label_get_text(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return static_cast<const LabelObj *>(obj)->text;
}

}  // extern "C"
