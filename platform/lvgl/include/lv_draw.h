/* Drawing: images, draw buffers, layers, draw descriptors and draw tasks (the units a widget's
 * drawing is made of; a widget with LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS sees each one before it runs). */
#ifndef LV_DRAW_H
#define LV_DRAW_H

#include "lv_core.h"
#include "lv_font.h"
#include "lv_style.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sits in the low byte of the header, the first byte in memory on a little-endian CPU. It is below
   0x20, so it cannot be mistaken for the first character of printable text. */
#define LV_IMAGE_HEADER_MAGIC (0x19)

/* Single bits that can be combined in the 16-bit flags field of the header. */
typedef enum {
    LV_IMAGE_FLAGS_PREMULTIPLIED = 0x0001,
    LV_IMAGE_FLAGS_MODIFIABLE = 0x0002,
    LV_IMAGE_FLAGS_VECTORS = 0x0004,
    LV_IMAGE_FLAGS_COMPRESSED = 0x0008,
    LV_IMAGE_FLAGS_ALLOCATED = 0x0010,
} lv_image_flags_t;

/* The bit-fields fill three 32-bit words, 12 bytes in all, and generated images are laid out to
   match. Width, height and stride each end at 65535. */
typedef struct {
    uint32_t magic : 8;
    uint32_t cf : 8;
    uint32_t flags : 16;
    uint32_t w : 16;
    uint32_t h : 16;
    /* Bytes from one row to the next: an RGB565 row of 100 pixels without padding takes 200. */
    uint32_t stride : 16;
    uint32_t reserved_2 : 16;
} lv_image_header_t;

typedef struct {
    lv_image_header_t header;
    uint32_t data_size;
    /* Only a pointer, so the pixels must stay in place as long as the image is in use. */
    const uint8_t *data;
} lv_image_dsc_t;

#define LV_IMAGE_DECLARE(var_name) extern const lv_image_dsc_t var_name
/* Placement attributes of the board build; placement is done by the flash image here. */
#define LV_ATTRIBUTE_MEM_ALIGN
#define LV_ATTRIBUTE_LARGE_CONST
#define LV_ATTRIBUTE_LARGE_RAM_ARRAY

typedef enum {
    LV_IMAGE_SRC_VARIABLE,
    LV_IMAGE_SRC_FILE,
    LV_IMAGE_SRC_SYMBOL,
    LV_IMAGE_SRC_UNKNOWN,
} lv_image_src_t;
/* LVGL decides by the first byte: printable ASCII means a file path, 0x80 and above a symbol such
   as LV_SYMBOL_OK (0xEF), and lower values an lv_image_dsc_t. */
lv_image_src_t lv_image_src_get_type(const void *src);

struct _lv_draw_buf_t {
    lv_image_header_t header;
    uint32_t data_size;
    uint8_t *data;
    /* The address the allocation returned. data may be moved up from it for alignment, so this is
       the one to free. */
    void *unaligned_data;
    const void *handlers;
};

typedef struct _lv_layer_t {
    lv_draw_buf_t *draw_buf;
    /* The part of the screen the buffer holds: the pixel at screen x lies in buffer column x -
       buf_area.x1. */
    lv_area_t buf_area;
    lv_color_format_t color_format;
    /* Drawing outside this area is cut off, even where the buffer is larger. */
    lv_area_t _clip_area;
    void *user_data;
    /* Set by the refresh while it draws what an opaque object drawn later in the same area hides:
     * the renderers work out and charge those pixels as ever but leave the buffer alone. */
    bool _covered;
} lv_layer_t;

