/* Objects (the parent tree, geometry, flags, states, events, flex layout), displays and input
 * devices. */
#ifndef LV_OBJ_H
#define LV_OBJ_H

#include "lv_core.h"
#include "lv_draw.h"
#include "lv_style.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C calls with which a program builds a tree of objects, places them, reacts to
   events and connects displays and input devices. Objects, events, displays and devices are
   reached through pointers to types left incomplete here, so callers go through these functions
   instead of touching fields. Input enters when a device's read callback fills an lv_indev_data_t;
   event handlers get an lv_event_t and query it with the lv_event_get functions. Output leaves
   through a display's flush callback, which receives an area and its pixels and is answered with
   lv_display_flush_ready. */
typedef struct _lv_obj_class_t lv_obj_class_t;
typedef struct _lv_event_t lv_event_t;
typedef struct _lv_indev_t lv_indev_t;

/* Each flag has a bit of its own so that one word can hold them together. Bit 22 has no name, so
   the shifts jump from 21 to 23. Bit 30 is the highest that a 32-bit signed long can hold as a
   positive value. */
typedef enum {
    LV_OBJ_FLAG_HIDDEN = (1L << 0),
    LV_OBJ_FLAG_CLICKABLE = (1L << 1),
    LV_OBJ_FLAG_CLICK_FOCUSABLE = (1L << 2),
    LV_OBJ_FLAG_CHECKABLE = (1L << 3),
    LV_OBJ_FLAG_SCROLLABLE = (1L << 4),
    LV_OBJ_FLAG_SCROLL_ELASTIC = (1L << 5),
    LV_OBJ_FLAG_SCROLL_MOMENTUM = (1L << 6),
    LV_OBJ_FLAG_SCROLL_ONE = (1L << 7),
    LV_OBJ_FLAG_SCROLL_CHAIN_HOR = (1L << 8),
    LV_OBJ_FLAG_SCROLL_CHAIN_VER = (1L << 9),
    /* Two bits at once, 0x100 | 0x200 = 0x300. Adding or removing it changes both directions;
       testing it needs care because an object may have just one of the two. */
    LV_OBJ_FLAG_SCROLL_CHAIN = (LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER),
    LV_OBJ_FLAG_SCROLL_ON_FOCUS = (1L << 10),
    LV_OBJ_FLAG_SCROLL_WITH_ARROW = (1L << 11),
    LV_OBJ_FLAG_SNAPPABLE = (1L << 12),
    LV_OBJ_FLAG_PRESS_LOCK = (1L << 13),
    LV_OBJ_FLAG_EVENT_BUBBLE = (1L << 14),
    LV_OBJ_FLAG_GESTURE_BUBBLE = (1L << 15),
    LV_OBJ_FLAG_ADV_HITTEST = (1L << 16),
    LV_OBJ_FLAG_IGNORE_LAYOUT = (1L << 17),
    LV_OBJ_FLAG_FLOATING = (1L << 18),
    LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS = (1L << 19),
    LV_OBJ_FLAG_OVERFLOW_VISIBLE = (1L << 20),
    LV_OBJ_FLAG_FLEX_IN_NEW_TRACK = (1L << 21),
    LV_OBJ_FLAG_LAYOUT_1 = (1L << 23),
    LV_OBJ_FLAG_LAYOUT_2 = (1L << 24),
    LV_OBJ_FLAG_WIDGET_1 = (1L << 25),
    LV_OBJ_FLAG_WIDGET_2 = (1L << 26),
    LV_OBJ_FLAG_USER_1 = (1L << 27),
    LV_OBJ_FLAG_USER_2 = (1L << 28),
    LV_OBJ_FLAG_USER_3 = (1L << 29),
    LV_OBJ_FLAG_USER_4 = (1L << 30),
} _lv_obj_flag_t;
/* The functions take this plain integer and not the enum because an or of two flags, such as
   HIDDEN | CLICKABLE = 3, is no enumerator, and C++ would refuse to convert it to the enum. */
typedef uint32_t lv_obj_flag_t;

/* Codes are numbered by position, not by bit, so they cannot be or-ed together to mean several
   events. Inserting a code in the middle renumbers those after it, and everything that includes
   this header must then be rebuilt. */
