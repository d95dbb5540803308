/* DMA2D: set up at start-up; its transfers belong to the task that uses it. */
#ifndef STM32H7XX_HAL_DMA2D_H_
#define STM32H7XX_HAL_DMA2D_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the DMA2D driver interface: the caller points a handle's Instance at DMA2D, fills Init
   and passes the handle to HAL_DMA2D_Init. DMA2D expands to the address of one global object, not
   to a register base. */
typedef struct { uint32_t index; } DMA2D_TypeDef;
extern DMA2D_TypeDef bt_dma2d;
#define DMA2D (&bt_dma2d)

typedef struct {
  uint32_t Mode;
  uint32_t ColorMode;
  uint32_t OutputOffset;
  uint32_t AlphaInverted;
  uint32_t RedBlueSwap;
  uint32_t BytesSwap;
  uint32_t LineOffsetMode;

} DMA2D_InitTypeDef;


typedef struct {
  DMA2D_TypeDef *Instance;
  DMA2D_InitTypeDef Init;

  HAL_LockTypeDef Lock;
  /* Volatile makes the compiler reload it at each read, so a polling loop sees changes. */
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} DMA2D_HandleTypeDef;

#define DMA2D_R2M 0x00030000U
#define DMA2D_M2M 0x00000000U
#define DMA2D_OUTPUT_ARGB8888 0x00000000U
#define DMA2D_OUTPUT_RGB565 0x00000002U

HAL_StatusTypeDef HAL_DMA2D_Init(DMA2D_HandleTypeDef *h);
void HAL_DMA2D_MspInit(DMA2D_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
