/* Display port: the LCD70DSI panel over DSI, the two SDRAM frame buffers and the backlight lines. */
#ifndef LVGL_PORT_DISPLAY_H_
#define LVGL_PORT_DISPLAY_H_

#include <stdint.h>

#include "lvgl.h"
#include "main.h"

#define MY_DISP_HOR_RES 1024
#define MY_DISP_VER_RES 600
#define LVGL_BUFFER_1_ADDR_AT_SDRAM 0xC0000000u
#define LVGL_BUFFER_2_ADDR_AT_SDRAM 0xC0400000u
#define LVGL_BUFFER_SIZE (MY_DISP_HOR_RES * MY_DISP_VER_RES * 2)

extern lv_display_t *disp;

void lvgl_display_init(void);
HAL_StatusTypeDef LCD70DSI_Init(void);
void disp_flush(lv_display_t *display, const lv_area_t *area, uint8_t *px_map);
void lvgl_display_backlight_enable(uint8_t state);
void lvgl_display_backlight_change(void);
void lvgl_display_brightness_enable(uint8_t state);
void lvgl_display_brightness_change(void);

#endif /* LVGL_PORT_DISPLAY_H_ */
