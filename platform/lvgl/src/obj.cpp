// Objects: creation in the pool, the parent tree, flags and states, events with bubbling, and the
// plain object's own drawing (background, border, shadow from its styles).
#include <cstring>
#include <new>

#include "internal.h"

using namespace lvsim;

// The root of the class chain: its null base ends the walks over class_p. Its handlers serve a
// derived class that leaves the same field null, because those walks stop at the first class that
// has one. The initializers are positional and must keep the order of the struct's fields.
extern "C" const lv_obj_class_t lv_obj_class = {
    nullptr, "lv_obj", sizeof(_lv_obj_t), LV_DPI_DEF, LV_DPI_DEF, nullptr, nullptr, obj_default_event,
    obj_default_draw_main, obj_default_draw_post, nullptr, nullptr, nullptr, obj_covers,
};

namespace lvsim {

// True for the class itself and for anything derived from it. A null object belongs to no class
// and gives false.
bool obj_is_kind(const lv_obj_t *obj, const lv_obj_class_t *cls) {
    for (const lv_obj_class_t *c = obj ? obj->class_p : nullptr; c != nullptr; c = c->base)
        if (c == cls) return true;
    return false;
}

// One flag serves all displays, so the object does not limit what is laid out again.
void obj_mark_layout_dirty(lv_obj_t *obj) {
    (void)obj;
    ctx.layout_dirty = true;
}

// Climbs to the root: a hidden ancestor hides everything below it, and the root must be the screen
// its display currently shows. Objects on a screen that is not loaded, and null, give false.
bool obj_visible_on_screen(const lv_obj_t *obj) {
    for (const lv_obj_t *o = obj; o != nullptr; o = o->parent) {
        if (o->flags & LV_OBJ_FLAG_HIDDEN) return false;
        if (o->parent == nullptr) return o->disp != nullptr && o->disp->screen == o;
    }
    return false;
}

// Allocates, links into the parent, constructs, themes and announces, in that order. Returns null
// before lv_init, or when memory for the object or the parent's list runs out.
lv_obj_t *obj_create(const lv_obj_class_t *cls, lv_obj_t *parent) {
    if (!ctx.inited) {
        lv_assert_handler_call("lv_obj_create: lv_init not called");
        return nullptr;
    }
    // instance_size covers the widget's own struct, which must begin with the plain object, as the
    // same memory is used as lv_obj_t.
    auto *mem = lv_malloc(cls->instance_size);
    if (mem == nullptr) return nullptr;
    // Zeroing matters beyond tidiness: it gives the empty child and event lists, the clear state
    // and the false placed flag that the rest of the code starts from.
    std::memset(mem, 0, cls->instance_size);
    auto *obj = static_cast<lv_obj_t *>(mem);
    obj->class_p = cls;
    obj->parent = parent;
    // Defaults for every widget; constructors run later and can change them. Bubbling and
    // checkable are not among them, so both have to be switched on.
    obj->flags = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SNAPPABLE | LV_OBJ_FLAG_PRESS_LOCK |
                 LV_OBJ_FLAG_CLICK_FOCUSABLE | LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_ELASTIC |
                 LV_OBJ_FLAG_SCROLL_MOMENTUM | LV_OBJ_FLAG_SCROLL_WITH_ARROW | LV_OBJ_FLAG_SCROLL_CHAIN |
                 LV_OBJ_FLAG_SCROLL_ON_FOCUS;
    // Linked before the constructors run, so they already find the object in its parent. If the
    // list cannot grow, nothing else refers to the new object yet and freeing it is enough.
    if (parent != nullptr) {
        auto **n = static_cast<lv_obj_t **>(lv_realloc(parent->children, sizeof(lv_obj_t *) * (parent->child_cnt + 1)));
        if (n == nullptr) {
            lv_free(obj);
            return nullptr;
        }
        parent->children = n;
        parent->children[parent->child_cnt++] = obj;
    }
    // Constructors run base first.
    const lv_obj_class_t *chain[8];
    int depth = 0;
    for (const lv_obj_class_t *c = cls; c != nullptr && depth < 8; c = c->base) chain[depth++] = c;
    for (int i = depth - 1; i >= 0; i--)
        if (chain[i]->constructor != nullptr) chain[i]->constructor(obj);
    // The theme comes after the constructors so that it meets the finished widget, and the parent
    // hears of the child last, with the new object as the event's parameter.
    theme_apply(obj);
    ctx.layout_dirty = true;
    if (parent != nullptr) event_send(parent, LV_EVENT_CHILD_CREATED, obj);
    return obj;
}

// Frees an object and everything below it. It does not take obj out of its parent's list; the
// caller must have done so, as lv_obj_delete does and as the loop here does for the children.
static void obj_free_tree(lv_obj_t *obj) {
    obj->deleting = true;
    event_send(obj, LV_EVENT_DELETE, nullptr);
    // Children go from the last to the first, and the count drops before each is freed, so the
    // list does not offer a child that is being torn down.
    while (obj->child_cnt > 0) {
        lv_obj_t *c = obj->children[obj->child_cnt - 1];
        obj->child_cnt--;
        obj_free_tree(c);
    }
    // The input devices and the transition table may still point at the object. They must let go
    // before the memory is returned, or transitions_step would touch freed memory at the next
    // refresh.
    indev_forget_obj(obj);
    transition_forget(obj);
    // Destructors run from the derived class to the base, the reverse of construction, and before
    // styles and lists are freed, so they can still use them.
    for (const lv_obj_class_t *c = obj->class_p; c != nullptr; c = c->base)
        if (c->destructor != nullptr) c->destructor(obj);
    obj_styles_free(obj);
    lv_free(obj->children);
    lv_free(obj->events);
    lv_free(obj);
}

// Starts the eased change of the press look when the part that shows it has a transition time:
// into the pressed state at once, back out after a short delay, as the theme does it.
static void transition_begin(lv_obj_t *obj, uint16_t new_state) {
    // The first part with a transition time is the one eased, main before indicator; an object
    // carries one transition at a time.
    const lv_part_t parts[] = {LV_PART_MAIN, LV_PART_INDICATOR};
    for (lv_part_t part : parts) {
        int32_t time = style_num(obj, part, LV_STYLE_TRANSITION_TIME);
        if (time <= 0) continue;
        // The starting look is read under the old state, so this has to run before obj->state is
        // changed.
        int16_t from[3] = {static_cast<int16_t>(style_num(obj, part, LV_STYLE_COLOR_FILTER_OPA)),
                           static_cast<int16_t>(style_num(obj, part, LV_STYLE_TRANSFORM_WIDTH)),
                           static_cast<int16_t>(style_num(obj, part, LV_STYLE_TRANSFORM_HEIGHT))};
        // kMaxTransitions stands for "no free slot found". The search does not stop at a free
        // slot, because the object may be listed further on, and an object already listed keeps
        // its slot and merely restarts its clock.
        uint32_t free_slot = kMaxTransitions;
        bool listed = false;
        for (uint32_t i = 0; i < kMaxTransitions; i++) {
            if (ctx.transitions[i] == obj) listed = true;
            if (ctx.transitions[i] == nullptr && free_slot == kMaxTransitions) free_slot = i;
        }
        if (!listed) {
            if (free_slot == kMaxTransitions) return;  // too many at once: this one just switches
            ctx.transitions[free_slot] = obj;
        }
        obj->trans_active = true;
        obj->trans_part = part;
        obj->trans_start = lv_tick_get();
        obj->trans_time = static_cast<uint16_t>(time);
        obj->trans_delay = (new_state & LV_STATE_PRESSED) ? 0 : 70;
        for (int k = 0; k < 3; k++) obj->trans_from[k] = from[k];
        return;
    }
}

// Empties the object's slot and ends the easing at once. It can be called for objects without a
// transition.
void transition_forget(lv_obj_t *obj) {
    for (uint32_t i = 0; i < kMaxTransitions; i++)
        if (ctx.transitions[i] == obj) ctx.transitions[i] = nullptr;
    obj->trans_active = false;
}

// Called before each refresh: objects in a transition are redrawn; finished ones leave the list.
void transitions_step() {
    for (uint32_t i = 0; i < kMaxTransitions; i++) {
        lv_obj_t *obj = ctx.transitions[i];
        if (obj == nullptr) continue;
        // Invalidated on each step while listed, delay included, as the look depends on the time.
        lv_obj_invalidate(obj);
        // Signed, so the delay gives a negative value: 30 ms after a start with delay 70 it is
        // -40, and the transition goes on. With a time of 80 it ends 150 ms after the start.
        int32_t elapsed = static_cast<int32_t>(lv_tick_elaps(obj->trans_start)) - obj->trans_delay;
        if (elapsed >= obj->trans_time) {
            obj->trans_active = false;
            ctx.transitions[i] = nullptr;
            // Invalidated a second time with the easing switched off, so that the settled look's
            // area is covered as well.
            lv_obj_invalidate(obj);
        }
    }
}

// A state can select other styles, including paddings and sizes, so a change of state calls for a
// new layout as well as a redraw.
void obj_state_changed(lv_obj_t *obj) {
    lv_obj_invalidate(obj);
    ctx.layout_dirty = true;
}

// Pixels the object draws outside its area: shadow, the press grow, and what the widget adds.
int32_t obj_ext_draw_size(lv_obj_t *obj) {
    int32_t s = 0;
    const lv_part_t parts[] = {LV_PART_MAIN, LV_PART_INDICATOR};
    for (lv_part_t part : parts) {
        int32_t sw = style_num(obj, part, LV_STYLE_SHADOW_WIDTH);
        // A shadow that is practically transparent adds no margin.
        if (sw > 0 && style_num(obj, part, LV_STYLE_SHADOW_OPA) > LV_OPA_MIN) {
            int32_t ox = LV_ABS(style_num(obj, part, LV_STYLE_SHADOW_OFFSET_X));
            int32_t oy = LV_ABS(style_num(obj, part, LV_STYLE_SHADOW_OFFSET_Y));
            // One margin serves all four sides, so the larger offset counts by its magnitude.
            // Width 20, spread 2 and offsets 0 and 4 give 10 + 1 + 2 + 4 = 17.
            int32_t e = sw / 2 + 1 + style_num(obj, part, LV_STYLE_SHADOW_SPREAD) + LV_MAX(ox, oy);
            s = LV_MAX(s, e);
        }
        int32_t tw = style_num(obj, part, LV_STYLE_TRANSFORM_WIDTH);
        int32_t th = style_num(obj, part, LV_STYLE_TRANSFORM_HEIGHT);
        s = LV_MAX(s, LV_MAX(tw, th));
    }
    // The nearest class with ext_draw answers for the widget; it can raise the margin found so far
    // but not lower it.
    for (const lv_obj_class_t *c = obj->class_p; c != nullptr; c = c->base) {
        if (c->ext_draw != nullptr) {
            s = LV_MAX(s, c->ext_draw(obj));
            break;
        }
    }
    return s;
}

// Darkens a colour by mixing in black: 0 leaves it as it is, and higher values move it closer to
// black.
static lv_color_t filtered(lv_color_t c, int32_t filter) {
    return filter > 0 ? lv_color_mix(lv_color_black(), c, static_cast<uint8_t>(filter)) : c;
}

// A part's opacity as drawn: the property weighted by the whole object's opacity.
static lv_opa_t scaled_opa(int32_t v, int32_t opa) { return static_cast<lv_opa_t>(opa >= 255 ? v : v * opa / 255); }

// Fills a rectangle descriptor from the part's current styles. All colours pass the same filter
// and all opacities the same object opacity, so a pressed or faded object changes as a whole.
// Callers may then drop what they do not want drawn, as the two default draw functions do.
void obj_init_rect_dsc(lv_obj_t *obj, lv_part_t part, lv_draw_rect_dsc_t *d) {
    lv_draw_rect_dsc_init(d);
    d->base.obj = obj;
    d->base.part = part;
    int32_t filter = style_num(obj, part, LV_STYLE_COLOR_FILTER_OPA);
    int32_t opa = style_num(obj, part, LV_STYLE_OPA);
    auto scale = [opa](int32_t v) { return scaled_opa(v, opa); };
    d->radius = style_num(obj, part, LV_STYLE_RADIUS);
    d->bg_opa = scale(style_num(obj, part, LV_STYLE_BG_OPA));
    d->bg_color = filtered(style_color(obj, part, LV_STYLE_BG_COLOR), filter);
    if (style_num(obj, part, LV_STYLE_BG_GRAD_DIR) != LV_GRAD_DIR_NONE) {
        d->bg_grad.dir = static_cast<lv_grad_dir_t>(style_num(obj, part, LV_STYLE_BG_GRAD_DIR));
        // Two stops at the ends of the 0 to 255 range make a plain blend from the background
        // colour to the gradient colour. Both carry the background's opacity, so a gradient fades
        // along with its object.
        d->bg_grad.stops_count = 2;
        d->bg_grad.stops[0].color = d->bg_color;
        d->bg_grad.stops[0].opa = d->bg_opa;
        d->bg_grad.stops[0].frac = 0;
        d->bg_grad.stops[1].color = filtered(style_color(obj, part, LV_STYLE_BG_GRAD_COLOR), filter);
        d->bg_grad.stops[1].opa = d->bg_opa;
        d->bg_grad.stops[1].frac = 255;
    }
    d->bg_image_src = style_ptr(obj, part, LV_STYLE_BG_IMAGE_SRC);
    // A background image can be a symbol drawn from a font, so it takes the part's font, and its
    // colour and opacity come from the text styles.
    if (d->bg_image_src != nullptr) {
        d->bg_image_symbol_font = style_font(obj, part);
        d->bg_image_recolor = filtered(style_color(obj, part, LV_STYLE_TEXT_COLOR), filter);
        d->bg_image_opa = scale(style_num(obj, part, LV_STYLE_TEXT_OPA));
    }
    d->border_width = style_num(obj, part, LV_STYLE_BORDER_WIDTH);
    d->border_color = filtered(style_color(obj, part, LV_STYLE_BORDER_COLOR), filter);
    d->border_opa = scale(style_num(obj, part, LV_STYLE_BORDER_OPA));
    d->border_side = static_cast<lv_border_side_t>(style_num(obj, part, LV_STYLE_BORDER_SIDE));
    d->border_post = style_num(obj, part, LV_STYLE_BORDER_POST) != 0;
    d->shadow_width = style_num(obj, part, LV_STYLE_SHADOW_WIDTH);
    d->shadow_color = filtered(style_color(obj, part, LV_STYLE_SHADOW_COLOR), filter);
    d->shadow_opa = scale(style_num(obj, part, LV_STYLE_SHADOW_OPA));
    d->shadow_offset_x = style_num(obj, part, LV_STYLE_SHADOW_OFFSET_X);
    d->shadow_offset_y = style_num(obj, part, LV_STYLE_SHADOW_OFFSET_Y);
    d->shadow_spread = style_num(obj, part, LV_STYLE_SHADOW_SPREAD);
}

// The text counterpart of obj_init_rect_dsc, with the same filter and opacity rules: text opacity
// 200 under object opacity 128 is drawn at 200 * 128 / 255 = 100.
void obj_init_label_dsc(lv_obj_t *obj, lv_part_t part, lv_draw_label_dsc_t *d) {
    lv_draw_label_dsc_init(d);
    d->base.obj = obj;
    d->base.part = part;
    int32_t filter = style_num(obj, part, LV_STYLE_COLOR_FILTER_OPA);
    int32_t opa = style_num(obj, part, LV_STYLE_OPA);
    d->color = filtered(style_color(obj, part, LV_STYLE_TEXT_COLOR), filter);
    d->opa = static_cast<lv_opa_t>(style_num(obj, part, LV_STYLE_TEXT_OPA) * opa / 255);
    d->font = style_font(obj, part);
    d->letter_space = style_num(obj, part, LV_STYLE_TEXT_LETTER_SPACE);
    d->line_space = style_num(obj, part, LV_STYLE_TEXT_LINE_SPACE);
    d->align = static_cast<lv_text_align_t>(style_num(obj, part, LV_STYLE_TEXT_ALIGN));
}

// Grows a copy by the transform size on each side, so a transform width of 3 makes the drawn area
// 6 pixels wider. The object's coords stay as laid out; the press effect does not move its
// neighbours.
static void transformed_area(lv_obj_t *obj, lv_part_t part, const lv_area_t *in, lv_area_t *out) {
    *out = *in;
    lv_area_increase(out, style_num(obj, part, LV_STYLE_TRANSFORM_WIDTH),
                     style_num(obj, part, LV_STYLE_TRANSFORM_HEIGHT));
}

// Draws background, shadow and border below the children. A widget's own draw function can call
// this first and then add its content on top.
void obj_default_draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    lv_draw_rect_dsc_t d;
    obj_init_rect_dsc(obj, LV_PART_MAIN, &d);
    if (d.border_post) d.border_width = 0;  // drawn over the children instead
    lv_area_t a;
    transformed_area(obj, LV_PART_MAIN, &obj->coords, &a);
    lv_draw_rect(layer, &d, &a);
}

