// The table: row heights from font and padding, cell texts and control bits, and the draw-task
// event through which the application recolours a cell's text.
#include "lvgl_fixture.h"

namespace lvtest {
namespace {

class LvglTable : public LvglTest {
protected:
    lv_style_t mono{};
    lv_obj_t *table = nullptr;
    void make() {
        lv_theme_default_init(nullptr, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                              &lv_font_montserrat_20);
        lv_style_init(&mono);
        lv_style_set_text_font(&mono, &lv_font_unscii_8);
        table = lv_table_create(lv_screen_active());
        lv_obj_add_style(table, &mono, LV_PART_ITEMS);
        lv_table_set_column_count(table, 1);
        lv_table_set_row_count(table, 11);
        lv_table_set_column_width(table, 0, 250);
        lv_obj_set_size(table, 260, 510);
        lv_obj_set_pos(table, 720, 0);
        lv_obj_set_style_pad_ver(table, 17, LV_PART_ITEMS);
    }
    // Colour of the darkest text pixel in row `row` of the table (background is white).
    uint16_t text_colour_in_row(uint32_t row) {
        lv_area_t a;
        lv_obj_get_coords(table, &a);
        int32_t y0 = a.y1 + 2;
        for (uint32_t r = 0; r < row; r++) y0 += lv_table_get_row_height(table, r);
        int32_t y1 = y0 + lv_table_get_row_height(table, row) - 1;
        uint16_t best = 0xFFFF;
        int best_sum = 3 * 255;
        for (int32_t y = y0 + 3; y < y1 - 3; y++)
            for (int32_t x = a.x1 + 20; x < a.x1 + 240; x++) {
                uint16_t p = pixel(x, y);
                int sum = ((p >> 11) << 3) + (((p >> 5) & 0x3F) << 2) + ((p & 0x1F) << 3);
                if (sum < best_sum) {
                    best_sum = sum;
                    best = p;
                }
            }
        return best;
    }
};

TEST_F(LvglTable, RowHeightIsTextLinePlusVerticalPadding) {
    make();
    lv_table_set_cell_value(table, 0, 0, "BUTTON......IN PROGRESS");
    EXPECT_EQ(lv_table_get_row_height(table, 0), 8 + 17 + 17);
    EXPECT_EQ(lv_table_get_row_height(table, 10), 8 + 17 + 17);  // empty cells: still one line
    // A text wider than the column wraps to a second line.
    lv_table_set_cell_value(table, 1, 0, "a very long text that cannot fit into two hundred and ten pixels");
    EXPECT_GT(lv_table_get_row_height(table, 1), 2 * 8 + 34 - 1);
    // Montserrat cells (no monospace style) use its 22 px line and the default padding 20.
    lv_obj_t *t2 = lv_table_create(lv_screen_active());
    lv_table_set_cell_value(t2, 0, 0, "x");
    EXPECT_EQ(lv_table_get_row_height(t2, 0), 22 + 40);
    EXPECT_EQ(lv_font_unscii_8.line_height, 8);
    EXPECT_EQ(lv_font_montserrat_20.line_height, 22);
}

TEST_F(LvglTable, CellTextsFormatsAndControlBits) {
    make();
    lv_table_set_cell_value_fmt(table, 2, 0, "%s%s", "SDRAM.......", "OK");
    EXPECT_STREQ(lv_table_get_cell_value(table, 2, 0), "SDRAM.......OK");
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_1));
    lv_table_add_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_3);
    lv_table_add_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_1);
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_1));
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_3));
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_2));
    // The bits survive a new text; a new text keeps the bits.
    lv_table_set_cell_value(table, 2, 0, "changed");
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 2, 0, LV_TABLE_CELL_CTRL_CUSTOM_1));
    EXPECT_EQ(LV_TABLE_CELL_CTRL_CUSTOM_1, 0x10);
    EXPECT_EQ(LV_TABLE_CELL_CTRL_CUSTOM_2, 0x20);
    EXPECT_EQ(LV_TABLE_CELL_CTRL_CUSTOM_3, 0x40);
    // Out of range: no bits, empty text, and the table grows when written to.
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 40, 0, LV_TABLE_CELL_CTRL_CUSTOM_1));
    EXPECT_STREQ(lv_table_get_cell_value(table, 40, 0), "");
    lv_table_set_cell_value(table, 11, 0, "row 12");
    EXPECT_EQ(lv_table_get_row_count(table), 12u);
    EXPECT_STREQ(lv_table_get_cell_value(table, 2, 0), "changed");
}

