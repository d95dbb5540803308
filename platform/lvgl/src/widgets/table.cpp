// Table: cells of text in rows and columns. Each cell keeps a control byte (merge, crop and four
// custom bits for the application) in front of its text. Cells are drawn one by one as rectangle
// and label draw tasks that carry the row (id1) and column (id2), so the application can restyle
// single cells from its draw-task callback.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../internal.h"

using namespace lvsim;

namespace {

// Stores the cells as separately allocated strings in one row-major array, where NULL stands for a
// cell that was never given a text or control bit. Writing to a cell first goes through ensure and
// resize, which grow the table to reach it, and then through changed, which asks for a redraw and
// a new layout. Column widths are set by the application, while row heights are derived from them
// and the texts by calc_rows. draw_main uses the stored heights as they are, so calc_rows must
// have run since the last change.
struct TableObj : _lv_obj_t {
    uint32_t col_cnt;
    uint32_t row_cnt;
    int32_t *col_w;
    int32_t *row_h;
    char **cells;  // row-major; each: control byte, then the text
};

TableObj *tab(lv_obj_t *o) { return static_cast<TableObj *>(o); }

void changed(lv_obj_t *obj) {
    lv_obj_invalidate(obj);
    obj_mark_layout_dirty(obj);
}

// Builds the new arrays completely before touching the old ones, so a failed allocation returns
// false with the table as it was. Cells inside both sizes keep their strings, and those outside
// the new size are freed. New row heights are 0 until calc_rows fills them.
bool resize(TableObj *t, uint32_t rows, uint32_t cols) {
    if (rows == t->row_cnt && cols == t->col_cnt) return true;
    size_t n = static_cast<size_t>(rows) * cols;
    // At least one element is requested even for a table without rows or columns, so that NULL
    // means a failed allocation and nothing else.
    auto **cells = static_cast<char **>(lv_malloc_zeroed(sizeof(char *) * (n ? n : 1)));
    if (cells == nullptr) return false;
    auto *col_w = static_cast<int32_t *>(lv_malloc_zeroed(sizeof(int32_t) * (cols ? cols : 1)));
    auto *row_h = static_cast<int32_t *>(lv_malloc_zeroed(sizeof(int32_t) * (rows ? rows : 1)));
    if (col_w == nullptr || row_h == nullptr) {
        lv_free(cells);
        lv_free(col_w);
        lv_free(row_h);
        return false;
    }
    for (uint32_t r = 0; r < t->row_cnt; r++) {
        for (uint32_t c = 0; c < t->col_cnt; c++) {
            char *cell = t->cells[r * t->col_cnt + c];
            // The pointer moves, not the text, and its index changes with the column count: going
            // from 2 to 3 columns, cell (1, 0) moves from index 2 to index 3.
            if (r < rows && c < cols) cells[r * cols + c] = cell;
            else lv_free(cell);
        }
    }
    for (uint32_t c = 0; c < cols; c++) col_w[c] = c < t->col_cnt ? t->col_w[c] : LV_DPI_DEF;
    lv_free(t->cells);
    lv_free(t->col_w);
    lv_free(t->row_h);
    t->cells = cells;
    t->col_w = col_w;
    t->row_h = row_h;
    t->row_cnt = rows;
    t->col_cnt = cols;
    return true;
}

// Grows the table just enough to contain the cell and never shrinks it: with 2 rows and 2 columns,
// asking for (4, 0) gives 5 rows and 2 columns. Pointers into cells, col_w or row_h taken before
// this call may be stale after it.
bool ensure(TableObj *t, uint32_t row, uint32_t col) {
    return resize(t, LV_MAX(t->row_cnt, row + 1), LV_MAX(t->col_cnt, col + 1));
}

void ctor(lv_obj_t *obj) {
    auto *t = tab(obj);
    // resize reads the old counts and walks the old cells, so both counts must be 0 at this point.
    resize(t, 1, 1);
}

void dtor(lv_obj_t *obj) {
    auto *t = tab(obj);
    for (uint32_t i = 0; i < t->row_cnt * t->col_cnt; i++) lv_free(t->cells[i]);
    lv_free(t->cells);
    lv_free(t->col_w);
    lv_free(t->row_h);
    t->cells = nullptr;
}

// Skips the control byte, and gives an empty string for a NULL cell so that callers can measure
// and draw it like any other.
const char *cell_text(const TableObj *t, uint32_t r, uint32_t c) {
    const char *cell = t->cells[r * t->col_cnt + c];
    return cell ? cell + 1 : "";
}

// A row is as tall as its tallest cell text (wrapped to the column) plus the cell padding.
void calc_rows(lv_obj_t *obj) {
    auto *t = tab(obj);
    const lv_font_t *font = style_font(obj, LV_PART_ITEMS);
    int32_t pl = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_LEFT), pr = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_RIGHT);
    int32_t pt = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_TOP), pb = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_BOTTOM);
    int32_t ls = style_num(obj, LV_PART_ITEMS, LV_STYLE_TEXT_LETTER_SPACE);
    int32_t lns = style_num(obj, LV_PART_ITEMS, LV_STYLE_TEXT_LINE_SPACE);
    for (uint32_t r = 0; r < t->row_cnt; r++) {
        // Starting from one line keeps a row of empty cells readable. With a 16 pixel line, a
        // tallest text of 48 and padding of 10 above and below, the row becomes 68 high.
        int32_t h = lv_font_get_line_height(font);
        for (uint32_t c = 0; c < t->col_cnt; c++) {
            lv_point_t sz;
            // Padding wider than the column would leave a zero or negative wrapping width, so at
            // least 1 pixel is passed on.
            int32_t w = LV_MAX(t->col_w[c] - pl - pr, 1);
            lv_text_get_size(&sz, cell_text(t, r, c), font, ls, lns, w, LV_TEXT_FLAG_NONE);
            h = LV_MAX(h, sz.y);
        }
        t->row_h[r] = h + pt + pb;
    }
}

