#include "guiTask.h"

#include "cameraTask.h"
#include "gui.h"
#include "lvgl_port_display.h"
#include "lvgl_port_touch.h"
#include "main.h"
#include "task.h"

osThreadId_t guiTaskHandle;
const osThreadAttr_t guiTask_attributes = {
  .name = "guiTask",
  .stack_size = 5120,
  .priority = (osPriority_t)osPriorityNormal,
};
osMessageQueueId_t guiEventQueueHandle;
const osMessageQueueAttr_t guiEventQueue_attributes = {
  .name = "guiEventQueue",
};

/* One event, one call: the words the update functions take as bytes are the low bytes; the
 * USB ids and the Ethernet ping time are passed whole. */
void guiDispatchEvent(const GuiEvent_t *event)
{
  switch (event->type)
  {
    case GuiEventType_Test:
      guiSetTestTableResult((TestType_t)(uint8_t)event->data[0], (TestResult_t)(uint8_t)event->data[1]);
      break;
    case GuiEventType_Button:
      guiSetLedState((uint8_t)event->data[0], (uint8_t)event->data[1]);
      break;
    case GuiEventType_Camera:
      guiUpdateCameraImage();
      break;
    case GuiEventType_Usb:
      guiSetUsbLabel((uint8_t)event->data[0], (uint8_t)event->data[1], event->data[2], event->data[3]);
      break;
    case GuiEventType_Rs485:
      guiUpdateRs485Ping((uint8_t)event->data[0]);
      break;
    case GuiEventType_Can:
      guiUpdateCanPing((uint8_t)event->data[0]);
      break;
    case GuiEventType_Eth:
      guiUpdateEthPing((uint8_t)event->data[0], event->data[1]);
      break;
    default:
      break;
  }
}

/* The glyph bitmaps and the logo live in the QSPI flash: without the mapping the screen cannot be
 * drawn (every text would read the unmapped window). The panel and backlight stay off, the camera
 * task still starts, and the events are taken and dropped so that the tests' queue never fills. */
static void guiRunWithoutScreen(void)
{
  GuiEvent_t event;
  cameraTaskHandle = osThreadNew(cameraTask, NULL, &cameraTask_attributes);
  for (;;)
  {
    (void)osMessageQueueGet(guiEventQueueHandle, &event, NULL, osWaitForever);
  }
}

void guiTask(void *argument)
{
  (void)argument;
  uint32_t callAgainAfterMs;
  GuiEvent_t event;

  if (HAL_QSPI_GetState(&hqspi) != HAL_QSPI_STATE_BUSY_MEM_MAPPED)
  {
    guiRunWithoutScreen();
  }

  lv_init();
  lvgl_display_init();
  lvgl_touchscreen_init();
  lv_theme_default_init(NULL, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                        &lv_font_montserrat_20);
  guiInit();
  lvgl_display_backlight_enable(1);
  lvgl_display_brightness_enable(1);
  cameraTaskHandle = osThreadNew(cameraTask, NULL, &cameraTask_attributes);

  for (;;)
  {
    callAgainAfterMs = lv_task_handler();
    vTaskDelay(callAgainAfterMs);
    lv_tick_inc(callAgainAfterMs);
    if (osMessageQueueGet(guiEventQueueHandle, &event, NULL, 0) != osOK)
    {
      continue;
    }
    guiDispatchEvent(&event);
  }
}
