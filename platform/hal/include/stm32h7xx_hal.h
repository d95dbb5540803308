/* The driver layer as the board program includes it. */
#ifndef STM32H7XX_HAL_H_
#define STM32H7XX_HAL_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_cortex.h"
#include "stm32h7xx_hal_rcc.h"
#include "stm32h7xx_hal_gpio.h"
#include "stm32h7xx_hal_dma.h"
#include "stm32h7xx_hal_tim.h"
#include "stm32h7xx_hal_uart.h"
#include "stm32h7xx_hal_sdram.h"
#include "stm32h7xx_hal_qspi.h"
#include "stm32h7xx_hal_adc.h"
#include "stm32h7xx_hal_i2c.h"
#include "stm32h7xx_hal_i2s.h"
#include "stm32h7xx_hal_ltdc.h"
#include "stm32h7xx_hal_dsi.h"
#include "stm32h7xx_hal_dma2d.h"
#include "stm32h7xx_hal_dcmi.h"
#include "stm32h7xx_hal_lptim.h"
#include "stm32h7xx_hal_fdcan.h"
#include "stm32h7xx_hal_sd.h"
#include "stm32h7xx_hal_eth.h"
#include "stm32h7xx_hal_hcd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pulls in the common definitions first and then the peripheral headers, so a program needs one
   include, and declares start-up and tick functions with C linkage for C and C++ callers alike.
   The tick priority of 15 is the least urgent level that four priority bits can hold. */
#define TICK_INT_PRIORITY 15U
#define HSE_VALUE 25000000U
#define LSE_VALUE 32768U

typedef enum { HAL_TICK_FREQ_1KHZ = 1U } HAL_TickFreqTypeDef;

/* Volatile, so a waiting loop loads it afresh on each pass. Stepped at 1 kHz, 32 bits wrap after
   about 49.7 days; compare times by unsigned difference, as 5 - 0xFFFFFFFB = 10. */
extern volatile uint32_t uwTick;
extern uint32_t uwTickPrio;
extern HAL_TickFreqTypeDef uwTickFreq;

HAL_StatusTypeDef HAL_Init(void);
void HAL_MspInit(void);
HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority);
void HAL_IncTick(void);
uint32_t HAL_GetTick(void);
void HAL_Delay(uint32_t Delay);

#ifdef __cplusplus
}
#endif

#endif
