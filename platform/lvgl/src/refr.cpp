// Displays, invalidation and the refresh. In direct mode with two full-screen buffers each
// invalidated area is drawn in place into the buffer not being shown and flushed; after the last
// area the buffers swap, and before the next frame is drawn the areas of the previous one are
// copied over from the buffer now shown, so both stay in step.
#include <cstring>

#include "internal.h"

using namespace lvsim;

namespace lvsim {
namespace {

lv_area_t screen_area(const lv_display_t *d) { return lv_area_t{0, 0, d->hor_res - 1, d->ver_res - 1}; }

lv_draw_buf_t *other_buf(lv_display_t *d) { return d->buf_act == &d->buf_1 ? &d->buf_2 : &d->buf_1; }

// Merge areas whose union is smaller than the two apart, as the library does, so that a frame
// flushes few areas.
void join_areas(lv_display_t *d) {
    std::memset(d->inv_joined, 0, sizeof d->inv_joined);
    bool again = true;
    while (again) {
        again = false;
        for (uint32_t i = 0; i < d->inv_p; i++) {
            if (d->inv_joined[i]) continue;
            for (uint32_t j = 0; j < d->inv_p; j++) {
                if (i == j || d->inv_joined[j]) continue;
                if (!_lv_area_is_on(&d->inv_areas[i], &d->inv_areas[j])) continue;
                lv_area_t u;
                _lv_area_join(&u, &d->inv_areas[i], &d->inv_areas[j]);
                if (lv_area_get_size(&u) < lv_area_get_size(&d->inv_areas[i]) + lv_area_get_size(&d->inv_areas[j])) {
                    d->inv_areas[i] = u;
                    d->inv_joined[j] = true;
                    again = true;
                }
            }
        }
    }
}

void copy_area(lv_draw_buf_t *dst, const lv_draw_buf_t *src, const lv_area_t *a, int32_t hor_res) {
    int32_t w = lv_area_get_width(a);
    for (int32_t y = a->y1; y <= a->y2; y++) {
        size_t off = (static_cast<size_t>(y) * hor_res + a->x1) * 2;
        std::memcpy(dst->data + off, src->data + off, static_cast<size_t>(w) * 2);
    }
}

// The areas of the frame shown last, copied into the new one before it is drawn. Each copy is
// charged when the frame starts, in its turn, as the library makes it there. When both buffers
// are plain memory the host makes it when something could tell: before an area that overlaps
// it is drawn, unless that area's drawing replaces every pixel of it (its top object holds the
// whole area), and before the program's flush is handed the buffer. Until then nothing reads
// the buffer being drawn (the controller scans the other one), and nothing writes the one shown.
// Memory that is not plain (a faulty device whose addresses share cells) sees every access in
// the board's order: there the copies are made where they are charged.
struct SyncCopies {
    lv_area_t areas[LV_INV_BUF_SIZE];
    uint32_t n = 0;
};

bool plain_memory(const lv_draw_buf_t *b) {
    return lv_sim_plain_memory == nullptr || lv_sim_plain_memory(lv_sim_plain_memory_ctx, b->data, b->data_size) != 0;
}

void sync_from_other(lv_display_t *d, SyncCopies &copies) {
    if (!d->has_buf_2 || d->render_mode != LV_DISPLAY_RENDER_MODE_DIRECT) {
        d->sync_cnt = 0;
        return;
    }
    const bool later = plain_memory(d->buf_act) && plain_memory(other_buf(d));
    for (uint32_t i = 0; i < d->sync_cnt; i++) {
        const lv_area_t &a = d->sync_areas[i];
        if (later) copies.areas[copies.n++] = a;
        else copy_area(d->buf_act, other_buf(d), &a, d->hor_res);
        spend(static_cast<uint64_t>(lv_area_get_size(&a)) * 8);  // SDRAM to SDRAM copy, read and write
    }
    d->sync_cnt = 0;
}

// Makes the copies still owed that `drawn` overlaps, dropping those its drawing replaces whole
// (`replaced`); with no area, all of them.
void make_copies(lv_display_t *d, SyncCopies &copies, const lv_area_t *drawn, bool replaced) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < copies.n; i++) {
        const lv_area_t &a = copies.areas[i];
        lv_area_t common;
        if (drawn != nullptr && !_lv_area_intersect(&common, &a, drawn)) {
            copies.areas[kept++] = a;
            continue;
        }
        if (drawn == nullptr || !replaced || !_lv_area_is_in(&a, drawn, 0)) copy_area(d->buf_act, other_buf(d), &a, d->hor_res);
    }
    copies.n = kept;
}