void obj_default_draw_post(lv_obj_t *obj, lv_layer_t *layer) {
    lv_draw_rect_dsc_t d;
    obj_init_rect_dsc(obj, LV_PART_MAIN, &d);
    // Nothing is left to do here unless the border was held back by obj_default_draw_main.
    if (!d.border_post || d.border_width <= 0) return;
    // Everything but the border is switched off, as a second background would paint over the
    // children drawn in between.
    d.bg_opa = LV_OPA_TRANSP;
    d.bg_grad.dir = LV_GRAD_DIR_NONE;
    d.bg_image_src = nullptr;
    d.shadow_width = 0;
    d.shadow_opa = 0;
    lv_area_t a;
    transformed_area(obj, LV_PART_MAIN, &obj->coords, &a);
    lv_draw_rect(layer, &d, &a);
}

// For every class whose draw_main begins with obj_default_draw_main: an opaque square background
// replaces each pixel of its (transformed) area before the object draws anything else there (its
// shadow goes under it, border and content over it). A corner radius, any transparency or an
// area not wholly inside and the pixels below can show.
// It asks only the properties that decide it, as obj_init_rect_dsc would set them: it runs for
// every object that holds a whole redrawn area.
bool obj_covers(lv_obj_t *obj, const lv_area_t *area) {
    // The cheapest reason to refuse comes first, which spares the remaining style lookups.
    if (style_num(obj, LV_PART_MAIN, LV_STYLE_RADIUS) > 0) return false;
    // Both opacities count: a full background of 255 under an object opacity of 254 gives 254 and
    // does not cover.
    lv_opa_t bg = scaled_opa(style_num(obj, LV_PART_MAIN, LV_STYLE_BG_OPA), style_num(obj, LV_PART_MAIN, LV_STYLE_OPA));
    if (bg < LV_OPA_COVER) return false;
    lv_area_t a;
    transformed_area(obj, LV_PART_MAIN, &obj->coords, &a);
    // The redrawn area has to lie inside the object's area, not the other way round; the last
    // argument is the corner radius, already known to be 0.
    return _lv_area_is_in(area, &a, 0);
}

