/* Touch input port: the panel's touch controller on I2C3, its interrupt on PB10. */
#ifndef LVGL_PORT_TOUCH_H_
#define LVGL_PORT_TOUCH_H_

#include <stdint.h>

#include "lvgl.h"
#include "main.h"

#define TOUCH_I2C_ADDRESS (0x41 << 1)
#define TOUCH_REPORT_REGISTER 0x10
#define TOUCH_REPORT_SIZE 16
#define TOUCH_READ_TIMEOUT_MS 100

extern volatile uint8_t touch_irq;
extern volatile int32_t last_x;
extern volatile int32_t last_y;
extern volatile lv_indev_state_t last_state;

void lvgl_touchscreen_init(void);
void lvgl_touchscreen_read(lv_indev_t *indev, lv_indev_data_t *data);

#endif /* LVGL_PORT_TOUCH_H_ */
