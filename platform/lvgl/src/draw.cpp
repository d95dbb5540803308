// Draw calls become draw tasks. Each task is shown to its object (when the object asked for draw
// task events) and then run at once by the software renderer.
#include <cstring>

#include "internal.h"

using namespace lvsim;

namespace lvsim {
namespace {

// The task lives on this call's stack and dsc usually on the caller's, so an event handler may use
// either pointer only until it returns. The cast needs base to sit at the very start of each
// descriptor type.
void run_task(lv_layer_t *layer, lv_draw_task_type_t type, void *dsc, const lv_area_t *area) {
    auto *base = static_cast<lv_draw_dsc_base_t *>(dsc);
    base->layer = layer;
    lv_draw_task_t t{};
    t.type = type;
    t.area = *area;
    t._real_area = *area;
    t.clip_area = layer->_clip_area;
    t.clip_area_original = layer->_clip_area;
    t.draw_dsc = dsc;
    t.opa = LV_OPA_COVER;
    t.state = LV_DRAW_TASK_STATE_QUEUED;
    // The event goes out before the renderer runs, and the task points at the same descriptor the
    // switch hands on, so a handler that edits it through lv_draw_task_get_fill_dsc or its
    // siblings changes what is drawn. A draw with no object skips this.
    if (base->obj != nullptr && (base->obj->flags & LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS))
        event_send(base->obj, LV_EVENT_DRAW_TASK_ADDED, &t);
    t.state = LV_DRAW_TASK_STATE_IN_PROGRESS;
    spend(400);  // setting a task up and dispatching it
    switch (type) {
        case LV_DRAW_TASK_TYPE_FILL: render_fill(layer, static_cast<lv_draw_fill_dsc_t *>(dsc), &t.area); break;
        case LV_DRAW_TASK_TYPE_BORDER: render_border(layer, static_cast<lv_draw_border_dsc_t *>(dsc), &t.area); break;
        case LV_DRAW_TASK_TYPE_BOX_SHADOW:
            render_box_shadow(layer, static_cast<lv_draw_box_shadow_dsc_t *>(dsc), &t.area);
            break;
        case LV_DRAW_TASK_TYPE_LABEL: render_label(layer, static_cast<lv_draw_label_dsc_t *>(dsc), &t.area); break;
        case LV_DRAW_TASK_TYPE_IMAGE: render_image(layer, static_cast<lv_draw_image_dsc_t *>(dsc), &t.area); break;
        // Another type draws nothing, yet it has already been announced and charged, and it still
        // ends as READY.
        default: break;
    }
    t.state = LV_DRAW_TASK_STATE_READY;
}

// Testing before run_task keeps unseen draws from costing an event or any time. The area is grown
// by ext on every side first: x 0 to 9 with ext 5 reaches -5 to 14, so a clip that starts at x 12
// still counts as hit.
bool area_in_clip(const lv_layer_t *layer, const lv_area_t *a, int32_t ext) {
    lv_area_t e = *a;
    lv_area_increase(&e, ext, ext);
    lv_area_t r;
    return _lv_area_intersect(&r, &e, &layer->_clip_area);
}

}  // namespace
}  // namespace lvsim

extern "C" {

// The opacities start full but shadow_width, border_width and bg_image_src stay zero, so
// lv_draw_rect on an untouched descriptor runs the background task alone.
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->bg_color = lv_color_white();
    d->bg_opa = LV_OPA_COVER;
    d->bg_grad.stops[0].color = lv_color_white();
    d->bg_grad.stops[1].color = lv_color_black();
    // The first stop keeps frac 0 from the memset, so the two stops span the whole range from 0 to
    // 255.
    d->bg_grad.stops[1].frac = 0xFF;
    d->bg_grad.stops_count = 2;
    d->border_color = lv_color_black();
    d->border_opa = LV_OPA_COVER;
    d->border_side = LV_BORDER_SIDE_FULL;
    d->shadow_color = lv_color_black();
    d->shadow_opa = LV_OPA_COVER;
    d->bg_image_opa = LV_OPA_COVER;
}

void lv_draw_fill_dsc_init(lv_draw_fill_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->opa = LV_OPA_COVER;
}

void lv_draw_border_dsc_init(lv_draw_border_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->opa = LV_OPA_COVER;
    d->side = LV_BORDER_SIDE_FULL;
}

void lv_draw_box_shadow_dsc_init(lv_draw_box_shadow_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->opa = LV_OPA_COVER;
}

void lv_draw_label_dsc_init(lv_draw_label_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->opa = LV_OPA_COVER;
    d->color = lv_color_black();
    d->font = LV_FONT_DEFAULT;
    d->sel_start = 0xFFFFFFFF;
    d->sel_end = 0xFFFFFFFF;
}