void self_size(lv_obj_t *obj, int32_t, lv_point_t *size) {
    auto *t = tab(obj);
    // The heights have to be fresh before they are summed, since a text, a column width or a style
    // may have changed since the last layout.
    calc_rows(obj);
    size->x = 0;
    size->y = 0;
    for (uint32_t c = 0; c < t->col_cnt; c++) size->x += t->col_w[c];
    for (uint32_t r = 0; r < t->row_cnt; r++) size->y += t->row_h[r];
}

void draw_main(lv_obj_t *obj, lv_layer_t *layer) {
    obj_default_draw_main(obj, layer);
    auto *t = tab(obj);
    lv_area_t content;
    lv_obj_get_content_coords(obj, &content);
    lv_area_t clip_saved = layer->_clip_area;
    lv_area_t clip;
    // Returns before the layer is modified, so there is nothing to restore. From here on cells are
    // also limited to the table's own rectangle, and the saved clip has to be put back at the end
    // for whatever is drawn next.
    if (!_lv_area_intersect(&clip, &clip_saved, &obj->coords)) return;
    layer->_clip_area = clip;
    int32_t pl = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_LEFT), pr = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_RIGHT);
    int32_t pt = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_TOP), pb = style_num(obj, LV_PART_ITEMS, LV_STYLE_PAD_BOTTOM);
    int32_t y = content.y1;
    // Stops at the first row below the clip. Rows above it are skipped but still add their height
    // to y, which keeps the later rows in place.
    for (uint32_t r = 0; r < t->row_cnt && y <= clip.y2; r++) {
        int32_t rh = t->row_h[r];
        if (y + rh - 1 >= clip.y1) {
            int32_t x = content.x1;
            for (uint32_t c = 0; c < t->col_cnt; c++) {
                int32_t cw = t->col_w[c];
                const char *cell = t->cells[r * t->col_cnt + c];
                // Merged cells take the width of the ones to their right.
                uint32_t c2 = c;
                // The bit is tested again on each cell taken in, so merges chain. With widths 100,
                // 50 and 80 and the bit set on columns 0 and 1, one cell 230 wide is drawn. A NULL
                // cell ends the chain, as it has no control byte, and so does the last column.
                while (cell != nullptr && (cell[0] & LV_TABLE_CELL_CTRL_MERGE_RIGHT) && c2 + 1 < t->col_cnt) {
                    c2++;
                    cw += t->col_w[c2];
                    cell = t->cells[r * t->col_cnt + c2];
                }
                lv_area_t ca = {x, y, x + cw - 1, y + rh - 1};
                lv_draw_rect_dsc_t rd;
                obj_init_rect_dsc(obj, LV_PART_ITEMS, &rd);
                rd.base.id1 = r;
                rd.base.id2 = c;
                lv_draw_rect(layer, &rd, &ca);
                lv_draw_label_dsc_t ld;
                obj_init_label_dsc(obj, LV_PART_ITEMS, &ld);
                ld.base.id1 = r;
                ld.base.id2 = c;
                // The text and ids come from the leftmost cell of a merge; the texts of the cells
                // it covers stay stored but are not drawn.
                ld.text = cell_text(t, r, c);
                lv_area_t ta = {ca.x1 + pl, ca.y1 + pt, ca.x2 - pr, ca.y2 - pb};
                lv_area_t tclip;
                // Text that is too long must not run into neighbouring cells, so the label alone
                // gets a clip narrowed to its cell. The table's clip returns straight afterwards
                // for the next rectangle.
                if (_lv_area_intersect(&tclip, &clip, &ca)) {
                    layer->_clip_area = tclip;
                    lv_draw_label(layer, &ld, &ta);
                    layer->_clip_area = clip;
                }
                x += cw;
                // Continues after the last column taken in, otherwise the covered cells would be
                // drawn again.
                c = c2;
            }
        }
        y += rh;
    }
    layer->_clip_area = clip_saved;
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_table_class = {
    &lv_obj_class, "lv_table", sizeof(TableObj), LV_SIZE_CONTENT, LV_SIZE_CONTENT, ctor, dtor, nullptr,
    draw_main, obj_default_draw_post, self_size, nullptr, calc_rows, obj_covers,
};

