/* Loopback test of the fixture's wired pin pairs, before the kernel starts. */
#include "gpioTest.h"

#include <stdio.h>

#include "main.h"

/* The order is only the test order. PI9 drives two pairs, so it appears twice as output. The four
   analog rows leave the input port NULL and name an ADC channel, two on ADC3 and two on ADC1. */
const GpioTestPair_t gpioTestPairs[GPIO_TEST_PAIRS] = {
  {GPIOD, GPIO_PIN_6, false, NULL, 0, GPIOD, GPIO_PIN_5, "UART2.RX (PD6) - UART2.TX (PD5)"},
  {GPIOD, GPIO_PIN_3, false, NULL, 0, GPIOD, GPIO_PIN_4, "UART2.CTS (PD3) - UART2.RTS (PD4)"},
  {GPIOI, GPIO_PIN_8, false, NULL, 0, GPIOC, GPIO_PIN_7, "PORTI.8 (PI8) - PORTC.7 (PC7)"},
  {GPIOI, GPIO_PIN_10, false, NULL, 0, GPIOI, GPIO_PIN_9, "PORTI.10 (PI10) - PORTI.9 (PI9)"},
  {GPIOB, GPIO_PIN_5, false, NULL, 0, GPIOI, GPIO_PIN_9, "PORTB.5 (PB5) - PORTI.9 (PI9)"},
  {NULL, 0, true, &hadc3, ADC_CHANNEL_0, GPIOF, GPIO_PIN_9, "PC2_C (PC2_C) - UART7.CTS (PF9)"},
  {NULL, 0, true, &hadc3, ADC_CHANNEL_1, GPIOF, GPIO_PIN_8, "PC3_C (PC3_C) - UART7.RTS (PF8)"},
  {NULL, 0, true, &hadc1, ADC_CHANNEL_0, GPIOF, GPIO_PIN_6, "PA0_C (PA0_C) - UART7.RXD (PF6)"},
  {NULL, 0, true, &hadc1, ADC_CHANNEL_1, GPIOF, GPIO_PIN_7, "PA1_C (PA1_C) - UART7.TXD (PF7)"},
  {GPIOJ, GPIO_PIN_12, false, NULL, 0, GPIOJ, GPIO_PIN_13, "LCD.B0 (PJ12) - LCD.B1 (PJ13)"},
  {GPIOJ, GPIO_PIN_14, false, NULL, 0, GPIOJ, GPIO_PIN_15, "LCD.B2 (PJ14) - LCD.B3 (PJ15)"},
  {GPIOJ, GPIO_PIN_7, false, NULL, 0, GPIOJ, GPIO_PIN_8, "LCD.G0 (PJ7) - LCD.G1 (PJ8)"},
  {GPIOJ, GPIO_PIN_9, false, NULL, 0, GPIOJ, GPIO_PIN_10, "LCD.G2 (PJ9) - LCD.G3 (PJ10)"},
  {GPIOI, GPIO_PIN_15, false, NULL, 0, GPIOJ, GPIO_PIN_0, "LCD.R0 (PI15) - LCD.R1 (PJ0)"},
  {GPIOJ, GPIO_PIN_1, false, NULL, 0, GPIOJ, GPIO_PIN_2, "LCD.R2 (PJ1) - LCD.R3 (PJ2)"},
};

static const GPIO_InitTypeDef GPIO_InitStructInput = {0, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, 0};
static const GPIO_InitTypeDef GPIO_InitStructOutput = {0, GPIO_MODE_OUTPUT_PP, GPIO_PULLDOWN, GPIO_SPEED_FREQ_LOW, 0};

/* Classifies one 16-bit conversion as a logic level: 65200 gives 1, 120 gives 0, and 30000 gives
   -1, which gpioTest counts as a failure for both levels. */
int readAnalogInput(const GpioTestPair_t *pair)
{
  ADC_ChannelConfTypeDef sConfig = {0};
  uint32_t value;

  /* The channel is selected again on each call, because two pairs share each ADC and the sequence
     has a single rank. */
  sConfig.Channel = pair->adcChannel;
  sConfig.Rank = ADC_REGULAR_RANK_1;
  sConfig.SamplingTime = ADC_SAMPLETIME_1CYCLE_5;
  sConfig.SingleDiff = ADC_SINGLE_ENDED;
  sConfig.OffsetNumber = ADC_OFFSET_NONE;
  sConfig.Offset = 0;
  sConfig.OffsetSignedSaturation = DISABLE;
  HAL_ADC_ConfigChannel(pair->hadc, &sConfig);

  HAL_ADC_Start(pair->hadc);
  /* Whatever the wait gives, the data register is classified. */
  (void)HAL_ADC_PollForConversion(pair->hadc, 100);
  value = HAL_ADC_GetValue(pair->hadc) & 0xFFFF;
  /* Stopping leaves the ADC idle, which the next channel change requires. */
  HAL_ADC_Stop(pair->hadc);

  if (value > 65000)
  {
    return 1;
  }
  if (value < 500)
  {
    return 0;
  }
  return -1;
}

/* Gives digital and analog inputs the same 0 or 1 answer, so gpioTest needs no separate cases. */
static int readPair(const GpioTestPair_t *pair)
{
  if (pair->isInAnalog)
  {
    return readAnalogInput(pair);
  }
  return (int)HAL_GPIO_ReadPin(pair->baseIn, (uint16_t)pair->pinIn);
}

bool gpioTest(void)
{
  bool failed = false;
  GPIO_InitTypeDef init;

  /* All pins are set up before the first level is driven. Within a pair the input comes first, so
     a pin such as PI8, an output since MX_GPIO_Init, lets go of the wire before the other end
     drives it. The pins keep these modes afterwards. */
  for (int i = 0; i < GPIO_TEST_PAIRS; i++)
  {
    const GpioTestPair_t *pair = &gpioTestPairs[i];
    if (!pair->isInAnalog)
    {
      init = GPIO_InitStructInput;
      init.Pin = pair->pinIn;
      HAL_GPIO_Init(pair->baseIn, &init);
    }
    init = GPIO_InitStructOutput;
    init.Pin = pair->pinOut;
    HAL_GPIO_Init(pair->baseOut, &init);
  }

  /* Each pair must follow its output both ways. A wire stuck low passes the first check and fails
     the second, printing "(1)". A failure does not end the loop, so one run lists every bad pair. */
  for (int i = 0; i < GPIO_TEST_PAIRS; i++)
  {
    const GpioTestPair_t *pair = &gpioTestPairs[i];

    HAL_GPIO_WritePin(pair->baseOut, (uint16_t)pair->pinOut, GPIO_PIN_RESET);
    if (readPair(pair) != 0)
    {
      printf("GPIO test failed (0): %s\r\n", pair->name);
      failed = true;
    }

    HAL_GPIO_WritePin(pair->baseOut, (uint16_t)pair->pinOut, GPIO_PIN_SET);
    if (readPair(pair) != 1)
    {
      printf("GPIO test failed (1): %s\r\n", pair->name);
      failed = true;
    }

    /* Back to low, so the next pair is tested without this one driving high. */
    HAL_GPIO_WritePin(pair->baseOut, (uint16_t)pair->pinOut, GPIO_PIN_RESET);
  }

  return !failed;
}
