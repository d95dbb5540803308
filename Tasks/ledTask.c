#include "ledTask.h"

#include "main.h"

#define LEDS_COUNT 5

osThreadId_t ledTaskHandle;
const osThreadAttr_t ledTask_attributes = {
  .name = "ledTask",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityLow,
};
osMessageQueueId_t ledQueueHandle;
const osMessageQueueAttr_t ledQueue_attributes = {
  .name = "ledQueue",
};

typedef struct {
  GPIO_TypeDef *port;
  uint16_t pin;
} LedPin_t;

/* In id order: the titles of the LEDs tab name them after these pins. */
static const LedPin_t ledPins[LEDS_COUNT] = {
  {GPIOA, GPIO_PIN_0},
  {GPIOA, GPIO_PIN_5},
  {GPIOI, GPIO_PIN_11},
  {GPIOE, GPIO_PIN_6},
  {GPIOE, GPIO_PIN_5},
};

/* The LEDs are wired to the supply: driving the pin low lights them. */
void setLedState(uint8_t ledId, uint8_t enabled)
{
  if (ledId >= LEDS_COUNT)
  {
    return;
  }
  HAL_GPIO_WritePin(ledPins[ledId].port, ledPins[ledId].pin, enabled ? GPIO_PIN_RESET : GPIO_PIN_SET);
}

void ledTask(void *argument)
{
  (void)argument;
  uint8_t blinkingLeds[LEDS_COUNT] = {1, 1, 1, 1, 1};
  LedEvent_t ledEvent;

  for (;;)
  {
    /* One command per turn: the LEDs tab is a person clicking, a second of lag is fine. */
    if (osMessageQueueGet(ledQueueHandle, &ledEvent, NULL, 0) == osOK && ledEvent.ledId < LEDS_COUNT)
    {
      switch (ledEvent.ledState)
      {
        case LedState_On:
          blinkingLeds[ledEvent.ledId] = 0;
          setLedState(ledEvent.ledId, 1);
          break;
        case LedState_Off:
          blinkingLeds[ledEvent.ledId] = 0;
          setLedState(ledEvent.ledId, 0);
          break;
        case LedState_Blink:
          /* The pin is left alone: the LED joins the common flash below. */
          blinkingLeds[ledEvent.ledId] = 1;
          break;
        default:
          break;
      }
    }

    for (uint8_t i = 0; i < LEDS_COUNT; i++)
    {
      if (blinkingLeds[i])
      {
        setLedState(i, 1);
      }
    }
    osDelay(100);
    for (uint8_t i = 0; i < LEDS_COUNT; i++)
    {
      if (blinkingLeds[i])
      {
        setLedState(i, 0);
      }
    }
    osDelay(900);
  }
}
