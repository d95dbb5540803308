// Geometry: sizes and positions relative to the parent's content area (its area less border and
// padding), alignment, content sizes and the flex layout. The whole tree is laid out again before
// a refresh whenever something changed; objects that moved are invalidated at both places.
#include <climits>
#include <cstring>

#include "internal.h"

using namespace lvsim;

namespace lvsim {
namespace {

// Inner edges of an object in pixels. bw is the border on one side, so code that shrinks a size
// takes off 2 * bw, while code that looks for the content origin adds it once. An object 100 wide
// with pl = pr = 10 and bw = 2 keeps 100 - 20 - 4 = 76 for its content.
struct Box {
    int32_t pl, pr, pt, pb, bw;
};

Box box_of(const lv_obj_t *o) {
    Box b;
    b.pl = style_num(o, LV_PART_MAIN, LV_STYLE_PAD_LEFT);
    b.pr = style_num(o, LV_PART_MAIN, LV_STYLE_PAD_RIGHT);
    b.pt = style_num(o, LV_PART_MAIN, LV_STYLE_PAD_TOP);
    b.pb = style_num(o, LV_PART_MAIN, LV_STYLE_PAD_BOTTOM);
    b.bw = obj_border_width(o);
    return b;
}

// True for children that take a slot in a flex line. content_size and flex_place must both use
// this same test, or a container sized to its content would be measured for other items than it
// places.
bool in_layout(const lv_obj_t *c) {
    return !(c->flags & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING));
}

// INT32_MIN cannot be mistaken for a real size, because measure clamps every other width and
// height to 0 or more.
constexpr int32_t kContent = INT32_MIN;  // "size to content", still to be measured

// Turns a style value into pixels. The content marker is tested first and handed on as kContent
// for the caller to settle; a percentage is taken of base and cut to a whole pixel, so 50% of 225
// gives 112. Other values pass through, negative ones included.
int32_t resolve(int32_t v, int32_t base) {
    if (v == LV_SIZE_CONTENT) return kContent;
    if (LV_COORD_IS_PCT(v)) return base * LV_COORD_GET_PCT(v) / 100;
    return v;
}

bool is_flex(const lv_obj_t *o) { return style_num(o, LV_PART_MAIN, LV_STYLE_LAYOUT) == LV_LAYOUT_FLEX; }
// Looks at the column bit alone. It decides which of width and height is the main axis in both
// content_size and flex_place, so the two agree on the direction.
bool flex_column(const lv_obj_t *o) {
    return (style_num(o, LV_PART_MAIN, LV_STYLE_FLEX_FLOW) & _LV_FLEX_COLUMN) != 0;
}

// Declared ahead because measure and measure_children call each other down the tree.
void measure(lv_obj_t *obj, int32_t pw, int32_t ph);

void measure_children(lv_obj_t *obj, int32_t cw, int32_t ch) {
    for (uint32_t i = 0; i < obj->child_cnt; i++) measure(obj->children[i], cw, ch);
}

// Size of what the object holds: its own content (text, image) or the children's extent.
lv_point_t content_size(lv_obj_t *obj, int32_t max_cw) {
    // The nearest class in the chain that offers self_size answers alone; a derived class thereby
    // replaces its base's measurement. Without such a class the own content counts as 0 by 0.
    lv_point_t self = {0, 0};
    for (const lv_obj_class_t *c = obj->class_p; c != nullptr; c = c->base) {
        if (c->self_size != nullptr) {
            c->self_size(obj, max_cw, &self);
            break;
        }
    }
    int32_t cw = 0, ch = 0;
    if (is_flex(obj)) {
        // Sizes add up along the main axis and the largest one counts across it. The children's w
        // and h must already be measured, which measure ensures by visiting them first.
        bool col = flex_column(obj);
        int32_t gap = col ? style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_ROW) : style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN);
        int32_t n = 0;
        for (uint32_t i = 0; i < obj->child_cnt; i++) {
            lv_obj_t *c = obj->children[i];
            if (!in_layout(c)) continue;
            if (col) {
                ch += c->h;
                cw = LV_MAX(cw, c->w);
            } else {
                cw += c->w;
                ch = LV_MAX(ch, c->h);
            }
            n++;
        }
        // Gaps lie between items, so three items with a gap of 10 add 20, and one item or none
        // adds nothing.
        if (n > 1) (col ? ch : cw) += gap * (n - 1);
    } else {
        // Without flex the children may overlap, so the furthest reach counts instead of a sum.
        // Here only hidden children are left out; floating ones and those ignoring the layout
        // still widen the content.
        for (uint32_t i = 0; i < obj->child_cnt; i++) {
            lv_obj_t *c = obj->children[i];
            if (c->flags & LV_OBJ_FLAG_HIDDEN) continue;
            int32_t align = style_num(c, LV_PART_MAIN, LV_STYLE_ALIGN);
            int32_t x = style_num(c, LV_PART_MAIN, LV_STYLE_X);
            int32_t y = style_num(c, LV_PART_MAIN, LV_STYLE_Y);
            // A percentage position refers to the parent's size, which is what is being worked out
            // here, so it counts as 0 for now. align_place resolves it later against the final
            // size.
            if (LV_COORD_IS_SPEC(x)) x = 0;
            if (LV_COORD_IS_SPEC(y)) y = 0;
            // From the top left a child reaches to offset plus size: x 10 and width 40 need 50, x
            // -10 needs 30. With other alignments the offset counts by its magnitude, so width 40
            // at x -5 asks for 45.
            bool tl = align == LV_ALIGN_DEFAULT || align == LV_ALIGN_TOP_LEFT;
            cw = LV_MAX(cw, tl ? x + c->w : c->w + LV_ABS(x));
            ch = LV_MAX(ch, tl ? y + c->h : c->h + LV_ABS(y));
        }
    }
    return lv_point_t{LV_MAX(self.x, cw), LV_MAX(self.y, ch)};
}