lv_obj_t *lv_table_create(lv_obj_t *parent) { return obj_create(&lv_table_class, parent); }

void lv_table_set_cell_value(lv_obj_t *obj, uint32_t row, uint32_t col, const char *txt) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(txt, );
    auto *t = tab(obj);
    if (!ensure(t, row, col)) return;
    // This reference points into the array, so it can only be taken after ensure, which may
    // replace that array.
    char *&cell = t->cells[row * t->col_cnt + col];
    size_t n = std::strlen(txt);
    // Room for the control byte, the text and its terminator: "abc" takes 5 bytes. The old cell is
    // freed only after the copy, so txt may be the text the cell holds now.
    auto *nc = static_cast<char *>(lv_malloc(n + 2));
    if (nc == nullptr) return;
    nc[0] = cell ? cell[0] : 0;  // the control bits stay
    std::memcpy(nc + 1, txt, n + 1);
    lv_free(cell);
    cell = nc;
    changed(obj);
}

void lv_table_set_cell_value_fmt(lv_obj_t *obj, uint32_t row, uint32_t col, const char *fmt, ...) {
    LVSIM_CHECK_OBJ(obj, );
    LVSIM_CHECK_OBJ(fmt, );
    char small[128];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    // Up to 127 characters fit with the terminator and need no heap. Longer results are formatted
    // a second time from ap2, because the first pass used up ap. Either buffer can be temporary,
    // as lv_table_set_cell_value makes its own copy.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(ap2);
        lv_table_set_cell_value(obj, row, col, small);
        return;
    }
    auto *buf = static_cast<char *>(lv_malloc(static_cast<size_t>(n) + 1));
    if (buf != nullptr) {
        std::vsnprintf(buf, static_cast<size_t>(n) + 1, fmt, ap2);
        lv_table_set_cell_value(obj, row, col, buf);
        lv_free(buf);
    }
    va_end(ap2);
}

