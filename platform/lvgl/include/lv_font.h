/* Fonts: the generic font interface and the built-in "fmt_txt" format that the generated fonts use.
 * Layout as in LVGL 9.1. */
#ifndef LV_FONT_H
#define LV_FONT_H

#include "lv_core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _lv_font_t lv_font_t;
typedef struct _lv_draw_buf_t lv_draw_buf_t;

typedef struct {
    const lv_font_t *resolved_font; /* the font that really holds the glyph (after fallbacks) */
    uint16_t adv_w;                 /* advance in whole pixels, kerning applied */
    uint16_t box_w;
    uint16_t box_h;
    int16_t ofs_x;
    int16_t ofs_y;
    uint8_t bpp : 4;
    uint8_t is_placeholder : 1;
    uint32_t glyph_index;           /* offset of the glyph's bitmap in the font's bitmap table */
    uint32_t cache_slot;
} lv_font_glyph_dsc_t;

typedef enum {
    LV_FONT_SUBPX_NONE,
    LV_FONT_SUBPX_HOR,
    LV_FONT_SUBPX_VER,
    LV_FONT_SUBPX_BOTH,
} lv_font_subpx_t;

typedef enum {
    LV_FONT_KERNING_NORMAL,
    LV_FONT_KERNING_NONE,
} lv_font_kerning_t;

struct _lv_font_t {
    bool (*get_glyph_dsc)(const lv_font_t *, lv_font_glyph_dsc_t *, uint32_t letter, uint32_t letter_next);
    const void *(*get_glyph_bitmap)(lv_font_glyph_dsc_t *, lv_draw_buf_t *);
    void (*release_glyph)(const lv_font_t *, lv_font_glyph_dsc_t *);
    int32_t line_height;
    int32_t base_line;
    uint8_t subpx : 2;
    uint8_t kerning : 1;
    int8_t underline_position;
    int8_t underline_thickness;
    const void *dsc;
    const lv_font_t *fallback;
    void *user_data;
};

bool lv_font_get_glyph_dsc(const lv_font_t *font, lv_font_glyph_dsc_t *dsc_out, uint32_t letter, uint32_t letter_next);
const void *lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf);
uint16_t lv_font_get_glyph_width(const lv_font_t *font, uint32_t letter, uint32_t letter_next);
int32_t lv_font_get_line_height(const lv_font_t *font);
const lv_font_t *lv_font_default(void);

/* --- fmt_txt: bitmaps plus glyph descriptors, character maps and kerning --- */
typedef struct {
    uint32_t bitmap_index : 20; /* start of the glyph in glyph_bitmap, in bytes */
    uint32_t adv_w : 12;        /* advance width in 1/16 px */
    uint8_t box_w;
    uint8_t box_h;
    int8_t ofs_x;
    int8_t ofs_y;               /* from the base line to the bottom of the box */
} lv_font_fmt_txt_glyph_dsc_t;

typedef enum {
    LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL,
    LV_FONT_FMT_TXT_CMAP_SPARSE_FULL,
    LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY,
    LV_FONT_FMT_TXT_CMAP_SPARSE_TINY,
} lv_font_fmt_txt_cmap_type_t;

typedef struct {
    uint32_t range_start;
    uint16_t range_length;
    uint16_t glyph_id_start;
    const uint16_t *unicode_list;
    const void *glyph_id_ofs_list;
    uint16_t list_length;
    lv_font_fmt_txt_cmap_type_t type;
} lv_font_fmt_txt_cmap_t;

/* Kerning as pairs of glyph ids; glyph_ids_size 0 = 8-bit ids, 1 = 16-bit ids. Values FP4.4. */
typedef struct {
    const void *glyph_ids;
    const int8_t *values;
    uint32_t pair_cnt : 30;
    uint32_t glyph_ids_size : 2;
} lv_font_fmt_txt_kern_pair_t;

typedef struct {
    const int8_t *class_pair_values;
    const uint8_t *left_class_mapping;
    const uint8_t *right_class_mapping;
    uint8_t left_class_cnt;
    uint8_t right_class_cnt;
} lv_font_fmt_txt_kern_classes_t;

typedef enum {
    LV_FONT_FMT_TXT_PLAIN = 0,
    LV_FONT_FMT_TXT_COMPRESSED = 1,
    LV_FONT_FMT_TXT_COMPRESSED_NO_PREFILTER = 1,
} lv_font_fmt_txt_bitmap_format_t;

typedef struct {
    const uint8_t *glyph_bitmap; /* here: in the QSPI flash, read through the mapped window */
    const lv_font_fmt_txt_glyph_dsc_t *glyph_dsc;
    const lv_font_fmt_txt_cmap_t *cmaps;
    const void *kern_dsc;
    uint16_t kern_scale;         /* FP12.4 */
    uint16_t cmap_num : 9;
    uint16_t bpp : 4;
    uint16_t kern_classes : 1;
    uint16_t bitmap_format : 2;
} lv_font_fmt_txt_dsc_t;

bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t *font, lv_font_glyph_dsc_t *dsc_out, uint32_t unicode_letter,
                                   uint32_t unicode_letter_next);
/* Returns the packed glyph bitmap in place (rows follow each other bit by bit, first pixel in the
 * most significant bits); this renderer reads it directly, so no draw buffer is filled. */
const void *lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf);

#define LV_FONT_DECLARE(font_name) extern const lv_font_t font_name
extern const lv_font_t lv_font_montserrat_20;
extern const lv_font_t lv_font_unscii_8;
#define LV_FONT_DEFAULT (&lv_font_montserrat_20)

#define LV_SYMBOL_OK "\xEF\x80\x8C" /* U+F00C, merged from Font Awesome */

#ifdef __cplusplus
}
#endif

#endif /* LV_FONT_H */