// Sets w and h for obj and everything below it, working bottom up: children first, then obj if it
// depends on them. pw and ph are the space percentages refer to, normally the parent's content
// area. Positions are left to place, which needs finished sizes.
void measure(lv_obj_t *obj, int32_t pw, int32_t ph) {
    Box b = box_of(obj);
    int32_t w = resolve(style_num(obj, LV_PART_MAIN, LV_STYLE_WIDTH), pw);
    int32_t h = resolve(style_num(obj, LV_PART_MAIN, LV_STYLE_HEIGHT), ph);
    // Clamping skips the marker, as raising INT32_MIN to 0 would turn "size to content" into an
    // empty object.
    if (w != kContent) w = LV_MAX(w, 0);
    if (h != kContent) h = LV_MAX(h, 0);
    // With a size still open there is no content area yet, so the children's percentages refer to
    // the space handed down from above instead.
    int32_t cw = w != kContent ? w - b.pl - b.pr - 2 * b.bw : pw;
    int32_t ch = h != kContent ? h - b.pt - b.pb - 2 * b.bw : ph;
    measure_children(obj, cw, ch);
    if (w == kContent || h == kContent) {
        // A fixed width is passed on as the limit for the object's own content; when the width
        // itself follows the content there is no limit to give.
        lv_point_t cs = content_size(obj, w != kContent ? cw : LV_COORD_MAX);
        if (w == kContent) w = cs.x + b.pl + b.pr + 2 * b.bw;
        if (h == kContent) h = cs.y + b.pt + b.pb + 2 * b.bw;
    }
    obj->w = LV_MAX(w, 0);
    obj->h = LV_MAX(h, 0);
}

// Declared ahead because flex_place and align_place position a child through place, which in turn
// calls them for that child's own children.
void place(lv_obj_t *obj, int32_t x1, int32_t y1);