void lv_table_set_row_count(lv_obj_t *obj, uint32_t row_cnt) {
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tab(obj);
    // Lowering the count frees the cells of the removed rows, so raising it again brings back
    // empty ones.
    if (resize(t, row_cnt, t->col_cnt)) changed(obj);
}

void lv_table_set_column_count(lv_obj_t *obj, uint32_t col_cnt) {
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tab(obj);
    if (resize(t, t->row_cnt, col_cnt)) changed(obj);
}

void lv_table_set_column_width(lv_obj_t *obj, uint32_t col_idx, int32_t w) {
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tab(obj);
    // Row 0 is requested along with the column, so a table without rows gains one here.
    if (!ensure(t, 0, col_idx)) return;
    t->col_w[col_idx] = w;
    changed(obj);
}

void lv_table_add_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl) {
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tab(obj);
    if (!ensure(t, row, col)) return;
    char *&cell = t->cells[row * t->col_cnt + col];
    // Control bits need a byte to live in, so an empty cell gets a control byte and an empty text.
    if (cell == nullptr) {
        cell = static_cast<char *>(lv_malloc(2));
        if (cell == nullptr) return;
        cell[0] = 0;
        cell[1] = '\0';
    }
    cell[0] = static_cast<char>(static_cast<uint8_t>(cell[0]) | ctrl);
    changed(obj);
}

void lv_table_clear_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl) {
    LVSIM_CHECK_OBJ(obj, );
    auto *t = tab(obj);
    // Unlike adding a bit, clearing or querying one does not grow the table: a cell outside it has
    // no bits set.
    if (row >= t->row_cnt || col >= t->col_cnt) return;
    char *cell = t->cells[row * t->col_cnt + col];
    if (cell == nullptr) return;
    cell[0] = static_cast<char>(static_cast<uint8_t>(cell[0]) & ~ctrl);
    changed(obj);
}

bool lv_table_has_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl) {
    LVSIM_CHECK_OBJ(obj, false);
    auto *t = tab(obj);
    if (row >= t->row_cnt || col >= t->col_cnt) return false;
    const char *cell = t->cells[row * t->col_cnt + col];
    // All bits in ctrl must be set: asking for 3 on a cell that holds 1 gives false.
    return cell != nullptr && (static_cast<uint8_t>(cell[0]) & ctrl) == ctrl;
}

const char *lv_table_get_cell_value(lv_obj_t *obj, uint32_t row, uint32_t col) {
    LVSIM_CHECK_OBJ(obj, "");
    auto *t = tab(obj);
    if (row >= t->row_cnt || col >= t->col_cnt) return "";
    // The result points into the cell's own storage and is valid until that cell is replaced or
    // removed.
    return cell_text(t, row, col);
}

uint32_t lv_table_get_row_count(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return tab(obj)->row_cnt;
}
uint32_t lv_table_get_column_count(lv_obj_t *obj) {
    LVSIM_CHECK_OBJ(obj, 0);
    return tab(obj)->col_cnt;
}
int32_t lv_table_get_column_width(lv_obj_t *obj, uint32_t col) {
    LVSIM_CHECK_OBJ(obj, 0);
    auto *t = tab(obj);
    return col < t->col_cnt ? t->col_w[col] : 0;
}
int32_t lv_table_get_row_height(lv_obj_t *obj, uint32_t row) {
    LVSIM_CHECK_OBJ(obj, 0);
    auto *t = tab(obj);
    if (row >= t->row_cnt) return 0;
    // Recalculated here so that a caller gets the right height even before the next layout has
    // run.
    calc_rows(obj);
    return t->row_h[row];
}

}  // extern "C"
