/* The widgets the operator interface uses: label, button, image, table, tab view, check box, LED. */
#ifndef LV_WIDGETS_H
#define LV_WIDGETS_H

#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the widgets built on top of the basic object. Each create call takes a parent and
   returns a plain lv_obj_t pointer, so the general object, style and event calls work on it as
   well. The widget's own setters and getters take that same pointer, and the compiler cannot tell
   one widget from another. The class descriptors can be handed to lv_obj_check_type when the kind
   must be checked. */
typedef enum {
    LV_ANIM_OFF,
    LV_ANIM_ON,
} lv_anim_enable_t;

/* Label */
typedef enum {
    LV_LABEL_LONG_WRAP,
    LV_LABEL_LONG_DOT,
    LV_LABEL_LONG_SCROLL,
    LV_LABEL_LONG_SCROLL_CIRCULAR,
    LV_LABEL_LONG_CLIP,
} lv_label_long_mode_t;
extern const lv_obj_class_t lv_label_class;
lv_obj_t *lv_label_create(lv_obj_t *parent);
void lv_label_set_text(lv_obj_t *obj, const char *text);
/* The attribute makes the compiler check the values from argument 3 on against the format in
   argument 2. Text that comes from elsewhere belongs behind "%s" or in lv_label_set_text, since a
   percent sign in it would be read as a conversion. */
void lv_label_set_text_fmt(lv_obj_t *obj, const char *fmt, ...) __attribute__((format(__printf__, 2, 3)));
/* The caller has to keep the text alive and unchanged while the label shows it, so a local buffer
   does not fit here. */
void lv_label_set_text_static(lv_obj_t *obj, const char *text);
void lv_label_set_long_mode(lv_obj_t *obj, lv_label_long_mode_t long_mode);
char *lv_label_get_text(const lv_obj_t *obj);

/* Button */
extern const lv_obj_class_t lv_button_class;
lv_obj_t *lv_button_create(lv_obj_t *parent);

/* Image */
extern const lv_obj_class_t lv_image_class;
lv_obj_t *lv_image_create(lv_obj_t *parent);
/* The untyped pointer may lead to an image descriptor or to a string that names a file or symbol. */
void lv_image_set_src(lv_obj_t *obj, const void *src);
const void *lv_image_get_src(lv_obj_t *obj);

/* Table */
typedef enum {
    /* Options are bits, with 1 << 2 and 1 << 3 left without names. Merge and the first custom bit
       together are 0x11; C++ needs a cast to pass such a combination. */
    LV_TABLE_CELL_CTRL_MERGE_RIGHT = 1 << 0,
    LV_TABLE_CELL_CTRL_TEXT_CROP = 1 << 1,
    LV_TABLE_CELL_CTRL_CUSTOM_1 = 1 << 4,
    LV_TABLE_CELL_CTRL_CUSTOM_2 = 1 << 5,
    LV_TABLE_CELL_CTRL_CUSTOM_3 = 1 << 6,
    LV_TABLE_CELL_CTRL_CUSTOM_4 = 1 << 7,
} lv_table_cell_ctrl_t;
/* Stands for "no cell". Rows and columns are 32-bit numbers, so 65535 would fit as an index and
   must not be used as one. */
#define LV_TABLE_CELL_NONE 0XFFFF
extern const lv_obj_class_t lv_table_class;
lv_obj_t *lv_table_create(lv_obj_t *parent);
void lv_table_set_cell_value(lv_obj_t *obj, uint32_t row, uint32_t col, const char *txt);
void lv_table_set_cell_value_fmt(lv_obj_t *obj, uint32_t row, uint32_t col, const char *fmt, ...)
    __attribute__((format(__printf__, 4, 5)));
void lv_table_set_row_count(lv_obj_t *obj, uint32_t row_cnt);
void lv_table_set_column_count(lv_obj_t *obj, uint32_t col_cnt);
void lv_table_set_column_width(lv_obj_t *obj, uint32_t col_idx, int32_t w);
void lv_table_add_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl);
void lv_table_clear_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl);
bool lv_table_has_cell_ctrl(lv_obj_t *obj, uint32_t row, uint32_t col, lv_table_cell_ctrl_t ctrl);
const char *lv_table_get_cell_value(lv_obj_t *obj, uint32_t row, uint32_t col);
uint32_t lv_table_get_row_count(lv_obj_t *obj);
uint32_t lv_table_get_column_count(lv_obj_t *obj);
int32_t lv_table_get_column_width(lv_obj_t *obj, uint32_t col);
/* Height of one row as laid out (text height of its tallest cell plus the cell padding). */
int32_t lv_table_get_row_height(lv_obj_t *obj, uint32_t row);

/* Tab view */
extern const lv_obj_class_t lv_tabview_class;
lv_obj_t *lv_tabview_create(lv_obj_t *parent);
/* Returns the page of the new tab, which serves as parent for what the tab is to show. */
lv_obj_t *lv_tabview_add_tab(lv_obj_t *obj, const char *name);
void lv_tabview_rename_tab(lv_obj_t *obj, uint32_t idx, const char *new_name);
void lv_tabview_set_active(lv_obj_t *obj, uint32_t idx, lv_anim_enable_t anim_en);
void lv_tabview_set_tab_bar_position(lv_obj_t *obj, lv_dir_t dir);
/* Measured across the bar: its height when it sits at the top or bottom, its width when it sits at
   the left or right. */
void lv_tabview_set_tab_bar_size(lv_obj_t *obj, int32_t size);
uint32_t lv_tabview_get_tab_count(lv_obj_t *obj);
uint32_t lv_tabview_get_tab_active(lv_obj_t *obj);
lv_obj_t *lv_tabview_get_content(lv_obj_t *obj);
lv_obj_t *lv_tabview_get_tab_bar(lv_obj_t *obj);

/* Check box */
extern const lv_obj_class_t lv_checkbox_class;
lv_obj_t *lv_checkbox_create(lv_obj_t *parent);
void lv_checkbox_set_text(lv_obj_t *obj, const char *txt);
void lv_checkbox_set_text_static(lv_obj_t *obj, const char *txt);
const char *lv_checkbox_get_text(const lv_obj_t *obj);

/* LED */
#define LV_LED_BRIGHT_MIN 80
/* Brightness at full on. A LED switched off goes to the minimum of 80 and not to 0, so it stays
   visible as a dim lamp. */
#define LV_LED_BRIGHT_MAX 255
extern const lv_obj_class_t lv_led_class;
lv_obj_t *lv_led_create(lv_obj_t *parent);
void lv_led_set_color(lv_obj_t *led, lv_color_t color);
void lv_led_set_brightness(lv_obj_t *led, uint8_t bright);
void lv_led_on(lv_obj_t *led);
void lv_led_off(lv_obj_t *led);
void lv_led_toggle(lv_obj_t *led);
uint8_t lv_led_get_brightness(const lv_obj_t *obj);
lv_color_t lv_led_get_color(const lv_obj_t *obj);

#ifdef __cplusplus
}
#endif

#endif /* LV_WIDGETS_H */