// Start offset and extra gap for one line of items (or one track) inside the free space.
void place_content(int32_t place_mode, int32_t max_size, int32_t content, int32_t n, int32_t *start, int32_t *gap_extra) {
    // Negative when the items need more than there is. Centring then starts before the area and
    // overflows on both sides: 100 pixels of items in 80 start at -10.
    int32_t free_space = max_size - content;
    *gap_extra = 0;
    // One item has no neighbour to be spaced from, so it is centred. This also keeps the division
    // by n - 1 below away from zero.
    if (n <= 1 && (place_mode == LV_FLEX_ALIGN_SPACE_AROUND || place_mode == LV_FLEX_ALIGN_SPACE_BETWEEN ||
                   place_mode == LV_FLEX_ALIGN_SPACE_EVENLY))
        place_mode = LV_FLEX_ALIGN_CENTER;
    switch (place_mode) {
        case LV_FLEX_ALIGN_CENTER: *start += free_space / 2; break;
        case LV_FLEX_ALIGN_END: *start += free_space; break;
        // With 90 pixels free and 3 items, space-between adds 45 to each gap, space-around adds 30
        // and starts at 15, space-evenly adds 22 and starts at 22. Pixels lost to whole division
        // stay at the end.
        case LV_FLEX_ALIGN_SPACE_BETWEEN: *gap_extra = free_space / (n - 1); break;
        case LV_FLEX_ALIGN_SPACE_AROUND:
            *gap_extra = free_space / n;
            *start += *gap_extra / 2;
            break;
        case LV_FLEX_ALIGN_SPACE_EVENLY:
            *gap_extra = free_space / (n + 1);
            *start += *gap_extra;
            break;
        default: break;
    }
}

// Lays the items in one line in child order: it shares out free space to growing items, finds the
// line's total length and thickness, then places each item. cx1 and cy1 are the content origin in
// screen coordinates, cw and ch its size. Children outside the layout are left to place.
void flex_place(lv_obj_t *obj, int32_t cx1, int32_t cy1, int32_t cw, int32_t ch) {
    bool col = flex_column(obj);
    int32_t gap = col ? style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_ROW) : style_num(obj, LV_PART_MAIN, LV_STYLE_PAD_COLUMN);
    int32_t main_max = col ? ch : cw;
    int32_t cross_max = col ? cw : ch;
    int32_t n = 0, fixed = 0, grow_total = 0;
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t *c = obj->children[i];
        if (!in_layout(c)) continue;
        n++;
        // A growing item's measured size is not counted, as its share of the free space replaces
        // it.
        int32_t g = style_num(c, LV_PART_MAIN, LV_STYLE_FLEX_GROW);
        if (g > 0) grow_total += g;
        else fixed += col ? c->h : c->w;
    }
    if (n == 0) return;
    // Items that grow share what the others leave free.
    if (grow_total > 0) {
        // When the fixed items already fill the line, growing ones get 0 rather than a negative
        // size.
        int32_t free_space = LV_MAX(main_max - fixed - gap * (n - 1), 0);
        int32_t given = 0, grow_seen = 0;
        for (uint32_t i = 0; i < obj->child_cnt; i++) {
            lv_obj_t *c = obj->children[i];
            if (!in_layout(c)) continue;
            int32_t g = style_num(c, LV_PART_MAIN, LV_STYLE_FLEX_GROW);
            if (g <= 0) continue;
            grow_seen += g;
            // Each share is the difference of two running totals, so rounding never loses a pixel.
            // With 100 free and three items of grow 1, the totals 33, 66 and 100 give 33, 33 and
            // 34.
            int32_t size = free_space * grow_seen / grow_total - given;
            given += size;
            if (col) c->h = size;
            else c->w = size;
            // The subtree was measured against the item's earlier size, so percentages and nested
            // content have to be worked out again for the new one.
            Box b = box_of(c);
            measure_children(c, c->w - b.pl - b.pr - 2 * b.bw, c->h - b.pt - b.pb - 2 * b.bw);
        }
    }
    int32_t total = 0, track = 0;
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t *c = obj->children[i];
        if (!in_layout(c)) continue;
        // Summed again after growing, so the free space passed to place_content already excludes
        // what the growing items took.
        total += col ? c->h : c->w;
        track = LV_MAX(track, col ? c->w : c->h);
    }
    total += gap * (n - 1);
    int32_t main_pos = 0, extra = 0;
    place_content(style_num(obj, LV_PART_MAIN, LV_STYLE_FLEX_MAIN_PLACE), main_max, total, n, &main_pos, &extra);
    int32_t track_pos = 0, unused = 0;
    // The whole line is positioned across the container as a single item, hence n = 1; the spacing
    // modes therefore act as centring, and the extra gap stays 0.
    place_content(style_num(obj, LV_PART_MAIN, LV_STYLE_FLEX_TRACK_PLACE), cross_max, track, 1, &track_pos, &unused);
    int32_t cross_place = style_num(obj, LV_PART_MAIN, LV_STYLE_FLEX_CROSS_PLACE);
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t *c = obj->children[i];
        if (!in_layout(c)) continue;
        int32_t csize = col ? c->w : c->h;
        int32_t cross = track_pos;
        if (cross_place == LV_FLEX_ALIGN_CENTER) cross += (track - csize) / 2;
        else if (cross_place == LV_FLEX_ALIGN_END) cross += track - csize;
        if (col) place(c, cx1 + cross, cy1 + main_pos);
        else place(c, cx1 + main_pos, cy1 + cross);
        main_pos += (col ? c->h : c->w) + gap + extra;
    }
}

