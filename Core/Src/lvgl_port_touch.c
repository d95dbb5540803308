/* Touch input port: the interrupt fetches the touch report, LVGL's poll takes the last one. Each
 * controller interrupt gives one pressed report; a poll without a new interrupt is a release. */
#include "lvgl_port_touch.h"

#include <string.h>

volatile uint8_t touch_irq;
volatile int32_t last_x;
volatile int32_t last_y;
volatile lv_indev_state_t last_state;

void lvgl_touchscreen_init(void)
{
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_6, GPIO_PIN_SET);
  HAL_Delay(10);
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_6, GPIO_PIN_RESET);
  HAL_Delay(10);
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_6, GPIO_PIN_SET);
  HAL_Delay(10);

  lv_indev_t *indev = lv_indev_create();
  lv_indev_set_type(indev, LV_INDEV_TYPE_POINTER);
  lv_indev_set_read_cb(indev, lvgl_touchscreen_read);
}

void HAL_GPIO_EXTI_Callback(uint16_t GPIO_Pin)
{
  if (GPIO_Pin != GPIO_PIN_10)
  {
    return;
  }
  touch_irq = 1;
  uint8_t buffer[TOUCH_REPORT_SIZE];
  memset(buffer, 0, sizeof(buffer));
  if (HAL_I2C_Mem_Read(&hi2c3, TOUCH_I2C_ADDRESS, TOUCH_REPORT_REGISTER, I2C_MEMADD_SIZE_8BIT, buffer,
                       TOUCH_REPORT_SIZE, TOUCH_READ_TIMEOUT_MS) == HAL_OK)
  {
    last_x = (int32_t)(buffer[3] & 0x0F) * 256 + buffer[2];
    last_y = (int32_t)(buffer[5] & 0x0F) * 256 + buffer[4];
    last_state = LV_INDEV_STATE_PRESSED;
  }
  else
  {
    last_state = LV_INDEV_STATE_RELEASED;
  }
}

void lvgl_touchscreen_read(lv_indev_t *indev, lv_indev_data_t *data)
{
  (void)indev;
  if (touch_irq)
  {
    touch_irq = 0;
    data->point.x = last_x;
    data->point.y = last_y;
    data->state = last_state;
  }
  else
  {
    last_state = LV_INDEV_STATE_RELEASED;
  }
}