// src stays null, and lv_draw_image returns early until the caller sets it.
void lv_draw_image_dsc_init(lv_draw_image_dsc_t *d) {
    std::memset(d, 0, sizeof *d);
    d->base.dsc_size = sizeof *d;
    d->opa = LV_OPA_COVER;
}

// A rectangle is drawn as up to four tasks: shadow, background, background symbol, border.
void lv_draw_rect(lv_layer_t *layer, const lv_draw_rect_dsc_t *dsc, const lv_area_t *coords) {
    LVSIM_CHECK_OBJ(layer, );
    LVSIM_CHECK_OBJ(dsc, );
    LVSIM_CHECK_OBJ(coords, );
    int32_t w = lv_area_get_width(coords), h = lv_area_get_height(coords);
    // Area ends are inclusive, so x1 equal to x2 is one pixel wide; only an inverted area gives a
    // width of 0 or less.
    if (w <= 0 || h <= 0) return;
    int32_t radius = dsc->radius;
    int32_t short_side = LV_MIN(w, h);
    // At most half the short side: a 40 by 20 rectangle asking for radius 50 gets 10. Shadow, fill
    // and border all take this clamped value, so their corners agree.
    if (radius > short_side / 2) radius = short_side / 2;

    // Each task paints as soon as it is issued, so the order of these blocks is the stacking
    // order, with the shadow at the bottom and the border on top.
    if (dsc->shadow_width > 0 && dsc->shadow_opa > LV_OPA_MIN) {
        lv_draw_box_shadow_dsc_t s;
        lv_draw_box_shadow_dsc_init(&s);
        // Copying base passes the object on, which lets it receive the event for this part. The
        // copy also overwrites the dsc_size that the init call set, so the next line must put it
        // back.
        s.base = dsc->base;
        s.base.dsc_size = sizeof s;
        s.radius = radius;
        s.color = dsc->shadow_color;
        s.width = dsc->shadow_width;
        s.spread = dsc->shadow_spread;
        s.ofs_x = dsc->shadow_offset_x;
        s.ofs_y = dsc->shadow_offset_y;
        s.opa = dsc->shadow_opa;
        s.bg_cover = dsc->bg_opa >= LV_OPA_MAX;
        // One reach serves all four sides, so the larger offset is used. Width 20, spread 2 and
        // offsets 3 and -8 give 10 + 2 + 8 + 1 = 21. The extra pixel makes up for the half lost
        // when an odd width is halved.
        int32_t ext = s.width / 2 + s.spread + LV_MAX(LV_ABS(s.ofs_x), LV_ABS(s.ofs_y)) + 1;
        if (area_in_clip(layer, coords, ext)) run_task(layer, LV_DRAW_TASK_TYPE_BOX_SHADOW, &s, coords);
    }
    if (dsc->bg_opa > LV_OPA_MIN && area_in_clip(layer, coords, 0)) {
        lv_draw_fill_dsc_t f;
        lv_draw_fill_dsc_init(&f);
        f.base = dsc->base;
        f.base.dsc_size = sizeof f;
        f.radius = radius;
        f.opa = dsc->bg_opa;
        f.color = dsc->bg_color;
        f.grad = dsc->bg_grad;
        run_task(layer, LV_DRAW_TASK_TYPE_FILL, &f, coords);
    }
    // A file or an image descriptor set as the background image draws nothing here. For a symbol
    // the pointer is itself a string, so it can go out as label text.
    if (dsc->bg_image_src != nullptr && lv_image_src_get_type(dsc->bg_image_src) == LV_IMAGE_SRC_SYMBOL &&
        area_in_clip(layer, coords, 0)) {
        lv_draw_label_dsc_t l;
        lv_draw_label_dsc_init(&l);
        l.base = dsc->base;
        l.base.dsc_size = sizeof l;
        l.text = static_cast<const char *>(dsc->bg_image_src);
        l.font = dsc->bg_image_symbol_font ? static_cast<const lv_font_t *>(dsc->bg_image_symbol_font)
                                           : LV_FONT_DEFAULT;
        l.color = dsc->bg_image_recolor;
        l.opa = dsc->bg_image_opa;
        lv_point_t sz;
        // LV_COORD_MAX as the width limit keeps the symbol from being wrapped.
        lv_text_get_size(&sz, l.text, l.font, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        lv_area_t a;
        // Width 100 and a symbol 21 wide give an offset of 39. A symbol larger than the rectangle
        // gets a negative offset and hangs over on both sides.
        a.x1 = coords->x1 + (w - sz.x) / 2;
        a.y1 = coords->y1 + (h - sz.y) / 2;
        a.x2 = a.x1 + sz.x - 1;
        a.y2 = a.y1 + sz.y - 1;
        run_task(layer, LV_DRAW_TASK_TYPE_LABEL, &l, &a);
    }
    if (dsc->border_width > 0 && dsc->border_opa > LV_OPA_MIN && dsc->border_side != LV_BORDER_SIDE_NONE &&
        area_in_clip(layer, coords, 0)) {
        lv_draw_border_dsc_t b;
        lv_draw_border_dsc_init(&b);
        b.base = dsc->base;
        b.base.dsc_size = sizeof b;
        b.radius = radius;
        b.color = dsc->border_color;
        b.width = dsc->border_width;
        b.opa = dsc->border_opa;
        b.side = dsc->border_side;
        run_task(layer, LV_DRAW_TASK_TYPE_BORDER, &b, coords);
    }
}

void lv_draw_label(lv_layer_t *layer, const lv_draw_label_dsc_t *dsc, const lv_area_t *coords) {
    LVSIM_CHECK_OBJ(layer, );
    LVSIM_CHECK_OBJ(dsc, );
    LVSIM_CHECK_OBJ(coords, );
    if (dsc->opa <= LV_OPA_MIN || dsc->text == nullptr || dsc->text[0] == '\0') return;
    if (!area_in_clip(layer, coords, 0)) return;
    // run_task writes the layer into the descriptor and a handler may edit it, so it works on a
    // copy and the caller's descriptor stays as it was.
    lv_draw_label_dsc_t copy = *dsc;
    run_task(layer, LV_DRAW_TASK_TYPE_LABEL, &copy, coords);
}

void lv_draw_image(lv_layer_t *layer, const lv_draw_image_dsc_t *dsc, const lv_area_t *coords) {
    LVSIM_CHECK_OBJ(layer, );
    LVSIM_CHECK_OBJ(dsc, );
    LVSIM_CHECK_OBJ(coords, );
    // The kind of source is not checked here: one that render_image cannot draw still becomes a
    // task and sends its event, but sets no pixels.
    if (dsc->opa <= LV_OPA_MIN || dsc->src == nullptr) return;
    if (!area_in_clip(layer, coords, 0)) return;
    lv_draw_image_dsc_t copy = *dsc;
    run_task(layer, LV_DRAW_TASK_TYPE_IMAGE, &copy, coords);
}

lv_draw_task_type_t lv_draw_task_get_type(const lv_draw_task_t *t) { return t ? t->type : LV_DRAW_TASK_TYPE_NONE; }
void *lv_draw_task_get_draw_dsc(const lv_draw_task_t *t) { return t ? t->draw_dsc : nullptr; }
void lv_draw_task_get_area(const lv_draw_task_t *t, lv_area_t *area) {
    if (t != nullptr && area != nullptr) *area = t->area;
}

// The type is checked before the cast, so a handler can try these getters on whatever task it
// receives and take null to mean another kind.
#define TASK_DSC_GETTER(name, TYPE, dsc_t)                               \
    dsc_t *lv_draw_task_get_##name##_dsc(lv_draw_task_t *task) {         \
        if (task == nullptr || task->type != TYPE) return nullptr;      \
        return static_cast<dsc_t *>(task->draw_dsc);                    \
    }