// Places a child by its alignment plus its x and y offsets, where percentages refer to the
// parent's content area. Centred in a content width of 200, a child 50 wide with x = 10 starts at
// 75 + 10 = 85 from the content edge.
void align_place(lv_obj_t *c, int32_t cx1, int32_t cy1, int32_t cw, int32_t ch) {
    int32_t x = resolve(style_num(c, LV_PART_MAIN, LV_STYLE_X), cw);
    int32_t y = resolve(style_num(c, LV_PART_MAIN, LV_STYLE_Y), ch);
    if (x == kContent) x = 0;
    if (y == kContent) y = 0;
    int32_t ax = 0, ay = 0;
    switch (style_num(c, LV_PART_MAIN, LV_STYLE_ALIGN)) {
        case LV_ALIGN_TOP_MID: ax = (cw - c->w) / 2; break;
        case LV_ALIGN_TOP_RIGHT: ax = cw - c->w; break;
        case LV_ALIGN_BOTTOM_LEFT: ay = ch - c->h; break;
        case LV_ALIGN_BOTTOM_MID:
            ax = (cw - c->w) / 2;
            ay = ch - c->h;
            break;
        case LV_ALIGN_BOTTOM_RIGHT:
            ax = cw - c->w;
            ay = ch - c->h;
            break;
        case LV_ALIGN_LEFT_MID: ay = (ch - c->h) / 2; break;
        case LV_ALIGN_RIGHT_MID:
            ax = cw - c->w;
            ay = (ch - c->h) / 2;
            break;
        case LV_ALIGN_CENTER:
            ax = (cw - c->w) / 2;
            ay = (ch - c->h) / 2;
            break;
        // Default and top left need no shift.
        default: break;
    }
    place(c, cx1 + ax + x, cy1 + ay + y);
}