typedef enum {
    /* Used as a filter when a handler is added, it lets every code through. */
    LV_EVENT_ALL = 0,
    LV_EVENT_PRESSED,
    LV_EVENT_PRESSING,
    LV_EVENT_PRESS_LOST,
    LV_EVENT_SHORT_CLICKED,
    LV_EVENT_LONG_PRESSED,
    LV_EVENT_LONG_PRESSED_REPEAT,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_SCROLL_BEGIN,
    LV_EVENT_SCROLL_THROW_BEGIN,
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_GESTURE,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_LEAVE,
    LV_EVENT_HIT_TEST,
    LV_EVENT_INDEV_RESET,
    LV_EVENT_COVER_CHECK,
    LV_EVENT_REFR_EXT_DRAW_SIZE,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_DRAW_TASK_ADDED,
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_INSERT,
    LV_EVENT_REFRESH,
    LV_EVENT_READY,
    LV_EVENT_CANCEL,
    LV_EVENT_CREATE,
    LV_EVENT_DELETE,
    LV_EVENT_CHILD_CHANGED,
    LV_EVENT_CHILD_CREATED,
    LV_EVENT_CHILD_DELETED,
    LV_EVENT_SCREEN_UNLOAD_START,
    LV_EVENT_SCREEN_LOAD_START,
    LV_EVENT_SCREEN_LOADED,
    LV_EVENT_SCREEN_UNLOADED,
    LV_EVENT_SIZE_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE,
    LV_EVENT_INVALIDATE_AREA,
    LV_EVENT_RESOLUTION_CHANGED,
    LV_EVENT_COLOR_FORMAT_CHANGED,
    LV_EVENT_REFR_REQUEST,
    LV_EVENT_REFR_START,
    LV_EVENT_REFR_READY,
    LV_EVENT_RENDER_START,
    LV_EVENT_RENDER_READY,
    LV_EVENT_FLUSH_START,
    LV_EVENT_FLUSH_FINISH,
    LV_EVENT_FLUSH_WAIT_START,
    LV_EVENT_FLUSH_WAIT_FINISH,
    LV_EVENT_VSYNC,
    /* Comes to 60, one past LV_EVENT_VSYNC, so new codes belong above it. */
    _LV_EVENT_LAST,
    /* A modifier bit far above the numbered codes, so it can be or-ed into a filter without
       turning it into another event: LV_EVENT_CLICKED is 7 and becomes 0x8007. C++ needs a cast
       back to lv_event_code_t for that. */
    LV_EVENT_PREPROCESS = 0x8000,
} lv_event_code_t;

/* The event is the sole argument; a handler gets its own context from lv_event_get_user_data,
   which returns the pointer given at registration. */
typedef void (*lv_event_cb_t)(lv_event_t *e);
typedef struct _lv_event_dsc_t lv_event_dsc_t;

/* Objects */
lv_obj_t *lv_obj_create(lv_obj_t *parent);
/* Takes the children along with the object, whereas lv_obj_clean deletes the children and keeps
   the object. Pointers to anything deleted must be dropped. */
void lv_obj_delete(lv_obj_t *obj);
void lv_obj_clean(lv_obj_t *obj);
bool lv_obj_is_valid(const lv_obj_t *obj);
/* Matches the exact class; lv_obj_has_class accepts base classes too. A label therefore passes the
   second test with lv_obj_class but not this one. */
bool lv_obj_check_type(const lv_obj_t *obj, const lv_obj_class_t *class_p);
bool lv_obj_has_class(const lv_obj_t *obj, const lv_obj_class_t *class_p);
const lv_obj_class_t *lv_obj_get_class(const lv_obj_t *obj);
extern const lv_obj_class_t lv_obj_class;

lv_obj_t *lv_obj_get_parent(const lv_obj_t *obj);
lv_obj_t *lv_obj_get_screen(const lv_obj_t *obj);
/* The index is signed because negative values count back from the end: 0 is the first child and -1
   the last. */
lv_obj_t *lv_obj_get_child(const lv_obj_t *obj, int32_t idx);
uint32_t lv_obj_get_child_count(const lv_obj_t *obj);
int32_t lv_obj_get_index(const lv_obj_t *obj);
void lv_obj_set_parent(lv_obj_t *obj, lv_obj_t *parent);
void lv_obj_move_foreground(lv_obj_t *obj);

