/*
 * Samples four inputs of port H every 50 ms and posts a GUI event for each level that differs from
 * the last one seen. A button's first change, in either direction, marks it as checked; once all
 * four are marked, a single passing test verdict follows. No failing verdict is sent from here.
 */
#include "buttonTask.h"

#include "guiTask.h"
#include "main.h"
#include "test.h"

#define BUTTONS_CNT 4

osThreadId_t buttonTaskHandle;
const osThreadAttr_t buttonTask_attributes = {
  .name = "buttonTask",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityLow,
};

/* By button index; a pressed button pulls its input low against the pull-up. */
static const uint16_t buttonPins[BUTTONS_CNT] = {GPIO_PIN_5, GPIO_PIN_4, GPIO_PIN_3, GPIO_PIN_2};

static void readButtons(uint8_t values[BUTTONS_CNT])
{
  for (uint8_t i = 0; i < BUTTONS_CNT; i++)
  {
    values[i] = HAL_GPIO_ReadPin(GPIOH, buttonPins[i]) == GPIO_PIN_SET ? 1 : 0;
  }
}

void buttonTask(void *argument)
{
  (void)argument;
  uint8_t buttonValue[BUTTONS_CNT];
  uint8_t buttonNewValue[BUTTONS_CNT];
  uint8_t buttonChecked[BUTTONS_CNT] = {0, 0, 0, 0};
  uint8_t buttonCheckedCount = 0;
  uint8_t reported = 0;

  /* The levels at start are the reference: a button held at power-on counts when released. */
  readButtons(buttonValue);

  for (;;)
  {
    /* Contact bounce that settles between two samples goes unseen, and so does a press released
       before the next sample. */
    osDelay(50);
    readButtons(buttonNewValue);
    for (uint8_t i = 0; i < BUTTONS_CNT; i++)
    {
      if (buttonNewValue[i] == buttonValue[i])
      {
        continue;
      }
      buttonValue[i] = buttonNewValue[i];
      if (!buttonChecked[i])
      {
        buttonChecked[i] = 1;
        buttonCheckedCount++;
      }
      GuiEvent_t event = {};
      event.type = GuiEventType_Button;
      event.data[0] = i;
      /* The GUI gets the inverse of the pin: level 0 is sent as 1, pressed. */
      event.data[1] = buttonNewValue[i] == 0 ? 1 : 0;
      osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
    }

    if (!reported && buttonCheckedCount == BUTTONS_CNT)
    {
      reported = 1;
      GuiEvent_t testReport = {};
      testReport.type = GuiEventType_Test;
      testReport.data[0] = TestType_Button;
      testReport.data[1] = TestResult_OK;
      osMessageQueuePut(guiEventQueueHandle, &testReport, 0, 0);
    }
  }
}