typedef enum {
    LV_DRAW_TASK_TYPE_NONE = 0,
    LV_DRAW_TASK_TYPE_FILL,
    LV_DRAW_TASK_TYPE_BORDER,
    LV_DRAW_TASK_TYPE_BOX_SHADOW,
    LV_DRAW_TASK_TYPE_LABEL,
    LV_DRAW_TASK_TYPE_IMAGE,
    LV_DRAW_TASK_TYPE_LAYER,
    LV_DRAW_TASK_TYPE_LINE,
    LV_DRAW_TASK_TYPE_ARC,
    LV_DRAW_TASK_TYPE_TRIANGLE,
    LV_DRAW_TASK_TYPE_MASK_RECTANGLE,
    LV_DRAW_TASK_TYPE_MASK_BITMAP,
    LV_DRAW_TASK_TYPE_VECTOR,
} lv_draw_task_type_t;

typedef enum {
    LV_DRAW_TASK_STATE_WAITING,
    LV_DRAW_TASK_STATE_QUEUED,
    LV_DRAW_TASK_STATE_IN_PROGRESS,
    LV_DRAW_TASK_STATE_READY,
} lv_draw_task_state_t;

/* Common head of every draw descriptor: which object and part draws, and for tables the cell
 * (id1 = row, id2 = column). */
typedef struct {
    lv_obj_t *obj;
    lv_part_t part;
    uint32_t id1;
    uint32_t id2;
    lv_layer_t *layer;
    /* Size of the whole descriptor around this head, so that it can be copied without knowing its
       type. */
    size_t dsc_size;
    void *user_data;
} lv_draw_dsc_base_t;

typedef struct {
    lv_color_t color;
    lv_opa_t opa;
    /* Position of the stop along the gradient, 0 at the start and 255 at the end; 128 is about the
       middle. */
    uint8_t frac;
} lv_gradient_stop_t;

typedef struct {
    lv_gradient_stop_t stops[2];
    uint8_t stops_count;
    lv_grad_dir_t dir : 3;
} lv_grad_dsc_t;

/* Gathers all that a box may need. lv_draw_rect splits it into separate tasks such as fill, border
   and shadow, so a draw task callback sees those descriptors and not this one. */
typedef struct {
    /* Stays the first member here and in the other descriptors, so that a pointer to any of them
       can also be read as an lv_draw_dsc_base_t. */
    lv_draw_dsc_base_t base;
    int32_t radius;
    lv_opa_t bg_opa;
    lv_color_t bg_color;
    lv_grad_dsc_t bg_grad;
    const void *bg_image_src;
    const void *bg_image_symbol_font;
    lv_color_t bg_image_recolor;
    lv_opa_t bg_image_opa;
    lv_color_t border_color;
    int32_t border_width;
    lv_opa_t border_opa;
    lv_border_side_t border_side : 5;
    /* Set when the border is to be drawn after the children, on top of them. */
    uint8_t border_post : 1;
    lv_color_t shadow_color;
    int32_t shadow_width;
    int32_t shadow_offset_x;
    int32_t shadow_offset_y;
    int32_t shadow_spread;
    lv_opa_t shadow_opa;
} lv_draw_rect_dsc_t;

typedef struct {
    lv_draw_dsc_base_t base;
    int32_t radius;
    lv_opa_t opa;
    lv_color_t color;
    lv_grad_dsc_t grad;
} lv_draw_fill_dsc_t;

typedef struct {
    lv_draw_dsc_base_t base;
    int32_t radius;
    lv_color_t color;
    int32_t width;
    lv_opa_t opa;
    lv_border_side_t side : 5;
} lv_draw_border_dsc_t;

typedef struct {
    lv_draw_dsc_base_t base;
    int32_t radius;
    lv_color_t color;
    int32_t width;
    int32_t spread;
    int32_t ofs_x;
    int32_t ofs_y;
    lv_opa_t opa;
    /* Tells the renderer that an opaque background will hide the inside of the shadow, so that
       part can be left out. */
    uint8_t bg_cover : 1;
} lv_draw_box_shadow_dsc_t;

typedef enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_EXPAND = 0x01,
    LV_TEXT_FLAG_FIT = 0x02,
} lv_text_flag_t;