void lv_obj_add_flag(lv_obj_t *obj, lv_obj_flag_t f);
void lv_obj_remove_flag(lv_obj_t *obj, lv_obj_flag_t f);
void lv_obj_update_flag(lv_obj_t *obj, lv_obj_flag_t f, bool v);
/* Asks for all the bits in f, while lv_obj_has_flag_any is content with one. With f =
   LV_OBJ_FLAG_SCROLL_CHAIN and only the horizontal bit set, this gives false and the other true. */
bool lv_obj_has_flag(const lv_obj_t *obj, lv_obj_flag_t f);
bool lv_obj_has_flag_any(const lv_obj_t *obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t *obj, lv_state_t state);
void lv_obj_remove_state(lv_obj_t *obj, lv_state_t state);
/* Switches the given state bits on or off according to v and leaves the others alone; it does not
   replace the whole state. */
void lv_obj_set_state(lv_obj_t *obj, lv_state_t state, bool v);
lv_state_t lv_obj_get_state(const lv_obj_t *obj);
bool lv_obj_has_state(const lv_obj_t *obj, lv_state_t state);
void lv_obj_set_user_data(lv_obj_t *obj, void *user_data);
void *lv_obj_get_user_data(lv_obj_t *obj);

/* Geometry: positions and sizes are relative to the parent's content area. */
void lv_obj_set_pos(lv_obj_t *obj, int32_t x, int32_t y);
void lv_obj_set_x(lv_obj_t *obj, int32_t x);
void lv_obj_set_y(lv_obj_t *obj, int32_t y);
void lv_obj_set_size(lv_obj_t *obj, int32_t w, int32_t h);
void lv_obj_set_width(lv_obj_t *obj, int32_t w);
void lv_obj_set_height(lv_obj_t *obj, int32_t h);
void lv_obj_set_align(lv_obj_t *obj, lv_align_t align);
/* Sets the alignment and the offsets from it in one call, where lv_obj_set_align changes the
   alignment alone. */
void lv_obj_align(lv_obj_t *obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs);
void lv_obj_center(lv_obj_t *obj);
/* Layout is worked out lazily, so sizes and coordinates read straight after a change may still be
   the old ones. Call this first when the new numbers are needed at once. */
void lv_obj_update_layout(const lv_obj_t *obj);
void lv_obj_get_coords(const lv_obj_t *obj, lv_area_t *coords);
void lv_obj_get_content_coords(const lv_obj_t *obj, lv_area_t *area);
int32_t lv_obj_get_x(const lv_obj_t *obj);
int32_t lv_obj_get_y(const lv_obj_t *obj);
int32_t lv_obj_get_width(const lv_obj_t *obj);
int32_t lv_obj_get_height(const lv_obj_t *obj);
int32_t lv_obj_get_content_width(const lv_obj_t *obj);
int32_t lv_obj_get_content_height(const lv_obj_t *obj);
void lv_obj_invalidate(const lv_obj_t *obj);
void lv_obj_invalidate_area(const lv_obj_t *obj, const lv_area_t *area);
bool lv_obj_hit_test(lv_obj_t *obj, const lv_point_t *point);

/* Flex layout */
typedef enum {
    LV_LAYOUT_NONE = 0,
    LV_LAYOUT_FLEX,
    LV_LAYOUT_GRID,
} lv_layout_t;

/* The flow is put together from independent bits: 1 for column, 4 for wrap and 8 for reverse.
   Value 2 is not used. */
#define _LV_FLEX_COLUMN (1 << 0)
#define _LV_FLEX_WRAP (1 << 2)
#define _LV_FLEX_REVERSE (1 << 3)
typedef enum {
    /* Row is the absence of the column bit. Masking with it gives 0 whatever the flow is, so test
       for a row by checking that _LV_FLEX_COLUMN is clear. */
    LV_FLEX_FLOW_ROW = 0x00,
    LV_FLEX_FLOW_COLUMN = _LV_FLEX_COLUMN,
    LV_FLEX_FLOW_ROW_WRAP = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_ROW_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_ROW_WRAP_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_COLUMN_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_REVERSE,
    /* The three bits together, 1 | 4 | 8 = 0x0D; the row counterpart is 0x0C. */
    LV_FLEX_FLOW_COLUMN_WRAP_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
} lv_flex_flow_t;