// What every object does with input: the pressed state, and the checked state of checkable ones.
void obj_default_event(lv_obj_t *obj, lv_event_t *e) {
    switch (e->code) {
        case LV_EVENT_PRESSED: lv_obj_add_state(obj, LV_STATE_PRESSED); break;
        // The checked state flips before the value event goes out, so its callbacks read the new
        // state. A lost press below clears the pressed state but toggles nothing.
        case LV_EVENT_RELEASED:
            lv_obj_remove_state(obj, LV_STATE_PRESSED);
            if (obj->flags & LV_OBJ_FLAG_CHECKABLE) {
                if (obj->state & LV_STATE_CHECKED) lv_obj_remove_state(obj, LV_STATE_CHECKED);
                else lv_obj_add_state(obj, LV_STATE_CHECKED);
                event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            }
            break;
        case LV_EVENT_PRESS_LOST: lv_obj_remove_state(obj, LV_STATE_PRESSED); break;
        default: break;
    }
}

// Delivers an event to one object, class handler first and callbacks after it, then climbs to the
// parent if the event bubbles.
static lv_result_t event_core(lv_event_t *e) {
    lv_obj_t *obj = e->current_target;
    // A bubbled event skips the class handler, so pressing a child does not put its parent into
    // the pressed state. The nearest class with a handler is called alone; a widget that still
    // wants the default behaviour has to call obj_default_event itself.
    if (obj == e->original_target) {
        for (const lv_obj_class_t *c = obj->class_p; c != nullptr; c = c->base) {
            if (c->event != nullptr) {
                c->event(obj, e);
                break;
            }
        }
    }
    for (uint32_t i = 0; i < obj->event_cnt; i++) {
        // Copied because a callback may register another one, and the list can move in memory
        // while it runs. Callbacks added that way are reached by this same loop, as the count is
        // read anew each time.
        lv_event_dsc_t d = obj->events[i];
        if (d.cb == nullptr) continue;
        if (d.filter != LV_EVENT_ALL && d.filter != e->code) continue;
        // Each registration has its own user data, so the shared event carries the current one's
        // only while its callback runs.
        e->user_data = d.user_data;
        d.cb(e);
        if (obj->deleting) return LV_RESULT_INVALID;
    }
    // Stopping the bubbling is checked here, after all of this object's callbacks had their turn.
    // Draw task events stay with the object being drawn whatever its flags are.
    if (!e->stop_bubbling && (obj->flags & LV_OBJ_FLAG_EVENT_BUBBLE) && obj->parent != nullptr &&
        e->code != LV_EVENT_DRAW_TASK_ADDED) {
        // The same event travels on: current_target moves up while original_target keeps naming
        // the object where it began.
        e->current_target = obj->parent;
        return event_core(e);
    }
    return LV_RESULT_OK;
}