struct TaskLog {
    int label_tasks = 0;
    int items_tasks = 0;
    uint32_t max_row = 0;
};
TaskLog task_log;

void recolour_cb(lv_event_t *e) {
    lv_obj_t *obj = lv_event_get_target_obj(e);
    lv_draw_task_t *task = lv_event_get_draw_task(e);
    ASSERT_NE(task, nullptr);
    auto *base = static_cast<lv_draw_dsc_base_t *>(lv_draw_task_get_draw_dsc(task));
    EXPECT_EQ(base->obj, obj);
    if (base->part != LV_PART_ITEMS) return;
    task_log.items_tasks++;
    task_log.max_row = LV_MAX(task_log.max_row, base->id1);
    lv_draw_label_dsc_t *label = lv_draw_task_get_label_dsc(task);
    if (label == nullptr) return;
    EXPECT_EQ(task->type, LV_DRAW_TASK_TYPE_LABEL);
    task_log.label_tasks++;
    if (lv_table_has_cell_ctrl(obj, base->id1, base->id2, LV_TABLE_CELL_CTRL_CUSTOM_1))
        label->color = lv_palette_main(LV_PALETTE_GREEN);
    else if (lv_table_has_cell_ctrl(obj, base->id1, base->id2, LV_TABLE_CELL_CTRL_CUSTOM_2))
        label->color = lv_palette_main(LV_PALETTE_RED);
}

TEST_F(LvglTable, DrawTaskEventRecoloursTheTextOfMarkedCells) {
    make();
    const char *rows[3] = {"SDRAM.......OK", "CAN.........FAILED", "BT..........N/A"};
    lv_table_cell_ctrl_t marks[3] = {LV_TABLE_CELL_CTRL_CUSTOM_1, LV_TABLE_CELL_CTRL_CUSTOM_2,
                                      LV_TABLE_CELL_CTRL_CUSTOM_3};
    for (uint32_t r = 0; r < 3; r++) {
        lv_table_set_cell_value(table, r, 0, rows[r]);
        lv_table_add_cell_ctrl(table, r, 0, marks[r]);
    }
    lv_table_set_cell_value(table, 3, 0, "GPIO........IN PROGRESS");
    lv_table_add_cell_ctrl(table, 3, 0, LV_TABLE_CELL_CTRL_CUSTOM_3);
    lv_table_add_cell_ctrl(table, 3, 0, LV_TABLE_CELL_CTRL_CUSTOM_1);  // marks add up: green wins
    lv_obj_add_event_cb(table, recolour_cb, LV_EVENT_DRAW_TASK_ADDED, nullptr);
    lv_obj_add_flag(table, LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS);
    task_log = TaskLog{};
    refresh();
    EXPECT_EQ(text_colour_in_row(0), rgb565(0x4CAF50));
    EXPECT_EQ(text_colour_in_row(1), rgb565(0xF44336));
    EXPECT_EQ(text_colour_in_row(2), rgb565(0x212121));
    EXPECT_EQ(text_colour_in_row(3), rgb565(0x4CAF50));
    EXPECT_EQ(task_log.label_tasks, 4);  // only cells with text draw a label
    EXPECT_EQ(task_log.max_row, 10u);
    EXPECT_GE(task_log.items_tasks, 11 * 2);  // background and border of every cell as well
    // Without the flag the callback is not asked.
    lv_obj_remove_flag(table, LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS);
    lv_obj_invalidate(table);
    task_log = TaskLog{};
    refresh();
    EXPECT_EQ(task_log.label_tasks, 0);
    EXPECT_EQ(text_colour_in_row(0), rgb565(0x212121));
}

}  // namespace
}  // namespace lvtest
