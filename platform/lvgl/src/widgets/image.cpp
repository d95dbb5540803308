// Image widget: shows an image descriptor at its top-left corner, sized to the image.
#include "../internal.h"

using namespace lvsim;

namespace {

struct ImageObj : _lv_obj_t {
    const void *src;
    int32_t w;
    int32_t h;
};

void ctor(lv_obj_t *obj) {
    obj->flags &= ~(LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
    obj->flags |= LV_OBJ_FLAG_ADV_HITTEST;
}

void self_size(lv_obj_t *obj, int32_t, lv_point_t *size) {
    auto *im = static_cast<ImageObj *>(obj);
    size->x = im->w;
    size->y = im->h;
}

lv_opa_t image_opa(lv_obj_t *obj) {
    return static_cast<lv_opa_t>(style_num(obj, LV_PART_MAIN, LV_STYLE_IMAGE_OPA) *
                                 style_num(obj, LV_PART_MAIN, LV_STYLE_OPA) / 255);
}

// Where the image goes: the top-left of the content area, at the image's size.
lv_area_t image_area(lv_obj_t *obj) {
    auto *im = static_cast<ImageObj *>(obj);
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    a.x2 = a.x1 + im->w - 1;
    a.y2 = a.y1 + im->h - 1;
    return a;
}

void draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    obj_default_draw_main(obj, layer);
    auto *im = static_cast<ImageObj *>(obj);
    if (im->src == nullptr || lv_image_src_get_type(im->src) != LV_IMAGE_SRC_VARIABLE) return;
    lv_draw_image_dsc_t d;
    lv_draw_image_dsc_init(&d);
    d.base.obj = obj;
    d.base.part = LV_PART_MAIN;
    d.src = im->src;
    d.header = static_cast<const lv_image_dsc_t *>(im->src)->header;
    d.opa = image_opa(obj);
    lv_area_t a = image_area(obj);
    lv_draw_image(layer, &d, &a);
}

// An RGB565 image at full opacity is copied: it replaces the pixels it reaches whatever they
// were. Failing that, the background may cover the area.
bool covers(lv_obj_t *obj, const lv_area_t *area) {
    auto *im = static_cast<ImageObj *>(obj);
    const lv_image_dsc_t *img = image_drawable(im->src);
    if (img != nullptr && img->header.cf == LV_COLOR_FORMAT_RGB565 && image_opa(obj) >= LV_OPA_COVER) {
        // The renderer clips the image to the area given and to the image's own size.
        lv_area_t a = image_area(obj);
        lv_area_t own = {a.x1, a.y1, a.x1 + static_cast<int32_t>(img->header.w) - 1,
                         a.y1 + static_cast<int32_t>(img->header.h) - 1};
        if (_lv_area_is_in(area, &a, 0) && _lv_area_is_in(area, &own, 0)) return true;
    }
    return obj_covers(obj, area);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_image_class = {
    &lv_obj_class, "lv_image", sizeof(ImageObj), LV_SIZE_CONTENT, LV_SIZE_CONTENT, ctor, nullptr, nullptr,
    draw_main, nullptr, self_size, nullptr, nullptr, covers,
};

lv_obj_t *lv_image_create(lv_obj_t *parent) { return obj_create(&lv_image_class, parent); }

void lv_image_set_src(lv_obj_t *obj, const void *src) {
    LVSIM_CHECK_OBJ(obj, );
    auto *im = static_cast<ImageObj *>(obj);
    lv_obj_invalidate(obj);
    im->src = src;
    im->w = 0;
    im->h = 0;
    if (src != nullptr && lv_image_src_get_type(src) == LV_IMAGE_SRC_VARIABLE) {
        const auto *d = static_cast<const lv_image_dsc_t *>(src);
        im->w = static_cast<int32_t>(d->header.w);
        im->h = static_cast<int32_t>(d->header.h);
    }
    obj_mark_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

const void *lv_image_get_src(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return static_cast<ImageObj *>(obj)->src;
}

}  // extern "C"