// The event lives on this stack frame, so callbacks must not keep its address. A null object is
// reported as invalid without any delivery.
lv_result_t event_send(lv_obj_t *obj, lv_event_code_t code, void *param) {
    if (obj == nullptr) return LV_RESULT_INVALID;
    lv_event_t e{};
    e.current_target = obj;
    e.original_target = obj;
    e.code = code;
    e.param = param;
    return event_core(&e);
}

}  // namespace lvsim

extern "C" {

// A null parent makes a root object, the kind used as a screen.
lv_obj_t *lv_obj_create(lv_obj_t *parent) { return obj_create(&lv_obj_class, parent); }

void lv_obj_delete(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    // Invalidated while the object is still linked and has its coordinates, as both are gone
    // further down.
    lv_obj_invalidate(obj);
    lv_obj_t *parent = obj->parent;
    if (parent != nullptr) {
        for (uint32_t i = 0; i < parent->child_cnt; i++) {
            if (parent->children[i] == obj) {
                // Closing the gap keeps the order of the remaining children. It happens before the
                // tree is freed, so delete callbacks no longer find the object in its parent's
                // list.
                std::memmove(&parent->children[i], &parent->children[i + 1],
                             sizeof(lv_obj_t *) * (parent->child_cnt - i - 1));
                parent->child_cnt--;
                break;
            }
        }
        // An empty list is freed and set to null, the same form a new object starts with.
        if (parent->child_cnt == 0) {
            lv_free(parent->children);
            parent->children = nullptr;
        } else {
            parent->children = static_cast<lv_obj_t **>(lv_realloc(parent->children, sizeof(lv_obj_t *) * parent->child_cnt));
        }
    }
    // A display showing this object as its screen must drop the pointer; the layout and
    // lv_obj_is_valid skip displays without a screen.
    for (lv_display_t *d = ctx.displays; d != nullptr; d = d->next)
        if (d->screen == obj) d->screen = nullptr;
    obj_free_tree(obj);
    ctx.layout_dirty = true;
    // Sent after the memory is gone, so there is no child to name and the parameter is null.
    if (parent != nullptr) event_send(parent, LV_EVENT_CHILD_DELETED, nullptr);
}

// Works from the last child, so the remaining ones need not be shifted. Each removal goes through
// lv_obj_delete and sends the parent its own event.
void lv_obj_clean(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    while (obj->child_cnt > 0) lv_obj_delete(obj->children[obj->child_cnt - 1]);
}

// Compares addresses and does not read through obj, so it can be asked about a pointer to a
// deleted object. It searches the displays' current screens: objects under any other root give
// false, and a new object at a reused address gives true.
bool lv_obj_is_valid(const lv_obj_t *obj) {
    if (obj == nullptr) return false;
    struct Finder {
        static bool in(const lv_obj_t *root, const lv_obj_t *o) {
            if (root == o) return true;
            for (uint32_t i = 0; i < root->child_cnt; i++)
                if (in(root->children[i], o)) return true;
            return false;
        }
    };
    for (lv_display_t *d = ctx.displays; d != nullptr; d = d->next)
        if (d->screen != nullptr && Finder::in(d->screen, obj)) return true;
    return false;
}

// Exact class only, whereas lv_obj_has_class below also accepts classes derived from it.
bool lv_obj_check_type(const lv_obj_t *obj, const lv_obj_class_t *class_p) { return obj && obj->class_p == class_p; }
bool lv_obj_has_class(const lv_obj_t *obj, const lv_obj_class_t *class_p) { return obj_is_kind(obj, class_p); }
const lv_obj_class_t *lv_obj_get_class(const lv_obj_t *obj) { return obj ? obj->class_p : nullptr; }

lv_obj_t *lv_obj_get_parent(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return obj->parent;
}

// Climbs to the topmost object, which is obj itself when it has no parent. That root need not be
// the one a display is showing.
lv_obj_t *lv_obj_get_screen(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    const lv_obj_t *o = obj;
    while (o->parent != nullptr) o = o->parent;
    return const_cast<lv_obj_t *>(o);
}

lv_obj_t *lv_obj_get_child(const lv_obj_t *obj, int32_t idx) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    int32_t cnt = static_cast<int32_t>(obj->child_cnt);
    // With three children, -1 becomes 2, while -4 becomes -1 and is refused below. An empty list
    // refuses every index.
    if (idx < 0) idx += cnt;  // -1 is the last child
    if (idx < 0 || idx >= cnt) return nullptr;
    return obj->children[idx];
}

