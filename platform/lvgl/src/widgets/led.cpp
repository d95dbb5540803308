// LED: a round light. Its look comes from the theme (a gradient from white to grey with a glow)
// recoloured with the LED's colour; brightness 80 (off) to 255 darkens it and scales the glow.
#include "../internal.h"

using namespace lvsim;

namespace {

// Keeps a colour and a brightness and applies them only while drawing: draw_main takes the styled
// rectangle description, passes its colours through tint and scales its shadow. The styles stay
// untouched, so the setters just store a value and invalidate, without a new layout. On, off and
// toggle go through lv_led_set_brightness, which skips the redraw when the value is the same.
struct LedObj : _lv_obj_t {
    lv_color_t color;
    uint8_t bright;
};

void ctor(lv_obj_t *obj) {
    auto *led = static_cast<LedObj *>(obj);
    led->color = lv_theme_get_color_primary(obj);
    led->bright = LV_LED_BRIGHT_MAX;
}

// The brightness of the style colour sets how much of the LED colour is kept, so the theme's
// shading survives in the new hue: white keeps it in full, black gives black. The second mix
// darkens the result by bright.
lv_color_t tint(lv_color_t led, lv_color_t style_color, uint8_t bright) {
    lv_color_t c = lv_color_mix(led, lv_color_black(), lv_color_brightness(style_color));
    return lv_color_mix(c, lv_color_black(), bright);
}

void draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    auto *led = static_cast<LedObj *>(obj);
    lv_draw_rect_dsc_t d;
    obj_init_rect_dsc(obj, LV_PART_MAIN, &d);
    d.bg_color = tint(led->color, d.bg_color, led->bright);
    d.bg_grad.stops[0].color = tint(led->color, d.bg_grad.stops[0].color, led->bright);
    d.bg_grad.stops[1].color = tint(led->color, d.bg_grad.stops[1].color, led->bright);
    d.shadow_color = tint(led->color, d.shadow_color, led->bright);
    d.border_color = tint(led->color, d.border_color, led->bright);
    const int32_t range = LV_LED_BRIGHT_MAX - LV_LED_BRIGHT_MIN;
    // The setter also accepts values below 80, where the floor of 0 keeps the glow from going
    // negative. Multiplying before dividing preserves precision: at brightness 168, k is 88 and a
    // shadow width of 20 becomes 88 * 20 / 175 = 10.
    int32_t k = LV_MAX(led->bright - LV_LED_BRIGHT_MIN, 0);
    d.shadow_width = k * d.shadow_width / range;
    d.shadow_spread = k * d.shadow_spread / range;
    lv_draw_rect(layer, &d, &obj->coords);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_led_class = {
    &lv_obj_class, "lv_led", sizeof(LedObj), LV_DPI_DEF / 5, LV_DPI_DEF / 5, ctor, nullptr, nullptr,
    draw_main, nullptr, nullptr, nullptr, nullptr, nullptr,
};

lv_obj_t *lv_led_create(lv_obj_t *parent) { return obj_create(&lv_led_class, parent); }

void lv_led_set_color(lv_obj_t *obj, lv_color_t color) {
    LVSIM_CHECK_OBJ(obj, );
    static_cast<LedObj *>(obj)->color = color;
    lv_obj_invalidate(obj);
}

void lv_led_set_brightness(lv_obj_t *obj, uint8_t bright) {
    LVSIM_CHECK_OBJ(obj, );
    auto *led = static_cast<LedObj *>(obj);
    if (led->bright == bright) return;
    led->bright = bright;
    lv_obj_invalidate(obj);
}

void lv_led_on(lv_obj_t *obj) { lv_led_set_brightness(obj, LV_LED_BRIGHT_MAX); }
void lv_led_off(lv_obj_t *obj) { lv_led_set_brightness(obj, LV_LED_BRIGHT_MIN); }
void lv_led_toggle(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    uint8_t b = static_cast<LedObj *>(obj)->bright;
    // The midpoint is (80 + 255) >> 1 = 167, so 168 and above switch off, 167 and below switch on.
    if (b > (LV_LED_BRIGHT_MIN + LV_LED_BRIGHT_MAX) >> 1) lv_led_off(obj);
    else lv_led_on(obj);
}
uint8_t lv_led_get_brightness(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return static_cast<const LedObj *>(obj)->bright;
}
lv_color_t lv_led_get_color(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, lv_color_black());
    return static_cast<const LedObj *>(obj)->color;
}

}  // extern "C"
