// Pointer input: read at the input period, press on the topmost clickable object under the point,
// release and click on the object that was pressed (press lock, as the library's default).
#include "internal.h"

using namespace lvsim;

namespace lvsim {
namespace {

// Children are tried from last to first because later siblings lie on top, and the object itself
// only after all of them. A hidden object, or one the point misses, rules out its whole subtree,
// so a child reaching outside its parent cannot be pressed there.
lv_obj_t *search(lv_obj_t *obj, const lv_point_t *p) {
    if (obj->flags & LV_OBJ_FLAG_HIDDEN) return nullptr;
    lv_area_t a = obj->coords;
    if (!_lv_area_is_point_on(&a, p, 0)) return nullptr;
    // The signed cast makes an object without children start at -1 and skip the loop.
    for (int32_t i = static_cast<int32_t>(obj->child_cnt) - 1; i >= 0; i--) {
        lv_obj_t *found = search(obj->children[i], p);
        if (found != nullptr) return found;
    }
    if (obj->flags & LV_OBJ_FLAG_CLICKABLE) return obj;
    return nullptr;
}

void process_pointer(lv_indev_t *indev, const lv_indev_data_t *data) {
    lv_display_t *d = indev->disp ? indev->disp : ctx.default_disp;
    if (data->state == LV_INDEV_STATE_PRESSED) {
        if (indev->state == LV_INDEV_STATE_RELEASED) {
            lv_obj_t *scr = d ? d->screen : nullptr;
            // search compares against coords, so pending layout changes must be applied first or
            // the press would hit old positions.
            layout_update_all();
            // The search runs only on the change from released to pressed. A press that starts on
            // nothing stores null, and sliding onto a button later does not press it.
            indev->pressed_obj = scr ? search(scr, &data->point) : nullptr;
            if (indev->pressed_obj != nullptr) event_send(indev->pressed_obj, LV_EVENT_PRESSED, indev);
        } else if (indev->pressed_obj != nullptr) {
            event_send(indev->pressed_obj, LV_EVENT_PRESSING, indev);
        }
    } else if (indev->state == LV_INDEV_STATE_PRESSED && indev->pressed_obj != nullptr) {
        lv_obj_t *obj = indev->pressed_obj;
        event_send(obj, LV_EVENT_RELEASED, indev);
        // A callback may have deleted it (then indev_forget_obj cleared the pointer).
        if (indev->pressed_obj == obj) event_send(obj, LV_EVENT_SHORT_CLICKED, indev);
        // Tested again because the SHORT_CLICKED handler may have deleted the object too.
        if (indev->pressed_obj == obj) event_send(obj, LV_EVENT_CLICKED, indev);
        // Cleared only after the events, so lv_indev_get_active_obj still names the object inside
        // their handlers.
        indev->pressed_obj = nullptr;
    }
    // Stored last, because the branches above find a press or release by comparing the new state
    // with the previous one.
    indev->state = data->state;
    indev->last_point = data->point;
}

}  // namespace

void indev_read_timer_cb(lv_timer_t *t) { lv_indev_read(static_cast<lv_indev_t *>(lv_timer_get_user_data(t))); }

// Each delete unlinks the head of the list, which is what ends the loop.
void indevs_free_all() {
    while (ctx.indevs != nullptr) lv_indev_delete(ctx.indevs);
}

// Has to run when an object is deleted: process_pointer compares pressed_obj after each callback
// to learn whether its target still exists.
void indev_forget_obj(lv_obj_t *obj) {
    for (lv_indev_t *i = ctx.indevs; i != nullptr; i = i->next)
        if (i->pressed_obj == obj) i->pressed_obj = nullptr;
}

}  // namespace lvsim

extern "C" {

lv_indev_t *lv_indev_create(void) {
    if (!ctx.inited) {
        lv_assert_handler_call("lv_indev_create: lv_init not called");
        return nullptr;
    }
    auto *i = static_cast<lv_indev_t *>(lv_malloc_zeroed(sizeof(lv_indev_t)));
    if (i == nullptr) return nullptr;
    i->disp = ctx.default_disp;
    // The timer may fire before the device is set up; lv_indev_read returns at once until it has a
    // read callback and the pointer type.
    i->read_timer = lv_timer_create(indev_read_timer_cb, LV_DEF_REFR_PERIOD, i);
    i->next = ctx.indevs;
    ctx.indevs = i;
    return i;
}

void lv_indev_delete(lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, );
    // The timer carries the device as its user data, so it must go before the memory is freed.
    if (indev->read_timer != nullptr) lv_timer_delete(indev->read_timer);
    // pp points at the link itself, so removing the head needs no separate case.
    for (lv_indev_t **pp = &ctx.indevs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == indev) {
            *pp = indev->next;
            break;
        }
    }
    if (ctx.indev_active == indev) ctx.indev_active = nullptr;
    lv_free(indev);
}

void lv_indev_set_type(lv_indev_t *indev, lv_indev_type_t t) {
    LVSIM_CHECK_OBJ(indev, );
    indev->type = t;
}
lv_indev_type_t lv_indev_get_type(const lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, LV_INDEV_TYPE_NONE);
    return indev->type;
}
void lv_indev_set_read_cb(lv_indev_t *indev, lv_indev_read_cb_t read_cb) {
    LVSIM_CHECK_OBJ(indev, );
    indev->read_cb = read_cb;
}
void lv_indev_set_user_data(lv_indev_t *indev, void *user_data) {
    LVSIM_CHECK_OBJ(indev, );
    indev->user_data = user_data;
}
void *lv_indev_get_user_data(const lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, nullptr);
    return indev->user_data;
}
// Read afresh at each press, with null meaning the default display. An object already pressed
// stays the target.
void lv_indev_set_display(lv_indev_t *indev, lv_display_t *disp) {
    LVSIM_CHECK_OBJ(indev, );
    indev->disp = disp;
}
lv_timer_t *lv_indev_get_read_timer(lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, nullptr);
    return indev->read_timer;
}

// One poll: the data starts as "released at the last point", the driver fills in what it has.
void lv_indev_read(lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, );
    if (indev->read_cb == nullptr || indev->type != LV_INDEV_TYPE_POINTER) return;
    // Set only for the length of the poll, so lv_indev_active and lv_indev_get_active_obj return
    // null outside it.
    ctx.indev_active = indev;
    for (int n = 0; n < 16; n++) {  // bounded: a driver that always asks again cannot hang us
        lv_indev_data_t data{};
        data.point = indev->last_point;
        data.state = LV_INDEV_STATE_RELEASED;
        indev->read_cb(indev, &data);
        process_pointer(indev, &data);
        // A driver with queued samples sets continue_reading, and each sample runs through
        // process_pointer on its own, so a press and release within one period still make a click.
        if (!data.continue_reading) break;
    }
    ctx.indev_active = nullptr;
}

lv_indev_t *lv_indev_active(void) { return ctx.indev_active; }
lv_obj_t *lv_indev_get_active_obj(void) { return ctx.indev_active ? ctx.indev_active->pressed_obj : nullptr; }
void lv_indev_get_point(const lv_indev_t *indev, lv_point_t *point) {
    LVSIM_CHECK_OBJ(indev, );
    LVSIM_CHECK_OBJ(point, );
    *point = indev->last_point;
}
lv_indev_state_t lv_indev_get_state(const lv_indev_t *indev) {
    LVSIM_CHECK_OBJ(indev, LV_INDEV_STATE_RELEASED);
    return indev->state;
}

}  // extern "C"