typedef struct {
    lv_draw_dsc_base_t base;
    const char *text;
    const lv_font_t *font;
    uint32_t sel_start;
    uint32_t sel_end;
    lv_color_t color;
    lv_color_t sel_color;
    lv_color_t sel_bg_color;
    int32_t line_space;
    int32_t letter_space;
    int32_t ofs_x;
    int32_t ofs_y;
    lv_opa_t opa;
    lv_text_align_t align;
    lv_text_flag_t flag;
    /* Set when the text may be gone before the task runs; the library then keeps a copy. When
       clear, the caller's string must last until the drawing is done. */
    uint8_t text_local : 1;
} lv_draw_label_dsc_t;

typedef struct {
    lv_draw_dsc_base_t base;
    const void *src;
    lv_image_header_t header;
    lv_opa_t opa;
    lv_color_t recolor;
    lv_opa_t recolor_opa;
} lv_draw_image_dsc_t;

/* One drawing step. Public fields as in 9.1: callbacks read type and change *draw_dsc. */
typedef struct _lv_draw_task_t {
    struct _lv_draw_task_t *next;
    lv_draw_task_type_t type;
    lv_area_t area;
    /* Can be larger than area, for instance where a shadow reaches beyond its box. */
    lv_area_t _real_area;
    lv_area_t clip_area_original;
    lv_area_t clip_area;
    volatile int state;
    /* Its real type follows from type: a FILL task points to an lv_draw_fill_dsc_t, a LABEL task
       to an lv_draw_label_dsc_t. */
    void *draw_dsc;
    lv_opa_t opa;
    uint8_t preferred_draw_unit_id;
    uint8_t preference_score;
} lv_draw_task_t;

/* Call the init function before setting fields: it overwrites the whole descriptor, and without it
   a local variable holds random values. */
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t *dsc);
void lv_draw_fill_dsc_init(lv_draw_fill_dsc_t *dsc);
void lv_draw_border_dsc_init(lv_draw_border_dsc_t *dsc);
void lv_draw_box_shadow_dsc_init(lv_draw_box_shadow_dsc_t *dsc);
void lv_draw_label_dsc_init(lv_draw_label_dsc_t *dsc);
void lv_draw_image_dsc_init(lv_draw_image_dsc_t *dsc);

void lv_draw_rect(lv_layer_t *layer, const lv_draw_rect_dsc_t *dsc, const lv_area_t *coords);
void lv_draw_label(lv_layer_t *layer, const lv_draw_label_dsc_t *dsc, const lv_area_t *coords);
void lv_draw_image(lv_layer_t *layer, const lv_draw_image_dsc_t *dsc, const lv_area_t *coords);

lv_draw_task_type_t lv_draw_task_get_type(const lv_draw_task_t *t);
void *lv_draw_task_get_draw_dsc(const lv_draw_task_t *t);
/* Hands out a copy, so changing the result does not move the task. */
void lv_draw_task_get_area(const lv_draw_task_t *t, lv_area_t *area);
/* This getter and those below return NULL when the task is of another type, so a callback can use
   the result as its type check. */
lv_draw_label_dsc_t *lv_draw_task_get_label_dsc(lv_draw_task_t *task);
lv_draw_fill_dsc_t *lv_draw_task_get_fill_dsc(lv_draw_task_t *task);
lv_draw_border_dsc_t *lv_draw_task_get_border_dsc(lv_draw_task_t *task);
lv_draw_box_shadow_dsc_t *lv_draw_task_get_box_shadow_dsc(lv_draw_task_t *task);
lv_draw_image_dsc_t *lv_draw_task_get_image_dsc(lv_draw_task_t *task);

/* Text measuring helpers. */
void lv_text_get_size(lv_point_t *size_res, const char *text, const lv_font_t *font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag);
/* length counts bytes, not characters: LV_SYMBOL_OK is one glyph but three bytes of UTF-8. */
int32_t lv_text_get_width(const char *txt, uint32_t length, const lv_font_t *font, int32_t letter_space);

#ifdef __cplusplus
}
#endif

#endif /* LV_DRAW_H */
