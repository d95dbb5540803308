// Button: a plain object with the button look of the theme, sized to its content by default.
#include "../internal.h"

using namespace lvsim;

namespace {
void ctor(lv_obj_t *obj) { obj->flags &= ~LV_OBJ_FLAG_SCROLL_ON_FOCUS; }
}  // namespace

extern "C" {

const lv_obj_class_t lv_button_class = {
    &lv_obj_class, "lv_button", sizeof(_lv_obj_t), LV_SIZE_CONTENT, LV_SIZE_CONTENT, ctor, nullptr, nullptr,
    obj_default_draw_main, obj_default_draw_post, nullptr, nullptr, nullptr, obj_covers,
};

lv_obj_t *lv_button_create(lv_obj_t *parent) { return obj_create(&lv_button_class, parent); }

}  // extern "C"
