/* SDMMC1 with the SD card. */
#ifndef STM32H7XX_HAL_SD_H_
#define STM32H7XX_HAL_SD_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the SD card interface, with block transfers by DMA. HAL_SD_Init prepares the port and
   card, the bus can then be widened, and the read and write calls start transfers that finish
   later through HAL_SD_IRQHandler and the callbacks. The handle keeps the buffers, context, state,
   errors and card data shared by these steps. */
typedef struct { uint32_t index; } SDMMC_TypeDef;
extern SDMMC_TypeDef bt_sdmmc1;
#define SDMMC1 (&bt_sdmmc1)

typedef struct {
  uint32_t ClockEdge;
  uint32_t ClockPowerSave;
  uint32_t BusWide;
  uint32_t HardwareFlowControl;
  /* On this family the card clock is the kernel clock divided by twice this value: 200 MHz with 4
     gives 25 MHz. */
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
  /* Multiply by LogBlockSize in 64 bits: 8388608 blocks of 512 bytes are 4 GiB, which wraps to 0
     in a uint32_t. */
  uint32_t LogBlockNbr;
  uint32_t LogBlockSize;
  uint32_t CardSpeed;
} HAL_SD_CardInfoTypeDef;

/* Describes the driver's handle, not the card, and is numbered differently: TRANSFER is 6 here but
   4 among the card states. */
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

/* A plain integer, so the compiler does not catch a mix-up with HAL_SD_StateTypeDef. */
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
/* Cards start on one data line; HAL_SD_ConfigWideBusOperation moves to four once the card is
   identified. */
#define SDMMC_BUS_WIDE_4B 0x00004000U
#define SDMMC_HARDWARE_FLOW_CONTROL_DISABLE 0x00000000U
#define SDMMC_BUS_WIDE_8B 0x00008000U

/* Error codes kept in ErrorCode. */
#define HAL_SD_ERROR_NONE 0x00000000U
/* Errors are separate bits and can combine, so test with a mask. */
#define HAL_SD_ERROR_CMD_CRC_FAIL 0x00000001U
#define HAL_SD_ERROR_DATA_CRC_FAIL 0x00000002U
#define HAL_SD_ERROR_CMD_RSP_TIMEOUT 0x00000004U
#define HAL_SD_ERROR_DATA_TIMEOUT 0x00000008U
#define HAL_SD_ERROR_ADDR_OUT_OF_RANGE 0x02000000U
#define HAL_SD_ERROR_GENERAL_UNKNOWN_ERR 0x00080000U
#define HAL_SD_ERROR_ILLEGAL_CMD 0x00400000U
#define HAL_SD_ERROR_INVALID_VOLTRANGE 0x01000000U
#define HAL_SD_ERROR_REQUEST_NOT_APPLICABLE 0x08000000U
#define HAL_SD_ERROR_PARAM 0x10000000U
#define HAL_SD_ERROR_UNSUPPORTED_FEATURE 0x20000000U
#define HAL_SD_ERROR_BUSY 0x40000000U

/* Card types and versions as the identification finds them. */
#define CARD_SDSC 0x00000000U
#define CARD_SDHC_SDXC 0x00000001U
#define CARD_SECURED 0x00000003U
#define CARD_V1_X 0x00000000U
#define CARD_V2_X 0x00000001U

/* Transfer context (Context). */
#define SD_CONTEXT_NONE 0x00000000U
#define SD_CONTEXT_READ_SINGLE_BLOCK 0x00000001U
#define SD_CONTEXT_READ_MULTIPLE_BLOCK 0x00000002U
#define SD_CONTEXT_WRITE_SINGLE_BLOCK 0x00000010U
#define SD_CONTEXT_WRITE_MULTIPLE_BLOCK 0x00000020U
/* Combined with a direction bit: a multi-block DMA read is 0x82. */
#define SD_CONTEXT_DMA 0x00000080U

#define BLOCKSIZE 512U

HAL_StatusTypeDef HAL_SD_Init(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_InitCard(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_ConfigWideBusOperation(SD_HandleTypeDef *hsd, uint32_t WideMode);
/* BlockAdd and NumberOfBlocks count blocks, so 8 blocks fill 4096 bytes. HAL_OK means started, not
   finished: keep pData valid until the completion or error callback. */
HAL_StatusTypeDef HAL_SD_ReadBlocks_DMA(SD_HandleTypeDef *hsd, uint8_t *pData, uint32_t BlockAdd, uint32_t NumberOfBlocks);
HAL_StatusTypeDef HAL_SD_WriteBlocks_DMA(SD_HandleTypeDef *hsd, const uint8_t *pData, uint32_t BlockAdd, uint32_t NumberOfBlocks);
/* After a write completes, the card may still be programming; wait for HAL_SD_CARD_TRANSFER before
   the next command. */
HAL_SD_CardStateTypeDef HAL_SD_GetCardState(SD_HandleTypeDef *hsd);
HAL_StatusTypeDef HAL_SD_GetCardInfo(SD_HandleTypeDef *hsd, HAL_SD_CardInfoTypeDef *pCardInfo);
HAL_StatusTypeDef HAL_SD_DeInit(SD_HandleTypeDef *hsd);
HAL_SD_StateTypeDef HAL_SD_GetState(SD_HandleTypeDef *hsd);
uint32_t HAL_SD_GetError(SD_HandleTypeDef *hsd);
void HAL_SD_IRQHandler(SD_HandleTypeDef *hsd);
void HAL_SD_MspDeInit(SD_HandleTypeDef *hsd);
void HAL_SD_MspInit(SD_HandleTypeDef *hsd);
/* The callbacks run in interrupt context, so keep them short and do not block. */
void HAL_SD_TxCpltCallback(SD_HandleTypeDef *hsd);
void HAL_SD_RxCpltCallback(SD_HandleTypeDef *hsd);
void HAL_SD_ErrorCallback(SD_HandleTypeDef *hsd);
void HAL_SD_AbortCallback(SD_HandleTypeDef *hsd);

#ifdef __cplusplus
}
#endif

#endif