TASK_DSC_GETTER(label, LV_DRAW_TASK_TYPE_LABEL, lv_draw_label_dsc_t)
TASK_DSC_GETTER(fill, LV_DRAW_TASK_TYPE_FILL, lv_draw_fill_dsc_t)
TASK_DSC_GETTER(border, LV_DRAW_TASK_TYPE_BORDER, lv_draw_border_dsc_t)
TASK_DSC_GETTER(box_shadow, LV_DRAW_TASK_TYPE_BOX_SHADOW, lv_draw_box_shadow_dsc_t)
TASK_DSC_GETTER(image, LV_DRAW_TASK_TYPE_IMAGE, lv_draw_image_dsc_t)

lv_image_src_t lv_image_src_get_type(const void *src) {
    if (src == nullptr) return LV_IMAGE_SRC_UNKNOWN;
    const auto *u8 = static_cast<const uint8_t *>(src);
    // Only the first byte decides. A path such as "S:/a.bin" starts with 0x53 and is a file; a
    // symbol's UTF-8 text starts with a byte such as 0xEF and falls to the next test.
    if (u8[0] >= 0x20 && u8[0] <= 0x7F) return LV_IMAGE_SRC_FILE;
    if (u8[0] >= 0x80) return LV_IMAGE_SRC_SYMBOL;
    return LV_IMAGE_SRC_VARIABLE;  // an lv_image_dsc_t: its first byte (the magic) is below 0x20
}

}  // extern "C"