uint32_t lv_obj_get_child_count(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return obj->child_cnt;
}

// The position among the siblings, the same number lv_obj_get_child takes; -1 for a root.
int32_t lv_obj_get_index(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, -1);
    if (obj->parent == nullptr) return -1;
    for (uint32_t i = 0; i < obj->parent->child_cnt; i++)
        if (obj->parent->children[i] == obj) return static_cast<int32_t>(i);
    return -1;
}

// Appends obj as the new parent's last child and takes its subtree along. A root cannot be moved,
// and its present parent changes nothing. The new parent must not be obj itself or lie below it,
// since the tree has to stay free of cycles.
void lv_obj_set_parent(lv_obj_t *obj, lv_obj_t *parent) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(parent, );
    if (obj->parent == nullptr || obj->parent == parent) return;
    // The new list grows before anything is unlinked, so running out of memory leaves the tree as
    // it was.
    auto **n = static_cast<lv_obj_t **>(lv_realloc(parent->children, sizeof(lv_obj_t *) * (parent->child_cnt + 1)));
    if (n == nullptr) return;
    parent->children = n;
    // The old place is invalidated while its coordinates still hold. Clearing placed afterwards
    // makes the next layout treat the object as new, without invalidating the old area again.
    lv_obj_invalidate(obj);
    lv_obj_t *old = obj->parent;
    for (uint32_t i = 0; i < old->child_cnt; i++) {
        if (old->children[i] == obj) {
            std::memmove(&old->children[i], &old->children[i + 1], sizeof(lv_obj_t *) * (old->child_cnt - i - 1));
            old->child_cnt--;
            break;
        }
    }
    parent->children[parent->child_cnt++] = obj;
    obj->parent = parent;
    obj->placed = false;
    ctx.layout_dirty = true;
}