// The top object of an area: the last one in drawing order whose own drawing replaces every
// pixel of the area (an opaque square background, an opaque image copy). What is drawn before it
// there cannot show, so it is rendered covered: counted and charged the same, not written.
// The search stops at the first object that shows its draw tasks to the program: its callback
// could read the buffer or change what comes after it, so it and all before it are drawn.
struct TopSearch {
    const lv_area_t *area;
    lv_obj_t *top = nullptr;
    bool stopped = false;
};

// Walks the tree the way draw_obj_tree does; `clip` is what the parents leave of the area.
void find_top(lv_obj_t *obj, const lv_area_t *clip, TopSearch &s) {
    if (s.stopped || (obj->flags & LV_OBJ_FLAG_HIDDEN)) return;
    if (obj->flags & LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS) {
        lv_area_t ext = obj->coords, r;
        int32_t e = obj_ext_draw_size(obj);
        lv_area_increase(&ext, e, e);
        if (_lv_area_intersect(&r, clip, &ext)) {
            s.stopped = true;
            return;
        }
    }
    lv_area_t child_clip;
    if (!_lv_area_intersect(&child_clip, clip, &obj->coords)) return;
    // Only an object its parents leave the whole area to can hide all of it.
    if (_lv_area_is_in(s.area, &child_clip, 0) && obj->class_p->covers != nullptr && obj->class_p->covers(obj, s.area))
        s.top = obj;
    for (uint32_t i = 0; i < obj->child_cnt && !s.stopped; i++) find_top(obj->children[i], &child_clip, s);
}

// One area, one layer: whether its drawing starts covered is decided here and nowhere else.
void render_area(lv_display_t *d, const lv_area_t *area, SyncCopies &copies) {
    lv_layer_t layer{};
    layer.draw_buf = d->buf_act;
    layer.buf_area = screen_area(d);
    layer.color_format = LV_COLOR_FORMAT_RGB565;
    layer._clip_area = *area;
    if (d->screen == nullptr) {
        make_copies(d, copies, area, false);
        return;
    }
    TopSearch s{area};
    find_top(d->screen, area, s);
    make_copies(d, copies, area, s.top != nullptr);
    // Every draw call runs as before, in the same order, and a covered renderer charges what it
    // would have drawn: the board time spent is the same, only the host skips the writes.
    layer._covered = s.top != nullptr;
    draw_obj_tree(d->screen, &layer, area, s.top);
}

void refresh(lv_display_t *d) {
    transitions_step();
    layout_update_all();
    if (d->flushing) return;  // the port has not finished the last frame: try at the next period
    if (d->inv_p == 0 || !d->has_buf_1) return;
    d->rendering = true;
    ctx.counters.pixels_this_refresh = 0;
    join_areas(d);
    SyncCopies copies;
    if (!d->frame_open) sync_from_other(d, copies);
    uint32_t last = 0;
    for (uint32_t i = 0; i < d->inv_p; i++)
        if (!d->inv_joined[i]) last = i;
    uint32_t stopped_at = d->inv_p;
    for (uint32_t i = 0; i < d->inv_p; i++) {
        if (d->inv_joined[i]) continue;
        render_area(d, &d->inv_areas[i], copies);
        if (d->sync_cnt < LV_INV_BUF_SIZE) {
            d->sync_areas[d->sync_cnt++] = d->inv_areas[i];
        } else {  // too many to track: the next frame copies the whole screen
            d->sync_areas[0] = screen_area(d);
            d->sync_cnt = 1;
        }
        make_copies(d, copies, nullptr, false);
        d->flushing = true;
        d->flushing_last = (i == last);
        if (d->flush_cb != nullptr) d->flush_cb(d, &d->inv_areas[i], d->buf_act->data);
        else d->flushing = false;
        if (d->flushing && i != last) {
            // Not reported ready: the rest of the frame waits for the next period, into the
            // same buffer.
            stopped_at = i + 1;
            break;
        }
    }
    d->frame_open = stopped_at < d->inv_p;
    if (stopped_at < d->inv_p) {
        uint32_t n = 0;
        for (uint32_t i = stopped_at; i < d->inv_p; i++)
            if (!d->inv_joined[i]) d->inv_areas[n++] = d->inv_areas[i];
        d->inv_p = n;
    } else {
        if (d->has_buf_2) d->buf_act = other_buf(d);
        d->inv_p = 0;
    }
    d->rendering = false;
    ctx.counters.pixels_last_refresh = ctx.counters.pixels_this_refresh;
    ctx.counters.refreshes++;
}

}  // namespace

