// The object tree, coordinates relative to the parent's content area, flex placement, events with
// bubbling and user data, and the tab switch on a click read from a pointer device.
#include "lvgl_fixture.h"

namespace lvtest {
namespace {

// The widget pointers stay null until a test calls make_tabview(). The expected coordinates below
// are for a 1024 x 600 screen with a 50 px bar and 20 px page padding, so a page's content starts
// at (20, 70).
class LvglObjects : public LvglTest {
protected:
    lv_obj_t *tv = nullptr;
    lv_obj_t *tabs[4] = {};
    // The theme is set up before the first widget, since the expected positions rest on its
    // paddings, borders and the 22 px line of its font.
    void make_tabview() {
        lv_theme_default_init(nullptr, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                              &lv_font_montserrat_20);
        tv = lv_tabview_create(lv_screen_active());
        lv_tabview_set_tab_bar_position(tv, LV_DIR_TOP);
        lv_tabview_set_tab_bar_size(tv, 50);
        const char *names[4] = {"CB Test", "LEDs", "USB", "Ping"};
        for (int i = 0; i < 4; i++) tabs[i] = lv_tabview_add_tab(tv, names[i]);
    }
};

TEST_F(LvglObjects, ChildInATabPageLandsBelowTheBarInsideThePadding) {
    make_tabview();
    // Positions are relative to the page's content area. The third case nearly fills it: x ends at
    // 720 + 260 = 980 of 984, and the height is the full 510.
    struct Case {
        int32_t x, y, w, h;
    } cases[] = {{0, 0, 10, 10}, {10, 20, 300, 100}, {720, 0, 260, 510}, {385, 320, 250, 50}};
    std::vector<lv_obj_t *> objs;
    for (const Case &c : cases) {
        lv_obj_t *o = lv_obj_create(tabs[0]);
        lv_obj_set_pos(o, c.x, c.y);
        lv_obj_set_size(o, c.w, c.h);
        objs.push_back(o);
    }
    // LVGL computes coordinates lazily. Without a forced layout the reads below would return
    // values from before the positions and sizes were applied.
    lv_obj_update_layout(tv);
    for (size_t i = 0; i < objs.size(); i++) {
        lv_area_t a;
        lv_obj_get_coords(objs[i], &a);
        // The fourth case, at (385, 320), must land at (405, 390) on the screen, while
        // lv_obj_get_x and lv_obj_get_y still return 385 and 320.
        EXPECT_EQ(a.x1, 20 + cases[i].x) << i;
        EXPECT_EQ(a.y1, 50 + 20 + cases[i].y) << i;
        EXPECT_EQ(lv_area_get_width(&a), cases[i].w) << i;
        EXPECT_EQ(lv_area_get_height(&a), cases[i].h) << i;
        EXPECT_EQ(lv_obj_get_x(objs[i]), cases[i].x);
        EXPECT_EQ(lv_obj_get_y(objs[i]), cases[i].y);
    }
    // 1024 - 2 * 20 leaves 984 across; 600 - 50 - 2 * 20 leaves 510 down. The four tab buttons
    // share the bar equally, 1024 / 4 = 256 each.
    EXPECT_EQ(lv_obj_get_content_width(tabs[0]), 984);
    EXPECT_EQ(lv_obj_get_content_height(tabs[0]), 510);
    EXPECT_EQ(lv_obj_get_height(lv_tabview_get_tab_bar(tv)), 50);
    EXPECT_EQ(lv_obj_get_width(lv_obj_get_child(lv_tabview_get_tab_bar(tv), 0)), 256);
    // Pages that are not shown lie outside the content area.
    lv_area_t p1;
    lv_obj_get_coords(tabs[1], &p1);
    EXPECT_GE(p1.x1, 1024);
    EXPECT_EQ(lv_obj_get_parent(objs[0]), tabs[0]);
    // A negative index counts from the end, so -1 is the child created last.
    EXPECT_EQ(lv_obj_get_child(tabs[0], -1), objs.back());
    EXPECT_EQ(lv_obj_get_index(objs[2]), 2);
    EXPECT_EQ(lv_obj_get_child_count(tabs[0]), 4u);
    EXPECT_TRUE(asserts.empty());
}

TEST_F(LvglObjects, ContainerContentStartsInsideBorderAndPaddingAndCentresLabels) {
    make_tabview();
    lv_obj_t *box = lv_obj_create(tabs[0]);
    lv_obj_set_size(box, 300, 110);
    lv_obj_set_pos(box, 10, 300);
    lv_obj_t *led = lv_led_create(box);
    lv_obj_set_pos(led, 25, 35);
    lv_obj_t *btn = lv_button_create(tabs[0]);
    lv_obj_set_size(btn, 300, 100);
    lv_obj_t *label = lv_label_create(btn);
    lv_label_set_text(label, "Ping");
    lv_obj_center(label);
    lv_obj_update_layout(tv);
    lv_area_t a;
    lv_obj_get_coords(led, &a);
    EXPECT_EQ(a.x1, 20 + 10 + 2 + 20 + 25);  // page pad, box x, border, box pad, led x
    EXPECT_EQ(a.y1, 70 + 300 + 2 + 20 + 35);
    EXPECT_EQ(lv_area_get_width(&a), 26);  // dpi / 5
    lv_area_t b, l;
    lv_obj_get_coords(btn, &b);
    lv_obj_get_coords(label, &l);
    // The corner coordinates are inclusive, so a midpoint can fall on a half pixel, and centring
    // rounds to whole pixels. The 1 px tolerance absorbs both.
    EXPECT_NEAR((l.x1 + l.x2) / 2.0, (b.x1 + b.x2) / 2.0, 1.0);
    EXPECT_NEAR((l.y1 + l.y2) / 2.0, (b.y1 + b.y2) / 2.0, 1.0);
    EXPECT_EQ(lv_area_get_height(&l), 22);  // Montserrat 20 line height
}

TEST_F(LvglObjects, FlexColumnSpaceAroundPlacesItemsAndCentresTheTrack) {
    make_tabview();
    lv_obj_t *c = lv_obj_create(tabs[2]);
    lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(c, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND);
    lv_obj_set_size(c, 200, 200);
    lv_obj_t *items[3];
    const char *texts[3] = {"USB1", "VID: ------", "PID: ------"};
    for (int i = 0; i < 3; i++) {
        items[i] = lv_label_create(c);
        lv_label_set_text(items[i], texts[i]);
    }
    // With the animation off the page takes its final place at once, so no time has to pass before
    // coordinates are read.
    lv_tabview_set_active(tv, 2, LV_ANIM_OFF);
    lv_obj_update_layout(tv);
    lv_area_t content;
    lv_obj_get_content_coords(c, &content);
    ASSERT_EQ(lv_area_get_height(&content), 200 - 2 * 22);  // border 2 + pad 20 on each side
    // Three 22 px lines and two gaps of 11 leave 68 px; space-around gives each item 68/3 more.
    int32_t extra = (156 - 3 * 22 - 2 * 11) / 3;
    // Half of an item's extra space goes before it. Here extra is 68 / 3 = 22, so the lines start
    // 11, 66 and 121 px into the content, each 22 + 11 + 22 = 55 below the last. The integer
    // division leaves the odd pixels at the bottom.
    int32_t y = content.y1 + extra / 2;
    // The widest label sets the width of the track. That track is centred as a whole, so the three
    // labels share one left edge instead of being centred one by one.
    int32_t widest = 0;
    for (lv_obj_t *it : items) widest = LV_MAX(widest, lv_obj_get_width(it));
    for (lv_obj_t *it : items) {
        lv_area_t a;
        lv_obj_get_coords(it, &a);
        EXPECT_EQ(a.y1, y);
        EXPECT_EQ(a.x1, content.x1 + (lv_area_get_width(&content) - widest) / 2);  // track centred, items at its start
        y += 22 + 11 + extra;
    }
}

// What record_click saw at the latest click, plus a running count. A test passes its address as
// the callback's user data, so it must outlive the events that are still to be handled.
struct Seen {
    lv_obj_t *target = nullptr;
    lv_obj_t *current = nullptr;
    void *user = nullptr;
    int clicks = 0;
    // State of the target at the moment of the callback, which a check after the run could not
    // tell apart from a later toggle.
    bool checked_at_click = false;
};

void record_click(lv_event_t *e) {
    // Two tests register this callback for LV_EVENT_ALL, so it also receives presses, drawing and
    // other events. They are dropped before the record is touched, and clicks stays a count of
    // clicks alone.
    if (lv_event_get_code(e) != LV_EVENT_CLICKED) return;
    auto *s = static_cast<Seen *>(lv_event_get_user_data(e));
    // The target is the object that was clicked; the current target is the one whose callback is
    // running. They differ once an event has bubbled up.
    s->target = lv_event_get_target_obj(e);
    s->current = lv_event_get_current_target_obj(e);
    s->user = lv_event_get_user_data(e);
    s->checked_at_click = lv_obj_has_state(s->target, LV_STATE_CHECKED);
    s->clicks++;
}

TEST_F(LvglObjects, ClicksBubbleFromCheckBoxToContainerWithTargetsAndUserData) {
    make_tabview();
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *c = lv_obj_create(tabs[0]);
    lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_size(c, 140, 180);
    lv_obj_set_pos(c, 20, 160);
    Seen seen;
    // Only the container has the callback, so a click on a check box can be recorded only if it
    // bubbles.
    lv_obj_add_event_cb(c, record_click, LV_EVENT_CLICKED, &seen);
    lv_label_set_text(lv_label_create(c), "LED A.0");
    lv_obj_t *boxes[3];
    for (auto &b : boxes) {
        b = lv_checkbox_create(c);
        lv_checkbox_set_text(b, "On");
        lv_obj_add_flag(b, LV_OBJ_FLAG_EVENT_BUBBLE);
    }
    lv_obj_t *plain = lv_checkbox_create(tabs[0]);  // no bubbling: the container never hears of it
    lv_obj_set_pos(plain, 400, 400);
    // 40 ms is longer than one refresh period, so the layout is done before the tap point is taken
    // from the coordinates.
    run_for(40);
    lv_area_t a;
    lv_obj_get_coords(boxes[1], &a);
    ptr.tap(a.x1 + 5, (a.y1 + a.y2) / 2);
    run_for(100);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_EQ(seen.target, boxes[1]);
    EXPECT_EQ(seen.current, c);
    EXPECT_EQ(seen.user, &seen);
    EXPECT_TRUE(seen.checked_at_click);  // the check box toggled before the click went out
    EXPECT_FALSE(lv_obj_has_state(boxes[1], LV_STATE_PRESSED));
    // Again: it clears.
    ptr.tap(a.x1 + 5, (a.y1 + a.y2) / 2);
    run_for(100);
    EXPECT_EQ(seen.clicks, 2);
    EXPECT_FALSE(lv_obj_has_state(boxes[1], LV_STATE_CHECKED));
    // A click on the title label reaches the container itself (labels are not clickable).
    lv_obj_get_coords(lv_obj_get_child(c, 0), &a);
    ptr.tap(a.x1 + 3, a.y1 + 3);
    run_for(100);
    EXPECT_EQ(seen.clicks, 3);
    EXPECT_EQ(seen.target, c);
    lv_obj_get_coords(plain, &a);
    ptr.tap(a.x1 + 3, a.y1 + 3);
    run_for(100);
    // The container's count stays at 3 although the tap did land: the next check shows that the
    // box toggled.
    EXPECT_EQ(seen.clicks, 3);
    EXPECT_TRUE(lv_obj_has_state(plain, LV_STATE_CHECKED));
}

TEST_F(LvglObjects, ClickOnTabButtonSwitchesThePage) {
    make_tabview();
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *b = lv_button_create(tabs[3]);
    lv_obj_set_pos(b, 135, 100);
    lv_obj_set_size(b, 250, 100);
    Seen seen;
    lv_obj_add_event_cb(b, record_click, LV_EVENT_ALL, &seen);
    run_for(40);
    EXPECT_EQ(lv_tabview_get_tab_active(tv), 0u);
    lv_obj_t *bar = lv_tabview_get_tab_bar(tv);
    EXPECT_TRUE(lv_obj_has_state(lv_obj_get_child(bar, 0), LV_STATE_CHECKED));
    // The Ping page's button is not reachable while its page is hidden.
    ptr.tap(20 + 135 + 10, 70 + 100 + 10);
    run_for(100);
    EXPECT_EQ(seen.clicks, 0);
    // The fourth tab button spans x 768 to 1023, so this hits it at x 868, halfway down the 50 px
    // bar.
    ptr.tap(3 * 256 + 100, 25);
    run_for(100);
    EXPECT_EQ(lv_tabview_get_tab_active(tv), 3u);
    EXPECT_TRUE(lv_obj_has_state(lv_obj_get_child(bar, 3), LV_STATE_CHECKED));
    EXPECT_FALSE(lv_obj_has_state(lv_obj_get_child(bar, 0), LV_STATE_CHECKED));
    lv_area_t a;
    lv_obj_get_coords(tabs[3], &a);
    // The chosen page has moved to the left edge of the screen, directly below the bar.
    EXPECT_EQ(a.x1, 0);
    EXPECT_EQ(a.y1, 50);
    // The same point as the first tap, (165, 180). Only the page switch makes the button reachable
    // there.
    ptr.tap(20 + 135 + 10, 70 + 100 + 10);
    run_for(100);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_EQ(seen.target, b);
}

TEST_F(LvglObjects, PointsOffTheScreenPressNothing) {
    make_tabview();
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *b = lv_button_create(tabs[0]);
    lv_obj_set_size(b, 984, 510);  // the whole page
    Seen seen;
    lv_obj_add_event_cb(b, record_click, LV_EVENT_ALL, &seen);
    run_for(40);
    // The touch controller reports 12-bit coordinates; most of that range is off the panel.
    const lv_point_t far[] = {{4095, 4095}, {1024, 300}, {500, 600}, {-1, 10}};
    for (const lv_point_t &p : far) ptr.tap(p.x, p.y);
    run_for(400);
    EXPECT_EQ(seen.clicks, 0);
    EXPECT_EQ(lv_tabview_get_tab_active(tv), 0u);
    EXPECT_TRUE(asserts.empty());
    // A tap inside the button must still count. Otherwise the zero above could come from a pointer
    // or callback that never worked.
    ptr.tap(500, 300);
    run_for(100);
    EXPECT_EQ(seen.clicks, 1);
}

TEST_F(LvglObjects, PressIsReadAtTheInputPeriodOnly) {
    make_tabview();
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *b = lv_button_create(tabs[0]);
    lv_obj_set_size(b, 100, 100);
    run_for(40);
    // The centre of the button: the content origin (20, 70) plus half of 100 each way.
    ptr.queue.push_back({20 + 50, 70 + 50, true});
    // Less than one input period: nothing read yet.
    uint32_t next = lv_timer_handler();
    EXPECT_LE(next, static_cast<uint32_t>(LV_DEF_REFR_PERIOD));
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
    lv_tick_inc(next);
    lv_timer_handler();
    EXPECT_TRUE(lv_obj_has_state(b, LV_STATE_PRESSED));
    // The next empty read reports a release at the same point.
    lv_tick_inc(LV_DEF_REFR_PERIOD);
    lv_timer_handler();
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
}

// Entry i of both vectors belongs to read call i and holds the data as it was on entry, before the
// callback changed it.
struct ReadLog {
    std::vector<lv_point_t> preset;
    std::vector<lv_indev_state_t> preset_state;
    int calls = 0;
};
// Global because the read callback is a plain function and cannot capture a local; the test resets
// it before use.
ReadLog read_log;

// Reports a press at (300, 200) on the first call only, and records what the library preset.
void logging_read(lv_indev_t *, lv_indev_data_t *data) {
    // Recorded before the write below, which would otherwise hide what LVGL had filled in.
    read_log.preset.push_back(data->point);
    read_log.preset_state.push_back(data->state);
    if (read_log.calls++ == 0) {
        data->point = {300, 200};
        data->state = LV_INDEV_STATE_PRESSED;
    }
}

TEST_F(LvglObjects, ReadCallbackStartsFromReleasedAtTheLastPoint) {
    read_log = ReadLog{};
    lv_indev_t *in = lv_indev_create();
    lv_indev_set_type(in, LV_INDEV_TYPE_POINTER);
    lv_indev_set_read_cb(in, logging_read);
    run_for(3 * LV_DEF_REFR_PERIOD);
    // Fatal on failure, because the checks below index the vectors and would run past their ends
    // with too few calls.
    ASSERT_GE(read_log.calls, 3);
    EXPECT_EQ(read_log.preset[0].x, 0);
    EXPECT_EQ(read_log.preset_state[0], LV_INDEV_STATE_RELEASED);
    // From the second call on the callback writes nothing, yet the point is still (300, 200) and
    // the state is released again. The press does not carry over, so an untouched read counts as a
    // release.
    for (int i = 1; i < read_log.calls; i++) {
        EXPECT_EQ(read_log.preset[i].x, 300);
        EXPECT_EQ(read_log.preset[i].y, 200);
        EXPECT_EQ(read_log.preset_state[i], LV_INDEV_STATE_RELEASED);
    }
    EXPECT_EQ(lv_indev_get_state(in), LV_INDEV_STATE_RELEASED);
}

TEST_F(LvglObjects, DeletingAnObjectFreesItsTreeAndInvalidatesItsArea) {
    make_tabview();
    // Builds a container with five labels, deletes it, and returns the pool use measured while the
    // tree was still alive.
    auto make_and_delete = [&] {
        lv_obj_t *c = lv_obj_create(tabs[0]);
        for (int i = 0; i < 5; i++) lv_label_set_text(lv_label_create(c), "child");
        run_for(40);
        size_t with = lv_sim_pool_used();
        // Cleared just before the deletion, so a flush found afterwards comes from redrawing the
        // area the container left.
        flushes.clear();
        lv_obj_delete(c);
        run_for(40);
        EXPECT_FALSE(flushes.empty());
        EXPECT_FALSE(lv_obj_is_valid(c));
        return with;
    };
    size_t with = make_and_delete();
    // The baseline is taken after the first round, so memory that is allocated once and kept does
    // not count as a leak; growth in the second round does.
    size_t after = lv_sim_pool_used();
    // Deleting the six objects must give back more than 500 bytes.
    EXPECT_LT(after + 500, with);
    make_and_delete();
    EXPECT_EQ(lv_sim_pool_used(), after);  // nothing leaks from one round to the next
}

}  // namespace
}  // namespace lvtest
