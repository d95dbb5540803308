/* LPTIM: set up at start-up; its transfers belong to the task that uses it. */
#ifndef STM32H7XX_HAL_LPTIM_H_
#define STM32H7XX_HAL_LPTIM_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the handle, settings and set-up calls of the low-power timer LPTIM1. The program fills
   Init, points Instance at LPTIM1 and calls HAL_LPTIM_Init. */
typedef struct { uint32_t index; } LPTIM_TypeDef;
extern LPTIM_TypeDef bt_lptim1;
#define LPTIM1 (&bt_lptim1)

typedef struct {
  uint32_t OutputPolarity;
  uint32_t UpdateMode;
  uint32_t CounterSource;
  uint32_t Input1Source;
  uint32_t Input2Source;
  struct { uint32_t Source; uint32_t Prescaler; } Clock;
  struct { uint32_t Source; } Trigger;

} LPTIM_InitTypeDef;


typedef struct {
  LPTIM_TypeDef *Instance;
  LPTIM_InitTypeDef Init;

  /* State here is a bare integer, so the compiler does not check what is stored in it. */
  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} LPTIM_HandleTypeDef;

#define LPTIM_CLOCKSOURCE_APBCLOCK_LPOSC 0x00000000U
#define LPTIM_PRESCALER_DIV1 0x00000000U
/* Must be set explicitly: it is the one nonzero option in this group, so a zeroed Init does not
   select the software trigger. */
#define LPTIM_TRIGSOURCE_SOFTWARE 0x0000FFFFU
#define LPTIM_OUTPUTPOLARITY_HIGH 0x00000000U
#define LPTIM_UPDATE_IMMEDIATE 0x00000000U
#define LPTIM_COUNTERSOURCE_INTERNAL 0x00000000U
#define LPTIM_INPUT1SOURCE_GPIO 0x00000000U
#define LPTIM_INPUT2SOURCE_GPIO 0x00000000U

HAL_StatusTypeDef HAL_LPTIM_Init(LPTIM_HandleTypeDef *h);
void HAL_LPTIM_MspInit(LPTIM_HandleTypeDef *h);
void HAL_LPTIM_IRQHandler(LPTIM_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