// Fixes the object's screen area and then its children's, top down, since their origin depends on
// it. It relies on w and h from measure.
void place(lv_obj_t *obj, int32_t x1, int32_t y1) {
    lv_area_t old = obj->coords;
    // Areas include their last pixel, hence the - 1: width 50 at x1 = 100 ends at x2 = 149.
    lv_area_t now = {x1, y1, x1 + obj->w - 1, y1 + obj->h - 1};
    bool moved = !obj->placed || std::memcmp(&old, &now, sizeof now) != 0;
    // The old area must be invalidated before coords is overwritten, or the image left there would
    // not be redrawn. An object not placed before has no old area.
    if (moved && obj->placed) lv_obj_invalidate(obj);
    obj->coords = now;
    bool first = !obj->placed;
    obj->placed = true;
    if (moved || first) lv_obj_invalidate(obj);

    Box b = box_of(obj);
    int32_t cx1 = x1 + b.pl + b.bw, cy1 = y1 + b.pt + b.bw;
    int32_t cw = obj->w - b.pl - b.pr - 2 * b.bw, ch = obj->h - b.pt - b.pb - 2 * b.bw;
    int32_t layout = style_num(obj, LV_PART_MAIN, LV_STYLE_LAYOUT);
    if (layout == LV_LAYOUT_FLEX) {
        flex_place(obj, cx1, cy1, cw, ch);
        // Hidden, floating and layout-ignoring children take no slot but still get coordinates, by
        // alignment within the same content area.
        for (uint32_t i = 0; i < obj->child_cnt; i++)
            if (!in_layout(obj->children[i])) align_place(obj->children[i], cx1, cy1, cw, ch);
    } else if (layout == LAYOUT_TABVIEW_PAGES) {
        // Pages side by side; the shown one sits in the content area, the others outside it.
        for (uint32_t i = 0; i < obj->child_cnt; i++) {
            // With layout_arg = 1 and cw = 320, page 0 starts at -320, page 1 at 0 and page 2 at
            // 320.
            int32_t shift = (static_cast<int32_t>(i) - obj->layout_arg) * cw;
            place(obj->children[i], cx1 + shift, cy1);
        }
    } else {
        for (uint32_t i = 0; i < obj->child_cnt; i++) align_place(obj->children[i], cx1, cy1, cw, ch);
    }
    // The hook runs once the children have their places, so it can read their coordinates. The
    // nearest class that has one is the only one called.
    for (const lv_obj_class_t *c = obj->class_p; c != nullptr; c = c->base) {
        if (c->after_layout != nullptr) {
            c->after_layout(obj);
            break;
        }
    }
}

}  // namespace

// The root fills its display whatever its own size styles say, and without a display it keeps the
// size it has. It therefore skips measure for itself and starts with its children; sizes must be
// complete before place runs.
void layout_obj_tree(lv_obj_t *root) {
    lv_display_t *d = root->disp;
    int32_t w = d ? d->hor_res : root->w, h = d ? d->ver_res : root->h;
    root->w = w;
    root->h = h;
    Box b = box_of(root);
    measure_children(root, w - b.pl - b.pr - 2 * b.bw, h - b.pt - b.pb - 2 * b.bw);
    place(root, 0, 0);
}

void layout_update_all() {
    // The flag is cleared before the pass, so a change made during it, for example by an
    // after_layout hook, sets it again and brings another pass. Four passes bound the loop when
    // changes keep causing each other; a flag still set then waits for the next call.
    for (int guard = 0; ctx.layout_dirty && guard < 4; guard++) {
        ctx.layout_dirty = false;
        for (lv_display_t *d = ctx.displays; d != nullptr; d = d->next)
            if (d->screen != nullptr) layout_obj_tree(d->screen);
    }
}

}  // namespace lvsim

// Selector 0 is the main part in its default state. The setters below store styles through here
// and leave coords alone; new coordinates come with the next layout pass.
static void set_local_num(lv_obj_t *obj, lv_style_prop_t prop, int32_t v) {
    lv_style_value_t sv;
    sv.num = v;
    lv_obj_set_local_style_prop(obj, prop, sv, 0);
}

extern "C" {

void lv_obj_set_pos(lv_obj_t *obj, int32_t x, int32_t y) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_X, x);
    set_local_num(obj, LV_STYLE_Y, y);
}
void lv_obj_set_x(lv_obj_t *obj, int32_t x) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_X, x);
}
void lv_obj_set_y(lv_obj_t *obj, int32_t y) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_Y, y);
}
void lv_obj_set_size(lv_obj_t *obj, int32_t w, int32_t h) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_WIDTH, w);
    set_local_num(obj, LV_STYLE_HEIGHT, h);
}
void lv_obj_set_width(lv_obj_t *obj, int32_t w) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_WIDTH, w);
}
void lv_obj_set_height(lv_obj_t *obj, int32_t h) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_HEIGHT, h);
}
void lv_obj_set_align(lv_obj_t *obj, lv_align_t align) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_ALIGN, align);
}
// The same as setting alignment and position separately. The offsets are measured from the aligned
// spot, so they replace an earlier x and y.
void lv_obj_align(lv_obj_t *obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_ALIGN, align);
    set_local_num(obj, LV_STYLE_X, x_ofs);
    set_local_num(obj, LV_STYLE_Y, y_ofs);
}
void lv_obj_center(lv_obj_t *obj) { lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0); }