// Moves the object to the end of its siblings, where it is drawn on top: a, b, c becomes b, c, a
// when a is moved. In a flex parent this also changes its slot, hence the new layout.
void lv_obj_move_foreground(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, );
    lv_obj_t *p = obj->parent;
    if (p == nullptr) return;
    int32_t idx = lv_obj_get_index(obj);
    std::memmove(&p->children[idx], &p->children[idx + 1], sizeof(lv_obj_t *) * (p->child_cnt - idx - 1));
    p->children[p->child_cnt - 1] = obj;
    lv_obj_invalidate(obj);
    ctx.layout_dirty = true;
}

void lv_obj_add_flag(lv_obj_t *obj, lv_obj_flag_t f) {
    LVSIM_CHECK_OBJ(obj, );
    bool was_hidden = obj->flags & LV_OBJ_FLAG_HIDDEN;
    obj->flags |= f;
    if ((f & LV_OBJ_FLAG_HIDDEN) && !was_hidden) {
        // The object is invalidated as if still shown, so that the area it leaves is redrawn; the
        // flag comes back right after. An object already hidden skips this.
        obj->flags &= ~LV_OBJ_FLAG_HIDDEN;
        lv_obj_invalidate(obj);
        obj->flags |= LV_OBJ_FLAG_HIDDEN;
    }
    // These three flags decide whether a child takes part in its parent's layout; others do not
    // affect geometry.
    if (f & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) ctx.layout_dirty = true;
}

