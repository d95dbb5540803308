/* Loopback test of the fixture's wired pin pairs. */
#ifndef GPIOTEST_H_
#define GPIOTEST_H_

#include <stdbool.h>
#include <stdint.h>

#include "stm32h7xx_hal.h"

/* One wired pair: pinOut drives, the other end is read. When isInAnalog is true, hadc and
   adcChannel select the input and baseIn is NULL; otherwise baseIn and pinIn do. */
typedef struct {
  GPIO_TypeDef *baseIn;
  uint32_t pinIn;
  bool isInAnalog;
  ADC_HandleTypeDef *hadc;
  uint32_t adcChannel;
  GPIO_TypeDef *baseOut;
  uint32_t pinOut;
  const char *name;
} GpioTestPair_t;

#define GPIO_TEST_PAIRS 15

extern const GpioTestPair_t gpioTestPairs[GPIO_TEST_PAIRS];

bool gpioTest(void);
/* Gives 1 for a high level, 0 for a low one and -1 for anything between. */
int readAnalogInput(const GpioTestPair_t *pair);

#endif /* GPIOTEST_H_ */