void inv_area(lv_display_t *d, const lv_area_t *area) {
    if (d == nullptr || d->rendering) return;
    lv_area_t scr = screen_area(d);
    lv_area_t a;
    if (!_lv_area_intersect(&a, area, &scr)) return;
    if (d->inv_p == 1 && std::memcmp(&d->inv_areas[0], &scr, sizeof scr) == 0) return;  // all of it already
    for (uint32_t i = 0; i < d->inv_p; i++)
        if (_lv_area_is_in(&a, &d->inv_areas[i], 0)) return;
    if (d->inv_p >= LV_INV_BUF_SIZE) {  // too many pieces: redraw the whole screen
        d->inv_p = 1;
        d->inv_areas[0] = scr;
        return;
    }
    d->inv_areas[d->inv_p++] = a;
}

void refr_timer_cb(lv_timer_t *t) { refresh(static_cast<lv_display_t *>(lv_timer_get_user_data(t))); }

// Draws an object and its children clipped to `clip`: its main part, the children inside its
// area, then what it draws over the children (the container border). Up to `top` the layer is
// covered; from `top` on (its own drawing, its children, what comes later, the parents' borders
// drawn over their children) it is drawn. The walk always reaches `top`: the search that chose it
// took the same path, with nothing run in between that could hide it.
void draw_obj_tree(lv_obj_t *obj, lv_layer_t *layer, const lv_area_t *clip, const lv_obj_t *top) {
    if (obj == top) layer->_covered = false;
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return;
    lv_area_t ext = obj->coords;
    int32_t e = obj_ext_draw_size(obj);
    lv_area_increase(&ext, e, e);
    lv_area_t obj_clip;
    if (!_lv_area_intersect(&obj_clip, clip, &ext)) return;
    obj->ext_drawn = e;
    layer->_clip_area = obj_clip;
    if (obj->class_p->draw_main != nullptr) obj->class_p->draw_main(obj, layer);
    lv_area_t child_clip;
    if (_lv_area_intersect(&child_clip, clip, &obj->coords)) {
        for (uint32_t i = 0; i < obj->child_cnt; i++) draw_obj_tree(obj->children[i], layer, &child_clip, top);
    }
    layer->_clip_area = obj_clip;
    if (obj->class_p->draw_post != nullptr) obj->class_p->draw_post(obj, layer);
}

void displays_free_all() {
    while (ctx.displays != nullptr) lv_display_delete(ctx.displays);
}

}  // namespace lvsim

extern "C" {

lv_display_t *lv_display_create(int32_t hor_res, int32_t ver_res) {
    if (!ctx.inited) {
        lv_assert_handler_call("lv_display_create: lv_init not called");
        return nullptr;
    }
    auto *d = static_cast<lv_display_t *>(lv_malloc_zeroed(sizeof(lv_display_t)));
    if (d == nullptr) return nullptr;
    d->hor_res = hor_res;
    d->ver_res = ver_res;
    d->dpi = LV_DPI_DEF;
    d->render_mode = LV_DISPLAY_RENDER_MODE_PARTIAL;
    d->next = ctx.displays;
    ctx.displays = d;
    if (ctx.default_disp == nullptr) ctx.default_disp = d;
    d->refr_timer = lv_timer_create(refr_timer_cb, LV_DEF_REFR_PERIOD, d);
    lv_display_t *prev_default = ctx.default_disp;
    ctx.default_disp = d;  // the screen is created on this display
    d->screen = obj_create(&lv_obj_class, nullptr);
    if (d->screen != nullptr) {
        d->screen->disp = d;
        d->screen->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    }
    ctx.default_disp = prev_default;
    lv_area_t all = {0, 0, hor_res - 1, ver_res - 1};
    inv_area(d, &all);
    return d;
}

void lv_display_delete(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, );
    for (lv_indev_t *i = ctx.indevs; i != nullptr; i = i->next)
        if (i->disp == disp) i->disp = nullptr;
    if (disp->screen != nullptr) lv_obj_delete(disp->screen);
    if (disp->refr_timer != nullptr) lv_timer_delete(disp->refr_timer);
    for (lv_display_t **pp = &ctx.displays; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == disp) {
            *pp = disp->next;
            break;
        }
    }
    if (ctx.default_disp == disp) ctx.default_disp = ctx.displays;
    lv_free(disp);
}

void lv_display_set_default(lv_display_t *disp) { ctx.default_disp = disp; }
lv_display_t *lv_display_get_default(void) { return ctx.default_disp; }