void lv_obj_remove_flag(lv_obj_t *obj, lv_obj_flag_t f) {
    LVSIM_CHECK_OBJ(obj, );
    obj->flags &= ~f;
    // Here the flag is already cleared, so the object counts as shown when it is invalidated.
    if (f & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    if (f & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) ctx.layout_dirty = true;
}

void lv_obj_update_flag(lv_obj_t *obj, lv_obj_flag_t f, bool v) {
    if (v) lv_obj_add_flag(obj, f);
    else lv_obj_remove_flag(obj, f);
}

bool lv_obj_has_flag(const lv_obj_t *obj, lv_obj_flag_t f) {
    LVSIM_CHECK_OBJ(obj, false);
    // All the given bits must be set; lv_obj_has_flag_any is content with one of them.
    return (obj->flags & f) == f;
}

bool lv_obj_has_flag_any(const lv_obj_t *obj, lv_obj_flag_t f) {
    LVSIM_CHECK_OBJ(obj, false);
    return (obj->flags & f) != 0;
}

void lv_obj_set_state(lv_obj_t *obj, lv_state_t state, bool v) {
    LVSIM_CHECK_OBJ(obj, );
    auto ns = static_cast<uint16_t>(v ? (obj->state | state) : (obj->state & ~state));
    // No change means no redraw and no restart of a running transition.
    if (ns == obj->state) return;
    lv_obj_invalidate(obj);  // the old look may reach further (press grow)
    // The order matters: the transition records the old look and needs the old state for it. The
    // new state is stored next, and obj_state_changed then invalidates the new look.
    transition_begin(obj, ns);
    obj->state = ns;
    obj_state_changed(obj);
}

void lv_obj_add_state(lv_obj_t *obj, lv_state_t state) { lv_obj_set_state(obj, state, true); }
void lv_obj_remove_state(lv_obj_t *obj, lv_state_t state) { lv_obj_set_state(obj, state, false); }

lv_state_t lv_obj_get_state(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return obj->state;
}

bool lv_obj_has_state(const lv_obj_t *obj, lv_state_t state) {
    LVSIM_CHECK_OBJ(obj, false);
    // One of the given bits is enough, unlike lv_obj_has_flag, which asks for all of them.
    return (obj->state & state) != 0;
}

void lv_obj_set_user_data(lv_obj_t *obj, void *user_data) {
    LVSIM_CHECK_OBJ(obj, );
    obj->user_data = user_data;
}

void *lv_obj_get_user_data(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return obj->user_data;
}

// Tests the plain rectangle from the last layout, with a corner radius of 0 and no margin. Flags
// such as hidden or clickable are not looked at.
bool lv_obj_hit_test(lv_obj_t *obj, const lv_point_t *point) {
    LVSIM_CHECK_OBJ(obj, false);
    LVSIM_CHECK_OBJ(point, false);
    return _lv_area_is_point_on(&obj->coords, point, 0);
}

/* ---- events ---- */
lv_event_dsc_t *lv_obj_add_event_cb(lv_obj_t *obj, lv_event_cb_t event_cb, lv_event_code_t filter, void *user_data) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    auto *n = static_cast<lv_event_dsc_t *>(lv_realloc(obj->events, sizeof(lv_event_dsc_t) * (obj->event_cnt + 1)));
    if (n == nullptr) return nullptr;
    obj->events = n;
    obj->events[obj->event_cnt] = lv_event_dsc_t{event_cb, filter, user_data};
    return &obj->events[obj->event_cnt++];
}

