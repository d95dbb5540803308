/* Basic timers: TIM15 is the driver layer's 1 ms time base. */
#ifndef STM32H7XX_HAL_TIM_H_
#define STM32H7XX_HAL_TIM_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the timer handle and the calls that initialise, start and stop a periodic interrupt,
   whose handler reports each period through HAL_TIM_PeriodElapsedCallback. */
typedef struct { uint32_t index; } TIM_TypeDef;
extern TIM_TypeDef bt_tim15;
#define TIM15 (&bt_tim15)

typedef struct {
  /* The hardware divides by Prescaler + 1 and counts Period + 1 steps: 240 MHz with 239 and 999
     gives 1 MHz, then 1 ms. */
  uint32_t Prescaler;
  uint32_t CounterMode;
  uint32_t Period;
  uint32_t ClockDivision;
  uint32_t RepetitionCounter;
  uint32_t AutoReloadPreload;
} TIM_Base_InitTypeDef;

typedef enum {
  HAL_TIM_STATE_RESET = 0x00U,
  HAL_TIM_STATE_READY = 0x01U,
  HAL_TIM_STATE_BUSY = 0x02U
} HAL_TIM_StateTypeDef;

typedef struct __TIM_HandleTypeDef {
  TIM_TypeDef *Instance;
  TIM_Base_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  /* Start_IT accepts only READY, so Init has to come first and a running timer must be stopped
     before it is started again. */
  volatile HAL_TIM_StateTypeDef State;
} TIM_HandleTypeDef;

#define TIM_COUNTERMODE_UP 0x00000000U
#define TIM_CLOCKDIVISION_DIV1 0x00000000U
#define TIM_AUTORELOAD_PRELOAD_DISABLE 0x00000000U

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef *htim);
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef *htim);
HAL_StatusTypeDef HAL_TIM_Base_Stop_IT(TIM_HandleTypeDef *htim);
void HAL_TIM_IRQHandler(TIM_HandleTypeDef *htim);
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef *htim);
void HAL_TIM_Base_MspInit(TIM_HandleTypeDef *htim);

#ifdef __cplusplus
}
#endif

#endif