void lv_display_set_buffers(lv_display_t *disp, void *buf1, void *buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode) {
    LVSIM_CHECK_OBJ(disp, );
    LVSIM_CHECK_OBJ(buf1, );
    uint32_t stride = static_cast<uint32_t>(disp->hor_res) * 2;
    uint32_t full = stride * static_cast<uint32_t>(disp->ver_res);
    // This renderer draws whole frames in place: a buffer smaller than the screen cannot work.
    if (buf_size < full) {
        lv_assert_handler_call("lv_display_set_buffers: buffer smaller than the screen");
        return;
    }
    auto init = [&](lv_draw_buf_t *b, void *data) {
        std::memset(b, 0, sizeof *b);
        b->header.magic = LV_IMAGE_HEADER_MAGIC;
        b->header.cf = LV_COLOR_FORMAT_RGB565;
        b->header.w = static_cast<uint32_t>(disp->hor_res);
        b->header.h = static_cast<uint32_t>(disp->ver_res);
        b->header.stride = stride;
        b->data_size = buf_size;
        b->data = static_cast<uint8_t *>(data);
        b->unaligned_data = data;
    };
    init(&disp->buf_1, buf1);
    disp->has_buf_1 = true;
    disp->has_buf_2 = buf2 != nullptr;
    if (buf2 != nullptr) init(&disp->buf_2, buf2);
    disp->buf_act = &disp->buf_1;
    disp->render_mode = render_mode;
    disp->sync_cnt = 0;
}

void lv_display_set_flush_cb(lv_display_t *disp, lv_display_flush_cb_t flush_cb) {
    LVSIM_CHECK_OBJ(disp, );
    disp->flush_cb = flush_cb;
}

void lv_display_flush_ready(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, );
    disp->flushing = false;
}

bool lv_display_flush_is_last(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, false);
    return disp->flushing_last;
}

lv_draw_buf_t *lv_display_get_buf_active(lv_display_t *disp) {
    if (disp == nullptr) disp = ctx.default_disp;
    LVSIM_CHECK_OBJ(disp, nullptr);
    return disp->has_buf_1 ? disp->buf_act : nullptr;
}

bool lv_display_is_double_buffered(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, false);
    return disp->has_buf_2;
}

int32_t lv_display_get_horizontal_resolution(const lv_display_t *disp) {
    if (disp == nullptr) disp = ctx.default_disp;
    return disp ? disp->hor_res : 0;
}
int32_t lv_display_get_vertical_resolution(const lv_display_t *disp) {
    if (disp == nullptr) disp = ctx.default_disp;
    return disp ? disp->ver_res : 0;
}
int32_t lv_display_get_dpi(const lv_display_t *disp) {
    if (disp == nullptr) disp = ctx.default_disp;
    return disp ? disp->dpi : LV_DPI_DEF;
}

lv_obj_t *lv_display_get_screen_active(lv_display_t *disp) {
    if (disp == nullptr) disp = ctx.default_disp;
    return disp ? disp->screen : nullptr;
}

lv_obj_t *lv_screen_active(void) { return lv_display_get_screen_active(nullptr); }
lv_obj_t *lv_layer_top(void) { return nullptr; }

void lv_display_set_user_data(lv_display_t *disp, void *user_data) {
    LVSIM_CHECK_OBJ(disp, );
    disp->user_data = user_data;
}
void *lv_display_get_user_data(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, nullptr);
    return disp->user_data;
}
void lv_display_set_driver_data(lv_display_t *disp, void *driver_data) {
    LVSIM_CHECK_OBJ(disp, );
    disp->driver_data = driver_data;
}
void *lv_display_get_driver_data(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, nullptr);
    return disp->driver_data;
}
lv_timer_t *lv_display_get_refr_timer(lv_display_t *disp) {
    LVSIM_CHECK_OBJ(disp, nullptr);
    return disp->refr_timer;
}

void lv_refr_now(lv_display_t *disp) {
    if (disp != nullptr) {
        refresh(disp);
        return;
    }
    for (lv_display_t *d = ctx.displays; d != nullptr; d = d->next) refresh(d);
}

lv_display_t *lv_obj_get_display(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    const lv_obj_t *o = obj;
    while (o->parent != nullptr) o = o->parent;
    return o->disp;
}

void lv_obj_invalidate_area(const lv_obj_t *obj, const lv_area_t *area) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(area, );
    if (!obj->placed || !obj_visible_on_screen(obj)) return;
    lv_area_t a = *area;
    // What the parents clip away is never drawn.
    for (const lv_obj_t *p = obj->parent; p != nullptr; p = p->parent) {
        if (!_lv_area_intersect(&a, &a, &p->coords)) return;
    }
    inv_area(lv_obj_get_display(obj), &a);
}

void lv_obj_invalidate(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    if (!obj->placed) return;
    lv_area_t a = obj->coords;
    int32_t e = LV_MAX(obj_ext_draw_size(const_cast<lv_obj_t *>(obj)), obj->ext_drawn);
    lv_area_increase(&a, e, e);
    lv_obj_invalidate_area(obj, &a);
}

}  // extern "C"