typedef enum {
    LV_FLEX_ALIGN_START,
    LV_FLEX_ALIGN_END,
    LV_FLEX_ALIGN_CENTER,
    /* The three spacing modes share out the free room differently. With three items and 60 pixels
       left over, evenly gives gaps of 15, 15, 15 and 15, around gives 10, 20, 20 and 10, and
       between gives 0, 30, 30 and 0. */
    LV_FLEX_ALIGN_SPACE_EVENLY,
    LV_FLEX_ALIGN_SPACE_AROUND,
    LV_FLEX_ALIGN_SPACE_BETWEEN,
} lv_flex_align_t;

void lv_obj_set_layout(lv_obj_t *obj, uint32_t layout);
void lv_obj_set_flex_flow(lv_obj_t *obj, lv_flex_flow_t flow);
/* The first place spreads items along the flow, the second sets them across it inside their track,
   and the third places the tracks themselves, which matters once wrapping makes more than one. */
void lv_obj_set_flex_align(lv_obj_t *obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place);
/* Items share the free room in proportion to this number: values 1 and 2 split 90 pixels into 30
   and 60. Zero turns growing off. */
void lv_obj_set_flex_grow(lv_obj_t *obj, uint8_t grow);

/* Events */
lv_event_dsc_t *lv_obj_add_event_cb(lv_obj_t *obj, lv_event_cb_t event_cb, lv_event_code_t filter, void *user_data);
/* Only the function pointer identifies the handler; the user data it was added with is not part of
   the call. */
bool lv_obj_remove_event_cb(lv_obj_t *obj, lv_event_cb_t event_cb);
uint32_t lv_obj_get_event_count(lv_obj_t *obj);
/* A handler may delete the object. The result then is not LV_RESULT_OK, and the caller must not
   touch obj again. */
lv_result_t lv_obj_send_event(lv_obj_t *obj, lv_event_code_t event_code, void *param);
void *lv_event_get_target(lv_event_t *e);
/* The object whose handler is running, while lv_event_get_target gives the one the event was first
   sent to. They differ when an event has bubbled up from a child to its parent. */
void *lv_event_get_current_target(lv_event_t *e);
lv_obj_t *lv_event_get_target_obj(lv_event_t *e);
lv_obj_t *lv_event_get_current_target_obj(lv_event_t *e);
lv_event_code_t lv_event_get_code(lv_event_t *e);
/* What the pointer refers to depends on the event code, so check the code before casting it. */
void *lv_event_get_param(lv_event_t *e);
void *lv_event_get_user_data(lv_event_t *e);
void lv_event_stop_bubbling(lv_event_t *e);
/* Meaningful for LV_EVENT_DRAW_TASK_ADDED, which an object sends only with
   LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS set. */
lv_draw_task_t *lv_event_get_draw_task(lv_event_t *e);
lv_layer_t *lv_event_get_layer(lv_event_t *e);
lv_indev_t *lv_event_get_indev(lv_event_t *e);

/* Screens */
lv_obj_t *lv_screen_active(void);
lv_obj_t *lv_layer_top(void);

/* Displays */
typedef enum {
    /* Partial mode draws piece by piece into buffers that may be smaller than the screen. Direct
       mode needs screen-sized buffers and redraws changed areas in place, and full mode redraws
       the whole screen each time. */
    LV_DISPLAY_RENDER_MODE_PARTIAL,
    LV_DISPLAY_RENDER_MODE_DIRECT,
    LV_DISPLAY_RENDER_MODE_FULL,
} lv_display_render_mode_t;

/* Counts quarter turns, so the value times 90 is the angle: 3 stands for 270 degrees. */
typedef enum {
    LV_DISPLAY_ROTATION_0 = 0,
    LV_DISPLAY_ROTATION_90,
    LV_DISPLAY_ROTATION_180,
    LV_DISPLAY_ROTATION_270,
} lv_display_rotation_t;

