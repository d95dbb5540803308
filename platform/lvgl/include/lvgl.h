/* The widget library as the board program sees it: the LVGL 9.1 API subset that the operator
 * interface uses, with the same names, types and constants. */
#ifndef LVGL_H
#define LVGL_H

#include "lv_core.h"
#include "lv_font.h"
#include "lv_style.h"
#include "lv_draw.h"
#include "lv_obj.h"
#include "lv_widgets.h"

#endif /* LVGL_H */
