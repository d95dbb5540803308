// Tab view: a tab bar of buttons and a content area holding one page per tab. A click on a tab's
// button shows its page and marks the button checked.
#include "../internal.h"

using namespace lvsim;

namespace {

// Builds a flex container with two children, a bar of buttons and a content area of pages, and
// ties them together by index: button i and page i belong to tab i. Adding a tab extends both
// sides, and selecting one checks its button and hands the index to the content's page layout
// through layout_arg. The bar's side and size are kept here and turned into styles, sizes and
// child order by apply_bar_geometry, which has to run after either changes.
struct TabviewObj : _lv_obj_t {
    uint32_t tab_cnt;
    uint32_t tab_cur;
    lv_dir_t tab_pos;
    int32_t bar_size;
    lv_obj_t *bar;
    lv_obj_t *content;
};

TabviewObj *tv(lv_obj_t *o) { return static_cast<TabviewObj *>(o); }
lv_obj_t *bar_of(lv_obj_t *o) { return tv(o)->bar; }
lv_obj_t *content_of(lv_obj_t *o) { return tv(o)->content; }

void set_num(lv_obj_t *o, lv_style_prop_t p, int32_t v) {
    lv_style_value_t sv;
    sv.num = v;
    lv_obj_set_local_style_prop(o, p, sv, 0);
}

// Applies tab_pos and bar_size to the existing objects. A bar at the top or bottom stacks bar and
// content in a column and lines the buttons up in a row; at the left or right both directions
// swap. With a bar_size of 60, the bar is 60 high in the first case and 60 wide in the second.
void apply_bar_geometry(lv_obj_t *obj) {
    auto *t = tv(obj);
    lv_obj_t *bar = bar_of(obj);
    lv_obj_t *content = content_of(obj);
    if (bar == nullptr || content == nullptr) return;
    bool ver = t->tab_pos == LV_DIR_TOP || t->tab_pos == LV_DIR_BOTTOM;
    set_num(obj, LV_STYLE_FLEX_FLOW, ver ? LV_FLEX_FLOW_COLUMN : LV_FLEX_FLOW_ROW);
    set_num(bar, LV_STYLE_FLEX_FLOW, ver ? LV_FLEX_FLOW_ROW : LV_FLEX_FLOW_COLUMN);
    if (ver) lv_obj_set_size(bar, LV_PCT(100), t->bar_size);
    else lv_obj_set_size(bar, t->bar_size, LV_PCT(100));
    if (ver) lv_obj_set_size(content, LV_PCT(100), LV_PCT(100));
    else lv_obj_set_size(content, LV_PCT(100), LV_PCT(100));
    // Buttons fill the bar across its direction, so that dimension has to follow when the bar
    // changes sides.
    for (uint32_t i = 0; i < bar->child_cnt; i++) {
        if (ver) lv_obj_set_height(bar->children[i], LV_PCT(100));
        else lv_obj_set_width(bar->children[i], LV_PCT(100));
    }
    // The bar goes first for top and left, last for bottom and right.
    bool bar_last = t->tab_pos == LV_DIR_BOTTOM || t->tab_pos == LV_DIR_RIGHT;
    // Flex places children in list order, so exchanging the two entries moves the bar to the other
    // side. This relies on the bar and the content being the first two children, in either order.
    if (obj->child_cnt >= 2) {
        obj->children[bar_last ? 1 : 0] = bar;
        obj->children[bar_last ? 0 : 1] = content;
    }
}

void ctor(lv_obj_t *obj) {
    auto *t = tv(obj);
    t->tab_pos = LV_DIR_TOP;
    t->bar_size = LV_DPI_DEF / 2;
    set_num(obj, LV_STYLE_LAYOUT, LV_LAYOUT_FLEX);
    lv_obj_t *bar = lv_obj_create(obj);
    lv_obj_t *content = bar ? lv_obj_create(obj) : nullptr;
    // The pointers are stored only when both objects exist, so the other methods need not handle
    // half a tab view.
    if (bar == nullptr || content == nullptr) return;
    t->bar = bar;
    t->content = content;
    set_num(bar, LV_STYLE_LAYOUT, LV_LAYOUT_FLEX);
    bar->flags &= ~LV_OBJ_FLAG_SCROLLABLE;
    set_num(content, LV_STYLE_LAYOUT, LAYOUT_TABVIEW_PAGES);
    // The content grows into whatever space the bar leaves.
    set_num(content, LV_STYLE_FLEX_GROW, 1);
    apply_bar_geometry(obj);
}

// Finds the tab view by going up two parents and takes the button's position in the bar as the tab
// index, so the bar must hold nothing but tab buttons, in page order.
void button_clicked(lv_event_t *e) {
    lv_obj_t *button = lv_event_get_current_target_obj(e);
    lv_obj_t *bar = button->parent;
    lv_obj_t *tabview = bar->parent;
    int32_t idx = lv_obj_get_index(button);
    lv_tabview_set_active(tabview, static_cast<uint32_t>(idx), LV_ANIM_OFF);
    // Sent after the switch, so a handler already reads the new active tab. Calling
    // lv_tabview_set_active directly sends no such event.
    event_send(tabview, LV_EVENT_VALUE_CHANGED, nullptr);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_tabview_class = {
    &lv_obj_class, "lv_tabview", sizeof(TabviewObj), LV_PCT(100), LV_PCT(100), ctor, nullptr, nullptr,
    obj_default_draw_main, obj_default_draw_post, nullptr, nullptr, nullptr, obj_covers,
};

lv_obj_t *lv_tabview_create(lv_obj_t *parent) { return obj_create(&lv_tabview_class, parent); }

lv_obj_t *lv_tabview_add_tab(lv_obj_t *obj, const char *name) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    LVSIM_CHECK_OBJ(name, nullptr);
    auto *t = tv(obj);
    lv_obj_t *content = content_of(obj);
    lv_obj_t *bar = bar_of(obj);
    if (content == nullptr || bar == nullptr) return nullptr;
    lv_obj_t *page = lv_obj_create(content);
    if (page == nullptr) return nullptr;
    lv_obj_set_size(page, LV_PCT(100), LV_PCT(100));
    lv_obj_t *button = lv_button_create(bar);
    if (button == nullptr) return page;
    // Equal grow factors share the bar's length among the buttons.
    set_num(button, LV_STYLE_FLEX_GROW, 1);
    // The bar geometry was applied before this button existed, so its cross size is set here by
    // the same rule.
    bool ver = t->tab_pos == LV_DIR_TOP || t->tab_pos == LV_DIR_BOTTOM;
    if (ver) lv_obj_set_height(button, LV_PCT(100));
    else lv_obj_set_width(button, LV_PCT(100));
    lv_obj_add_event_cb(button, button_clicked, LV_EVENT_CLICKED, nullptr);
    lv_obj_t *label = lv_label_create(button);
    if (label != nullptr) {
        lv_label_set_text(label, name);
        lv_obj_center(label);
    }
    // The count has to rise first, because lv_tabview_set_active rejects an index not below it.
    // The first tab is selected at once, so a page shows without a call from the application.
    t->tab_cnt++;
    if (t->tab_cnt == 1) lv_tabview_set_active(obj, 0, LV_ANIM_OFF);
    return page;
}

void lv_tabview_rename_tab(lv_obj_t *obj, uint32_t idx, const char *new_name) {
    LVSIM_CHECK_OBJ(obj, );
    lv_obj_t *bar = bar_of(obj);
    if (bar == nullptr || idx >= bar->child_cnt) return;
    // The label is the button's first child, as lv_tabview_add_tab creates it. A NULL name leaves
    // the text as it is, since lv_label_set_text takes NULL as a refresh.
    lv_obj_t *label = lv_obj_get_child(bar->children[idx], 0);
    if (label != nullptr) lv_label_set_text(label, new_name);
}

void lv_tabview_set_active(lv_obj_t *obj, uint32_t idx, lv_anim_enable_t anim_en) {
    (void)anim_en;  // the page is shown at once
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tv(obj);
    if (idx >= t->tab_cnt) return;
    lv_obj_t *bar = bar_of(obj);
    lv_obj_t *content = content_of(obj);
    if (bar == nullptr || content == nullptr) return;
    // Sets or clears the state on every button, which leaves just the chosen one checked.
    for (uint32_t i = 0; i < bar->child_cnt; i++) lv_obj_set_state(bar->children[i], LV_STATE_CHECKED, i == idx);
    t->tab_cur = idx;
    // The page layout works from this value, so the content must be laid out again as well as
    // redrawn.
    content->layout_arg = static_cast<int32_t>(idx);
    lv_obj_invalidate(content);
    obj_mark_layout_dirty(content);
}

void lv_tabview_set_tab_bar_position(lv_obj_t *obj, lv_dir_t dir) {
    LVSIM_CHECK_OBJ(obj, );
    // Exactly one side is accepted; combined directions are ignored and the present position
    // stays.
    if (dir != LV_DIR_TOP && dir != LV_DIR_BOTTOM && dir != LV_DIR_LEFT && dir != LV_DIR_RIGHT) return;
    tv(obj)->tab_pos = dir;
    apply_bar_geometry(obj);
}

void lv_tabview_set_tab_bar_size(lv_obj_t *obj, int32_t size) {
    LVSIM_CHECK_OBJ(obj, );
    tv(obj)->bar_size = size;
    apply_bar_geometry(obj);
}

uint32_t lv_tabview_get_tab_count(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return tv(obj)->tab_cnt;
}
uint32_t lv_tabview_get_tab_active(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return tv(obj)->tab_cur;
}
lv_obj_t *lv_tabview_get_content(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return content_of(obj);
}
lv_obj_t *lv_tabview_get_tab_bar(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, nullptr);
    return bar_of(obj);
}

}  // extern "C"
