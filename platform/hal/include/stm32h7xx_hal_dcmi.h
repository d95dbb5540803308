/* DCMI: set up at start-up; its transfers belong to the task that uses it. */
#ifndef STM32H7XX_HAL_DCMI_H_
#define STM32H7XX_HAL_DCMI_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct { uint32_t index; } DCMI_TypeDef;
extern DCMI_TypeDef bt_dcmi;
#define DCMI (&bt_dcmi)

typedef struct {
  uint32_t SynchroMode;
  uint32_t PCKPolarity;
  uint32_t VSPolarity;
  uint32_t HSPolarity;
  uint32_t CaptureRate;
  uint32_t ExtendedDataMode;
  uint32_t JPEGMode;
  uint32_t ByteSelectMode;
  uint32_t ByteSelectStart;
  uint32_t LineSelectMode;
  uint32_t LineSelectStart;

} DCMI_InitTypeDef;


typedef struct {
  DCMI_TypeDef *Instance;
  DCMI_InitTypeDef Init;
  DMA_HandleTypeDef *DMA_Handle;

  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} DCMI_HandleTypeDef;

#define DCMI_SYNCHRO_HARDWARE 0x00000000U
#define DCMI_PCKPOLARITY_RISING 0x00000020U
#define DCMI_VSPOLARITY_HIGH 0x00000080U
#define DCMI_HSPOLARITY_HIGH 0x00000040U
#define DCMI_CR_ALL_FRAME 0x00000000U
#define DCMI_EXTEND_DATA_8B 0x00000000U
#define DCMI_JPEG_DISABLE 0x00000000U
#define DCMI_BSM_ALL 0x00000000U
#define DCMI_OEBS_ODD 0x00000000U
#define DCMI_LSM_ALL 0x00000000U
#define DCMI_OELS_ODD 0x00000000U
#define DCMI_MODE_CONTINUOUS 0x00000000U
#define DCMI_MODE_SNAPSHOT 0x00000002U

HAL_StatusTypeDef HAL_DCMI_Init(DCMI_HandleTypeDef *h);
void HAL_DCMI_MspInit(DCMI_HandleTypeDef *h);
void HAL_DCMI_IRQHandler(DCMI_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
