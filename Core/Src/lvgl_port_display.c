/* Display port: brings the panel up, gives LVGL the two full-screen buffers in SDRAM (direct
 * mode) and swaps the scanned buffer at the vertical sync. */
#include "lvgl_port_display.h"

#include "cmsis_os.h"

lv_display_t *disp;

/* Panel registers written after its software reset: (register, value). */
static const uint8_t displayInitSequence[8][2] = {
    {0xB2, 0x50}, {0x80, 0x4B}, {0x81, 0xFF}, {0x82, 0x1A},
    {0x83, 0x88}, {0x84, 0x8F}, {0x85, 0x35}, {0x86, 0xB0},
};

void lvgl_display_init(void)
{
  HAL_DSI_Start(&hdsi);
  HAL_DSI_ConfigFlowControl(&hdsi, DSI_FLOW_CONTROL_ALL);
  if (LCD70DSI_Init() != HAL_OK)
  {
    Error_Handler();
  }

  disp = lv_display_create(MY_DISP_HOR_RES, MY_DISP_VER_RES);
  lv_display_set_buffers(disp, (void *)(uintptr_t)LVGL_BUFFER_1_ADDR_AT_SDRAM,
                         (void *)(uintptr_t)LVGL_BUFFER_2_ADDR_AT_SDRAM, LVGL_BUFFER_SIZE,
                         LV_DISPLAY_RENDER_MODE_DIRECT);
  /* The controller scans buffer 2 while LVGL draws its first frame into buffer 1. */
  HAL_LTDC_SetAddress(&hltdc, LVGL_BUFFER_2_ADDR_AT_SDRAM, 0);
  lv_display_set_flush_cb(disp, disp_flush);
}

HAL_StatusTypeDef LCD70DSI_Init(void)
{
  HAL_StatusTypeDef status;

  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_0, GPIO_PIN_RESET);
  osDelay(1);
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_0, GPIO_PIN_SET);
  osDelay(5);

  status = HAL_DSI_ShortWrite(&hdsi, 0, DSI_DCS_SHORT_PKT_WRITE_P0, 0x01, 0x00);
  if (status != HAL_OK)
  {
    return status;
  }
  osDelay(120);

  for (int i = 0; i < 8; i++)
  {
    status = HAL_DSI_ShortWrite(&hdsi, 0, DSI_DCS_SHORT_PKT_WRITE_P1, displayInitSequence[i][0],
                                displayInitSequence[i][1]);
    if (status != HAL_OK)
    {
      return status;
    }
  }
  osDelay(50);

  status = HAL_DSI_ShortWrite(&hdsi, 0, DSI_DCS_SHORT_PKT_WRITE_P0, 0x11, 0x00);
  if (status != HAL_OK)
  {
    return status;
  }
  osDelay(120);

  status = HAL_DSI_ShortWrite(&hdsi, 0, DSI_DCS_SHORT_PKT_WRITE_P0, 0x29, 0x00);
  if (status != HAL_OK)
  {
    return status;
  }
  osDelay(120);
  return HAL_OK;
}

void disp_flush(lv_display_t *display, const lv_area_t *area, uint8_t *px_map)
{
  (void)display;
  (void)area;
  (void)px_map;
  if (lv_display_flush_is_last(disp))
  {
    /* Everything the CPU drew must be in SDRAM before the controller reads it. */
    SCB_CleanInvalidateDCache();
    while (!(LTDC->CDSR & LTDC_CDSR_VSYNCS))
    {
    }
    HAL_LTDC_SetAddress(&hltdc, (uint32_t)(uintptr_t)lv_display_get_buf_active(disp)->data, 0);
  }
  lv_display_flush_ready(disp);
}

void lvgl_display_backlight_enable(uint8_t state)
{
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_11, state ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

void lvgl_display_backlight_change(void)
{
  HAL_GPIO_TogglePin(GPIOB, GPIO_PIN_11);
}

void lvgl_display_brightness_enable(uint8_t state)
{
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_11, state ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

void lvgl_display_brightness_change(void)
{
  HAL_GPIO_TogglePin(GPIOH, GPIO_PIN_11);
}