/* The pixels in px_map belong to the area, whose end coordinates are inclusive. The buffer is busy
   until lv_display_flush_ready is called, either inside the callback or later, for example when a
   transfer has ended. */
typedef void (*lv_display_flush_cb_t)(lv_display_t *disp, const lv_area_t *area, uint8_t *px_map);

lv_display_t *lv_display_create(int32_t hor_res, int32_t ver_res);
void lv_display_delete(lv_display_t *disp);
void lv_display_set_default(lv_display_t *disp);
lv_display_t *lv_display_get_default(void);
/* The size is in bytes and applies to each buffer. Without a second buffer, drawing has to wait
   for the flush of the first. */
void lv_display_set_buffers(lv_display_t *disp, void *buf1, void *buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode);
void lv_display_set_flush_cb(lv_display_t *disp, lv_display_flush_cb_t flush_cb);
void lv_display_flush_ready(lv_display_t *disp);
/* One refresh can cause several flushes; this tells the callback that it has the final one, the
   moment to show a finished frame. */
bool lv_display_flush_is_last(lv_display_t *disp);
lv_draw_buf_t *lv_display_get_buf_active(lv_display_t *disp);
bool lv_display_is_double_buffered(lv_display_t *disp);
int32_t lv_display_get_horizontal_resolution(const lv_display_t *disp);
int32_t lv_display_get_vertical_resolution(const lv_display_t *disp);
int32_t lv_display_get_dpi(const lv_display_t *disp);
lv_obj_t *lv_display_get_screen_active(lv_display_t *disp);
void lv_display_set_user_data(lv_display_t *disp, void *user_data);
void *lv_display_get_user_data(lv_display_t *disp);
/* Kept apart from the user data so that a display driver and the application can each attach a
   pointer without overwriting the other's. */
void lv_display_set_driver_data(lv_display_t *disp, void *driver_data);
void *lv_display_get_driver_data(lv_display_t *disp);
lv_timer_t *lv_display_get_refr_timer(lv_display_t *disp);
void lv_refr_now(lv_display_t *disp);
lv_display_t *lv_obj_get_display(const lv_obj_t *obj);

/* Input devices */
typedef enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

typedef enum {
    LV_INDEV_STATE_RELEASED = 0,
    LV_INDEV_STATE_PRESSED,
} lv_indev_state_t;

/* One structure serves the different device types, and a read callback fills in the fields that
   suit its own: point for a pointer, key for a keypad, btn_id for buttons, enc_diff for an
   encoder. */
typedef struct {
    lv_point_t point;
    uint32_t key;
    uint32_t btn_id;
    /* Steps turned since the previous read, not an absolute position; the sign gives the
       direction. */
    int16_t enc_diff;
    lv_indev_state_t state;
    /* Set to true when more samples are waiting, so that the callback is called again at once. It
       must become false when the queue is empty, or reading would not end. */
    bool continue_reading;
} lv_indev_data_t;

typedef void (*lv_indev_read_cb_t)(lv_indev_t *indev, lv_indev_data_t *data);

lv_indev_t *lv_indev_create(void);
void lv_indev_delete(lv_indev_t *indev);
void lv_indev_set_type(lv_indev_t *indev, lv_indev_type_t indev_type);
lv_indev_type_t lv_indev_get_type(const lv_indev_t *indev);
void lv_indev_set_read_cb(lv_indev_t *indev, lv_indev_read_cb_t read_cb);
void lv_indev_set_user_data(lv_indev_t *indev, void *user_data);
void *lv_indev_get_user_data(const lv_indev_t *indev);
void lv_indev_set_display(lv_indev_t *indev, lv_display_t *disp);
lv_timer_t *lv_indev_get_read_timer(lv_indev_t *indev);
void lv_indev_read(lv_indev_t *indev);
/* Refers to the device being processed at the moment, so it is of use inside event handlers. */
lv_indev_t *lv_indev_active(void);
lv_obj_t *lv_indev_get_active_obj(void);
void lv_indev_get_point(const lv_indev_t *indev, lv_point_t *point);
lv_indev_state_t lv_indev_get_state(const lv_indev_t *indev);

#ifdef __cplusplus
}
#endif

#endif /* LV_OBJ_H */