// Matches by function alone, not by filter or user data, and removes the first registration found;
// one added twice needs two calls. The others keep their order.
bool lv_obj_remove_event_cb(lv_obj_t *obj, lv_event_cb_t event_cb) {
    LVSIM_CHECK_OBJ(obj, false);
    for (uint32_t i = 0; i < obj->event_cnt; i++) {
        if (obj->events[i].cb == event_cb) {
            std::memmove(&obj->events[i], &obj->events[i + 1], sizeof(lv_event_dsc_t) * (obj->event_cnt - i - 1));
            obj->event_cnt--;
            return true;
        }
    }
    return false;
}

uint32_t lv_obj_get_event_count(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return obj->event_cnt;
}

lv_result_t lv_obj_send_event(lv_obj_t *obj, lv_event_code_t event_code, void *param) {
    LVSIM_CHECK_OBJ(obj, LV_RESULT_INVALID);
    return event_send(obj, event_code, param);
}

// The target is where the event began, and the current target is the object whose callbacks are
// running now. They differ once an event has bubbled to a parent.
void *lv_event_get_target(lv_event_t *e) { return e ? e->original_target : nullptr; }
void *lv_event_get_current_target(lv_event_t *e) { return e ? e->current_target : nullptr; }
lv_obj_t *lv_event_get_target_obj(lv_event_t *e) { return e ? e->original_target : nullptr; }
lv_obj_t *lv_event_get_current_target_obj(lv_event_t *e) { return e ? e->current_target : nullptr; }
lv_event_code_t lv_event_get_code(lv_event_t *e) {
    // The preprocess bit is masked out, so callers can compare with the plain event codes.
    return e ? static_cast<lv_event_code_t>(e->code & ~LV_EVENT_PREPROCESS) : LV_EVENT_ALL;
}
void *lv_event_get_param(lv_event_t *e) { return e ? e->param : nullptr; }
void *lv_event_get_user_data(lv_event_t *e) { return e ? e->user_data : nullptr; }
// Keeps the event from the parent; the remaining callbacks of the current object still run.
void lv_event_stop_bubbling(lv_event_t *e) {
    if (e) e->stop_bubbling = true;
}
lv_draw_task_t *lv_event_get_draw_task(lv_event_t *e) {
    // The parameter is a draw task for this one event, so the code is checked before the cast.
    if (e == nullptr || e->code != LV_EVENT_DRAW_TASK_ADDED) return nullptr;
    return static_cast<lv_draw_task_t *>(e->param);
}
lv_layer_t *lv_event_get_layer(lv_event_t *e) {
    if (e == nullptr) return nullptr;
    // For an added draw task the layer is found through the task's descriptor, which must begin
    // with the common base. For the draw phase events below, the parameter is the layer itself.
    if (e->code == LV_EVENT_DRAW_TASK_ADDED) {
        auto *t = static_cast<lv_draw_task_t *>(e->param);
        return t ? static_cast<lv_draw_dsc_base_t *>(t->draw_dsc)->layer : nullptr;
    }
    if (e->code >= LV_EVENT_DRAW_MAIN_BEGIN && e->code <= LV_EVENT_DRAW_POST_END) return static_cast<lv_layer_t *>(e->param);
    return nullptr;
}
lv_indev_t *lv_event_get_indev(lv_event_t *e) {
    if (e == nullptr) return nullptr;
    // Relies on the order of the event codes: the parameter is taken as an input device for codes
    // from pressed to released, and any other event gives null.
    if (e->code >= LV_EVENT_PRESSED && e->code <= LV_EVENT_RELEASED) return static_cast<lv_indev_t *>(e->param);
    return nullptr;
}

}  // extern "C"
