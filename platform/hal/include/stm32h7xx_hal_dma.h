/* DMA streams: the program sets them up and links them to their peripherals. */
#ifndef STM32H7XX_HAL_DMA_H_
#define STM32H7XX_HAL_DMA_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct { uint32_t index; } DMA_Stream_TypeDef;
extern DMA_Stream_TypeDef bt_dma1_streams[8];
#define DMA1_Stream0 (&bt_dma1_streams[0])
#define DMA1_Stream1 (&bt_dma1_streams[1])
#define DMA1_Stream2 (&bt_dma1_streams[2])
#define DMA1_Stream3 (&bt_dma1_streams[3])
#define DMA1_Stream4 (&bt_dma1_streams[4])

typedef struct {
  uint32_t Request;
  uint32_t Direction;
  uint32_t PeriphInc;
  uint32_t MemInc;
  uint32_t PeriphDataAlignment;
  uint32_t MemDataAlignment;
  uint32_t Mode;
  uint32_t Priority;
  uint32_t FIFOMode;
  uint32_t FIFOThreshold;
  uint32_t MemBurst;
  uint32_t PeriphBurst;
} DMA_InitTypeDef;

typedef struct __DMA_HandleTypeDef {
  DMA_Stream_TypeDef *Instance;
  DMA_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  void *Parent;
  volatile uint32_t ErrorCode;
} DMA_HandleTypeDef;

#define DMA_REQUEST_SPI2_RX 39U
#define DMA_REQUEST_SPI2_TX 40U
#define DMA_REQUEST_USART2_RX 43U
#define DMA_REQUEST_USART2_TX 44U
#define DMA_REQUEST_DCMI 75U
#define DMA_PERIPH_TO_MEMORY 0x00000000U
#define DMA_MEMORY_TO_PERIPH 0x00000040U
#define DMA_PINC_ENABLE 0x00000200U
#define DMA_PINC_DISABLE 0x00000000U
#define DMA_MINC_ENABLE 0x00000400U
#define DMA_MINC_DISABLE 0x00000000U
#define DMA_PDATAALIGN_BYTE 0x00000000U
#define DMA_PDATAALIGN_HALFWORD 0x00000800U
#define DMA_PDATAALIGN_WORD 0x00001000U
#define DMA_MDATAALIGN_BYTE 0x00000000U
#define DMA_MDATAALIGN_HALFWORD 0x00002000U
#define DMA_MDATAALIGN_WORD 0x00004000U
#define DMA_NORMAL 0x00000000U
#define DMA_CIRCULAR 0x00000100U
#define DMA_PRIORITY_LOW 0x00000000U
#define DMA_FIFOMODE_DISABLE 0x00000000U
#define DMA_FIFOMODE_ENABLE 0x00000004U
#define DMA_FIFO_THRESHOLD_FULL 0x00000003U
#define DMA_MBURST_SINGLE 0x00000000U
#define DMA_PBURST_SINGLE 0x00000000U

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef *hdma);
void HAL_DMA_IRQHandler(DMA_HandleTypeDef *hdma);

#define __HAL_LINKDMA(__HANDLE__, __PPP_DMA_FIELD__, __DMA_HANDLE__) \
  do {                                                               \
    (__HANDLE__)->__PPP_DMA_FIELD__ = &(__DMA_HANDLE__);             \
    (__DMA_HANDLE__).Parent = (__HANDLE__);                          \
  } while (0U)

#ifdef __cplusplus
}
#endif

#endif
