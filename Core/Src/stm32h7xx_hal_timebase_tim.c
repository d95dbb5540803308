/* The driver layer's 1 ms time base on TIM15: the kernel owns SysTick. */
#include "main.h"

TIM_HandleTypeDef htim15;

HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority)
{
  RCC_ClkInitTypeDef clkconfig;
  uint32_t uwTimclock;
  uint32_t uwPrescalerValue;
  uint32_t pFLatency;

  if (TickPriority > 15U)
  {
    return HAL_ERROR;
  }

  HAL_NVIC_SetPriority(TIM15_IRQn, TickPriority, 0U);
  HAL_NVIC_EnableIRQ(TIM15_IRQn);
  uwTickPrio = TickPriority;

  __HAL_RCC_TIM15_CLK_ENABLE();

  HAL_RCC_GetClockConfig(&clkconfig, &pFLatency);
  /* Timers on APB2 run at twice the bus clock while the bus is divided. */
  uwTimclock = 2U * HAL_RCC_GetPCLK2Freq();

  /* Count at 1 MHz, overflow every millisecond. */
  uwPrescalerValue = (uint32_t)((uwTimclock / 1000000U) - 1U);

  htim15.Instance = TIM15;
  htim15.Init.Period = (1000000U / 1000U) - 1U;
  htim15.Init.Prescaler = uwPrescalerValue;
  htim15.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim15.Init.CounterMode = TIM_COUNTERMODE_UP;

  if (HAL_TIM_Base_Init(&htim15) == HAL_OK)
  {
    return HAL_TIM_Base_Start_IT(&htim15);
  }
  return HAL_ERROR;
}