// Call this after changing sizes or positions and before reading them back, as the getters return
// what the last pass stored. The object does not narrow the work: all displays' screens are laid
// out if anything is marked as changed.
void lv_obj_update_layout(const lv_obj_t *obj) {
    (void)obj;
    layout_update_all();
}

void lv_obj_get_coords(const lv_obj_t *obj, lv_area_t *coords) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(coords, );
    *coords = obj->coords;
}

// Shrinks the object's area by border and padding on each side. Both ends are inclusive before and
// after, so no extra pixel is added or taken.
void lv_obj_get_content_coords(const lv_obj_t *obj, lv_area_t *area) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(area, );
    Box b = box_of(obj);
    *area = obj->coords;
    area->x1 += b.pl + b.bw;
    area->x2 -= b.pr + b.bw;
    area->y1 += b.pt + b.bw;
    area->y2 -= b.pb + b.bw;
}

// Gives the distance from the parent's content edge as laid out, not the x style: a child centred
// by alignment with x = 0 reports its real offset. A root has no parent and reports its screen
// position.
int32_t lv_obj_get_x(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    if (obj->parent == nullptr) return obj->coords.x1;
    lv_area_t pc;
    lv_obj_get_content_coords(obj->parent, &pc);
    return obj->coords.x1 - pc.x1;
}
int32_t lv_obj_get_y(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    if (obj->parent == nullptr) return obj->coords.y1;
    lv_area_t pc;
    lv_obj_get_content_coords(obj->parent, &pc);
    return obj->coords.y1 - pc.y1;
}
int32_t lv_obj_get_width(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return lv_area_get_width(&obj->coords);
}
int32_t lv_obj_get_height(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return lv_area_get_height(&obj->coords);
}
// Measured from the laid out area less border and padding, so it follows the last layout pass as
// well.
int32_t lv_obj_get_content_width(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    return lv_area_get_width(&a);
}
int32_t lv_obj_get_content_height(const lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    return lv_area_get_height(&a);
}

void lv_obj_set_layout(lv_obj_t *obj, uint32_t layout) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_LAYOUT, static_cast<int32_t>(layout));
}
// Choosing a flow also switches the object to the flex layout, so no separate lv_obj_set_layout
// call is needed.
void lv_obj_set_flex_flow(lv_obj_t *obj, lv_flex_flow_t flow) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_FLEX_FLOW, flow);
    set_local_num(obj, LV_STYLE_LAYOUT, LV_LAYOUT_FLEX);
}
// main_place spreads the items along the line, cross_place aligns each within the line's
// thickness, and track_cross_place moves the whole line across the container. This does not turn
// flex on by itself.
void lv_obj_set_flex_align(lv_obj_t *obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_FLEX_MAIN_PLACE, main_place);
    set_local_num(obj, LV_STYLE_FLEX_CROSS_PLACE, cross_place);
    set_local_num(obj, LV_STYLE_FLEX_TRACK_PLACE, track_cross_place);
}
// The value is a weight against the other growing items: with 1 and 3 in 200 free pixels they get
// 50 and 150. At 0 the item keeps its measured size.
void lv_obj_set_flex_grow(lv_obj_t *obj, uint8_t grow) {
    LVSIM_CHECK_OBJ(obj, );
    set_local_num(obj, LV_STYLE_FLEX_GROW, grow);
}

}  // extern "C"
