/* SDMMC1 with the SD card. */
#ifndef STM32H7XX_HAL_SD_H_
#define STM32H7XX_HAL_SD_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct { uint32_t index; } SDMMC_TypeDef;
extern SDMMC_TypeDef bt_sdmmc1;
#define SDMMC1 (&bt_sdmmc1)

typedef struct {
  uint32_t ClockEdge;
  uint32_t ClockPowerSave;
  uint32_t BusWide;
  uint32_t HardwareFlowControl;
  uint32_t ClockDiv;
  uint32_t TranceiverPresent;
} SD_InitTypeDef;

typedef struct {
  uint32_t CardType;
  uint32_t CardVersion;
  uint32_t Class;
  uint32_t RelCardAdd;
  uint32_t BlockNbr;
  uint32_t BlockSize;
  uint32_t LogBlockNbr;
  uint32_t LogBlockSize;
  uint32_t CardSpeed;
} HAL_SD_CardInfoTypeDef;

typedef enum {
  HAL_SD_STATE_RESET = 0x00000000U,
  HAL_SD_STATE_READY = 0x00000001U,
  HAL_SD_STATE_TIMEOUT = 0x00000002U,
  HAL_SD_STATE_BUSY = 0x00000003U,
  HAL_SD_STATE_PROGRAMMING = 0x00000004U,
  HAL_SD_STATE_RECEIVING = 0x00000005U,
  HAL_SD_STATE_TRANSFER = 0x00000006U,
  HAL_SD_STATE_ERROR = 0x0000000FU
} HAL_SD_StateTypeDef;

typedef uint32_t HAL_SD_CardStateTypeDef;
#define HAL_SD_CARD_READY 0x00000001U
#define HAL_SD_CARD_IDENTIFICATION 0x00000002U
#define HAL_SD_CARD_STANDBY 0x00000003U
#define HAL_SD_CARD_TRANSFER 0x00000004U
#define HAL_SD_CARD_SENDING 0x00000005U
#define HAL_SD_CARD_RECEIVING 0x00000006U
#define HAL_SD_CARD_PROGRAMMING 0x00000007U
#define HAL_SD_CARD_DISCONNECTED 0x00000008U
#define HAL_SD_CARD_ERROR 0x000000FFU

typedef struct {
  SDMMC_TypeDef *Instance;
  SD_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  uint8_t *pTxBuffPtr;
  uint32_t TxXferSize;
  uint8_t *pRxBuffPtr;
  uint32_t RxXferSize;
  volatile uint32_t Context;
  volatile HAL_SD_StateTypeDef State;
  volatile uint32_t ErrorCode;
  HAL_SD_CardInfoTypeDef SdCard;
} SD_HandleTypeDef;

#define SDMMC_CLOCK_EDGE_RISING 0x00000000U
#define SDMMC_CLOCK_POWER_SAVE_DISABLE 0x00000000U
#define SDMMC_BUS_WIDE_1B 0x00000000U
#define SDMMC_BUS_WIDE_4B 0x00004000U
#define SDMMC_HARDWARE_FLOW_CONTROL_DISABLE 0x00000000U
#define HAL_SD_ERROR_NONE 0x00000000U

HAL_StatusTypeDef HAL_SD_Init(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_InitCard(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_ConfigWideBusOperation(SD_HandleTypeDef *hsd, uint32_t WideMode);
HAL_StatusTypeDef HAL_SD_ReadBlocks_DMA(SD_HandleTypeDef *hsd, uint8_t *pData, uint32_t BlockAdd, uint32_t NumberOfBlocks);
HAL_StatusTypeDef HAL_SD_WriteBlocks_DMA(SD_HandleTypeDef *hsd, const uint8_t *pData, uint32_t BlockAdd, uint32_t NumberOfBlocks);
HAL_SD_CardStateTypeDef HAL_SD_GetCardState(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_GetCardInfo(SD_HandleTypeDef *hsd, HAL_SD_CardInfoTypeDef *pCardInfo);
void HAL_SD_IRQHandler(SD_HandleTypeDef *hsd);
void HAL_SD_MspInit(SD_HandleTypeDef *hsd);
void HAL_SD_TxCpltCallback(SD_HandleTypeDef *hsd);
void HAL_SD_RxCpltCallback(SD_HandleTypeDef *hsd);
void HAL_SD_ErrorCallback(SD_HandleTypeDef *hsd);
void HAL_SD_AbortCallback(SD_HandleTypeDef *hsd);

#ifdef __cplusplus
}
#endif

#endif
