/* DCMI: the camera interface, capturing into memory by DMA. */
#ifndef STM32H7XX_HAL_DCMI_H_
#define STM32H7XX_HAL_DCMI_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Captures camera frames through a handle that ties the interface to a DMA stream. The stream must
   be set up and linked before HAL_DCMI_Start_DMA, and frame ends and errors come back through the
   handle's callbacks. Lengths count words: a 320 by 240 frame with 2-byte pixels is 38400 words
   and fits one transfer, while 640 by 480 needs 153600 and does not. */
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


typedef enum {
  HAL_DCMI_STATE_RESET = 0x00U,
  HAL_DCMI_STATE_READY = 0x01U,
  HAL_DCMI_STATE_BUSY = 0x02U,
  HAL_DCMI_STATE_TIMEOUT = 0x03U,
  HAL_DCMI_STATE_ERROR = 0x04U,
  HAL_DCMI_STATE_SUSPENDED = 0x05U
} HAL_DCMI_StateTypeDef;

typedef struct __DCMI_HandleTypeDef {
  DCMI_TypeDef *Instance;
  DCMI_InitTypeDef Init;
  /* Filled by __HAL_LINKDMA, which also points the stream's Parent back at this handle. */
  DMA_HandleTypeDef *DMA_Handle;
  uint32_t XferCount;
  uint32_t XferSize;

  HAL_LockTypeDef Lock;
  /* Volatile because interrupt code may change it while the main program polls. */
  volatile HAL_DCMI_StateTypeDef State;
  volatile uint32_t ErrorCode;

  /* Set by HAL_DCMI_Init to the weak defaults below; the program may install its own. */
  void (*FrameEventCallback)(struct __DCMI_HandleTypeDef *hdcmi);
  /* Install an own handler after HAL_DCMI_Init, since the init would overwrite one set earlier. */
  void (*ErrorCallback)(struct __DCMI_HandleTypeDef *hdcmi);
} DCMI_HandleTypeDef;

/* Error codes are separate bits, so test them with &: an overrun together with a DMA error reads
   0x41, which equals neither constant. */
#define HAL_DCMI_ERROR_NONE 0x00000000U
#define HAL_DCMI_ERROR_OVR 0x00000001U
#define HAL_DCMI_ERROR_DMA 0x00000040U

#define DCMI_SYNCHRO_HARDWARE 0x00000000U
#define DCMI_SYNCHRO_EMBEDDED 0x00000010U
/* The nonzero polarity choices are the separate bits 0x20, 0x80 and 0x40, so one choice from each
   group can be ORed without overlap; all three together give 0xE0. */
#define DCMI_PCKPOLARITY_FALLING 0x00000000U
#define DCMI_PCKPOLARITY_RISING 0x00000020U
#define DCMI_VSPOLARITY_LOW 0x00000000U
#define DCMI_VSPOLARITY_HIGH 0x00000080U
#define DCMI_HSPOLARITY_LOW 0x00000000U
#define DCMI_HSPOLARITY_HIGH 0x00000040U
#define DCMI_CR_ALL_FRAME 0x00000000U
#define DCMI_EXTEND_DATA_8B 0x00000000U
#define DCMI_JPEG_DISABLE 0x00000000U
#define DCMI_BSM_ALL 0x00000000U
#define DCMI_OEBS_ODD 0x00000000U
#define DCMI_LSM_ALL 0x00000000U
#define DCMI_OELS_ODD 0x00000000U
#define DCMI_MODE_CONTINUOUS 0x00000000U
/* Snapshot takes a single frame and then stops, while continuous mode goes on until HAL_DCMI_Stop. */
#define DCMI_MODE_SNAPSHOT 0x00000002U

HAL_StatusTypeDef HAL_DCMI_Init(DCMI_HandleTypeDef *h);
void HAL_DCMI_MspInit(DCMI_HandleTypeDef *h);
/* pData is the buffer's address: on the chip a uint32_t, here wide enough for a host pointer.
 * Length is in 32-bit words, at most 65535 (one DMA transfer). */
HAL_StatusTypeDef HAL_DCMI_Start_DMA(DCMI_HandleTypeDef *h, uint32_t DCMI_Mode, uintptr_t pData, uint32_t Length);
HAL_StatusTypeDef HAL_DCMI_Stop(DCMI_HandleTypeDef *h);
void HAL_DCMI_IRQHandler(DCMI_HandleTypeDef *h);
HAL_DCMI_StateTypeDef HAL_DCMI_GetState(DCMI_HandleTypeDef *h);
uint32_t HAL_DCMI_GetError(DCMI_HandleTypeDef *h);
void HAL_DCMI_FrameEventCallback(DCMI_HandleTypeDef *h);
void HAL_DCMI_ErrorCallback(DCMI_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
