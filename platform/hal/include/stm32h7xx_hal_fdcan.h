/* FDCAN controller in classic CAN mode. */
#ifndef STM32H7XX_HAL_FDCAN_H_
#define STM32H7XX_HAL_FDCAN_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the interface to one CAN controller: bit timing and message RAM layout are fixed at
   initialisation, filters then route received frames, and starting the controller opens bus
   traffic. Outgoing frames are queued with a header and data; received ones wait in a FIFO until
   HAL_FDCAN_GetRxMessage takes them out. New frames are announced through the interrupt handler
   and the handle's RxFifo0Callback, once the notification has been activated. */
typedef struct { uint32_t index; } FDCAN_GlobalTypeDef;
extern FDCAN_GlobalTypeDef bt_fdcan1;
#define FDCAN1 (&bt_fdcan1)

typedef struct {
  uint32_t FrameFormat;
  uint32_t Mode;
  FunctionalState AutoRetransmission;
  FunctionalState TransmitPause;
  FunctionalState ProtocolException;
  /* Together with the two segments this sets the bit rate, since a bit lasts 1 + NominalTimeSeg1 +
     NominalTimeSeg2 quanta. A 40 MHz clock with prescaler 5 and segments 13 and 2 gives 8 MHz / 16
     = 500 kbit/s. */
  uint32_t NominalPrescaler;
  uint32_t NominalSyncJumpWidth;
  uint32_t NominalTimeSeg1;
  uint32_t NominalTimeSeg2;
  /* The data-phase timing matters only for FD frames sent with bit rate switching; classic frames
     use the nominal timing throughout. */
  uint32_t DataPrescaler;
  uint32_t DataSyncJumpWidth;
  uint32_t DataTimeSeg1;
  uint32_t DataTimeSeg2;
  /* Start of this controller's area in the message RAM, in words. The RAM is shared between
     controllers, so areas must not overlap; the element counts and sizes below decide how long
     this one is. */
  uint32_t MessageRAMOffset;
  uint32_t StdFiltersNbr;
  uint32_t ExtFiltersNbr;
  uint32_t RxFifo0ElmtsNbr;
  uint32_t RxFifo0ElmtSize;
  uint32_t RxFifo1ElmtsNbr;
  uint32_t RxFifo1ElmtSize;
  uint32_t RxBuffersNbr;
  uint32_t RxBufferSize;
  uint32_t TxEventsNbr;
  uint32_t TxBuffersNbr;
  uint32_t TxFifoQueueElmtsNbr;
  uint32_t TxFifoQueueMode;
  uint32_t TxElmtSize;
} FDCAN_InitTypeDef;

typedef enum {
  HAL_FDCAN_STATE_RESET = 0x00U,
  HAL_FDCAN_STATE_READY = 0x01U,
  /* Means started, not briefly occupied: the HAL enters it in HAL_FDCAN_Start and accepts frames
     for sending only while it lasts. */
  HAL_FDCAN_STATE_BUSY = 0x02U,
  HAL_FDCAN_STATE_ERROR = 0x03U
} HAL_FDCAN_StateTypeDef;

typedef struct __FDCAN_HandleTypeDef {
  FDCAN_GlobalTypeDef *Instance;
  FDCAN_InitTypeDef Init;
  volatile HAL_FDCAN_StateTypeDef State;
  HAL_LockTypeDef Lock;
  uint32_t LatestTxFifoQRequest;
  volatile uint32_t ErrorCode;
  /* Per-handle callbacks (the driver is configured with USE_HAL_FDCAN_REGISTER_CALLBACKS). */
  void (*RxFifo0Callback)(struct __FDCAN_HandleTypeDef *hfdcan, uint32_t RxFifo0ITs);
  /* Names the struct by its tag because the typedef name does not exist until the closing line. */
  void (*MspInitCallback)(struct __FDCAN_HandleTypeDef *hfdcan);
} FDCAN_HandleTypeDef;

typedef struct {
  uint32_t IdType;
  /* Counts separately for standard and extended filters, and must stay below StdFiltersNbr or
     ExtFiltersNbr. */
  uint32_t FilterIndex;
  uint32_t FilterType;
  uint32_t FilterConfig;
  /* Meaning depends on FilterType: the ends of a range, two single identifiers, or an identifier
     with its mask. As a mask filter, 0x120 with 0x7F0 accepts 0x120 to 0x12F. */
  uint32_t FilterID1;
  uint32_t FilterID2;
  uint32_t RxBufferIndex;
  uint32_t IsCalibrationMsg;
} FDCAN_FilterTypeDef;

typedef struct {
  uint32_t Identifier;
  uint32_t IdType;
  uint32_t TxFrameType;
  /* Takes an FDCAN_DLC_BYTES_ code. Up to 8 it equals the byte count, beyond that it does not. */
  uint32_t DataLength;
  uint32_t ErrorStateIndicator;
  uint32_t BitRateSwitch;
  uint32_t FDFormat;
  uint32_t TxEventFifoControl;
  uint32_t MessageMarker;
} FDCAN_TxHeaderTypeDef;

typedef struct {
  uint32_t Identifier;
  uint32_t IdType;
  uint32_t RxFrameType;
  uint32_t DataLength;
  uint32_t ErrorStateIndicator;
  uint32_t BitRateSwitch;
  uint32_t FDFormat;
  uint32_t RxTimestamp;
  uint32_t FilterIndex;
  /* 0 when a filter element accepted the frame, 1 when it came in as a non-matching frame under
     the global filter. FilterIndex is meaningful only in the first case. */
  uint32_t IsFilterMatchingFrame;
} FDCAN_RxHeaderTypeDef;

#define FDCAN_FRAME_CLASSIC 0x00000000U
#define FDCAN_MODE_NORMAL 0x00000000U
/* Element sizes in message RAM words, made of two header words plus the data. 8 bytes give 2 + 2 =
   4 and 64 bytes give 2 + 16 = 18, or 0x12. They are not interchangeable with the DLC codes, where
   8 bytes is 8. */
#define FDCAN_DATA_BYTES_8 0x00000004U
#define FDCAN_DATA_BYTES_12 0x00000005U
#define FDCAN_DATA_BYTES_16 0x00000006U
#define FDCAN_DATA_BYTES_20 0x00000007U
#define FDCAN_DATA_BYTES_24 0x00000008U
#define FDCAN_DATA_BYTES_32 0x0000000AU
#define FDCAN_DATA_BYTES_48 0x0000000EU
#define FDCAN_DATA_BYTES_64 0x00000012U
#define FDCAN_TX_FIFO_OPERATION 0x00000000U
#define FDCAN_TX_QUEUE_OPERATION 0x00800000U
#define FDCAN_STANDARD_ID 0x00000000U
#define FDCAN_EXTENDED_ID 0x40000000U
#define FDCAN_DATA_FRAME 0x00000000U
#define FDCAN_REMOTE_FRAME 0x20000000U
#define FDCAN_DLC_BYTES_0 0x00000000U
#define FDCAN_DLC_BYTES_1 0x00000001U
#define FDCAN_DLC_BYTES_2 0x00000002U
#define FDCAN_DLC_BYTES_3 0x00000003U
#define FDCAN_DLC_BYTES_4 0x00000004U
#define FDCAN_DLC_BYTES_5 0x00000005U
#define FDCAN_DLC_BYTES_6 0x00000006U
#define FDCAN_DLC_BYTES_7 0x00000007U
#define FDCAN_DLC_BYTES_8 0x00000008U
#define FDCAN_DLC_BYTES_12 0x00000009U
#define FDCAN_DLC_BYTES_16 0x0000000AU
#define FDCAN_DLC_BYTES_20 0x0000000BU
#define FDCAN_DLC_BYTES_24 0x0000000CU
#define FDCAN_DLC_BYTES_32 0x0000000DU
#define FDCAN_DLC_BYTES_48 0x0000000EU
#define FDCAN_DLC_BYTES_64 0x0000000FU
#define FDCAN_ESI_ACTIVE 0x00000000U
#define FDCAN_BRS_OFF 0x00000000U
#define FDCAN_CLASSIC_CAN 0x00000000U
#define FDCAN_NO_TX_EVENTS 0x00000000U
#define FDCAN_FILTER_RANGE 0x00000000U
#define FDCAN_FILTER_DUAL 0x00000001U
#define FDCAN_FILTER_MASK 0x00000002U
#define FDCAN_FILTER_DISABLE 0x00000000U
#define FDCAN_FILTER_TO_RXFIFO0 0x00000001U
#define FDCAN_FILTER_TO_RXFIFO1 0x00000002U
#define FDCAN_FILTER_REJECT 0x00000003U
/* A different code set from the per-filter one above: FIFO 0 is 0 here but 1 there, and reject is
   2 here but 3 there. Use these only for the non-matching arguments of
   HAL_FDCAN_ConfigGlobalFilter. */
#define FDCAN_ACCEPT_IN_RX_FIFO0 0x00000000U
#define FDCAN_ACCEPT_IN_RX_FIFO1 0x00000001U
#define FDCAN_REJECT 0x00000002U
#define FDCAN_REJECT_REMOTE 0x00000001U
#define FDCAN_FILTER_REMOTE 0x00000000U
/* Starts just above the dedicated buffer numbers 0 to 63, so one RxLocation argument can name
   either a buffer or a FIFO. */
#define FDCAN_RX_FIFO0 0x00000040U
#define FDCAN_RX_FIFO1 0x00000041U
#define FDCAN_IT_RX_FIFO0_NEW_MESSAGE 0x00000001U
#define FDCAN_IT_RX_FIFO0_FULL 0x00000002U
#define FDCAN_IT_RX_FIFO0_MESSAGE_LOST 0x00000004U
#define FDCAN_IT_TX_COMPLETE 0x00000200U
#define FDCAN_IT_TX_ABORT_COMPLETE 0x00000400U
#define FDCAN_IT_BUS_OFF 0x02000000U
#define FDCAN_IT_LIST_RX_FIFO0 (FDCAN_IT_RX_FIFO0_NEW_MESSAGE | FDCAN_IT_RX_FIFO0_FULL | FDCAN_IT_RX_FIFO0_MESSAGE_LOST)
#define FDCAN_FLAG_RX_FIFO0_NEW_MESSAGE FDCAN_IT_RX_FIFO0_NEW_MESSAGE

#define FDCAN_ESI_PASSIVE 0x80000000U
#define FDCAN_BRS_ON 0x00100000U
#define FDCAN_FD_CAN 0x00200000U
#define FDCAN_FRAME_FD_NO_BRS 0x00000100U
#define FDCAN_FRAME_FD_BRS 0x00000300U
#define FDCAN_MODE_BUS_MONITORING 0x00000002U
#define FDCAN_MODE_INTERNAL_LOOPBACK 0x00000003U
#define FDCAN_MODE_EXTERNAL_LOOPBACK 0x00000004U
#define FDCAN_MODE_RESTRICTED_OPERATION 0x00000001U

#define HAL_FDCAN_ERROR_NONE 0x00000000U
#define HAL_FDCAN_ERROR_TIMEOUT 0x00000001U
#define HAL_FDCAN_ERROR_NOT_INITIALIZED 0x00000002U
#define HAL_FDCAN_ERROR_NOT_READY 0x00000004U
#define HAL_FDCAN_ERROR_NOT_STARTED 0x00000008U
#define HAL_FDCAN_ERROR_NOT_SUPPORTED 0x00000010U
#define HAL_FDCAN_ERROR_PARAM 0x00000020U
#define HAL_FDCAN_ERROR_FIFO_EMPTY 0x00000100U
#define HAL_FDCAN_ERROR_FIFO_FULL 0x00000200U

HAL_StatusTypeDef HAL_FDCAN_Init(FDCAN_HandleTypeDef *hfdcan);
HAL_StatusTypeDef HAL_FDCAN_ConfigFilter(FDCAN_HandleTypeDef *hfdcan, FDCAN_FilterTypeDef *sFilterConfig);
HAL_StatusTypeDef HAL_FDCAN_ConfigGlobalFilter(FDCAN_HandleTypeDef *hfdcan, uint32_t NonMatchingStd, uint32_t NonMatchingExt, uint32_t RejectRemoteStd, uint32_t RejectRemoteExt);
HAL_StatusTypeDef HAL_FDCAN_Start(FDCAN_HandleTypeDef *hfdcan);
HAL_StatusTypeDef HAL_FDCAN_Stop(FDCAN_HandleTypeDef *hfdcan);
/* BufferIndexes counts only for the transmit complete and abort complete interrupts; for the
   others it has no effect. */
HAL_StatusTypeDef HAL_FDCAN_ActivateNotification(FDCAN_HandleTypeDef *hfdcan, uint32_t ActiveITs, uint32_t BufferIndexes);
HAL_StatusTypeDef HAL_FDCAN_AddMessageToTxFifoQ(FDCAN_HandleTypeDef *hfdcan, const FDCAN_TxHeaderTypeDef *pTxHeader, const uint8_t *pTxData);
HAL_StatusTypeDef HAL_FDCAN_DeactivateNotification(FDCAN_HandleTypeDef *hfdcan, uint32_t InactiveITs);
/* Taking a message also frees its FIFO element. pRxData must have room for the received length,
   which the header reports as a DLC code. */
HAL_StatusTypeDef HAL_FDCAN_GetRxMessage(FDCAN_HandleTypeDef *hfdcan, uint32_t RxLocation, FDCAN_RxHeaderTypeDef *pRxHeader, uint8_t *pRxData);
uint32_t HAL_FDCAN_GetRxFifoFillLevel(FDCAN_HandleTypeDef *hfdcan, uint32_t RxFifo);
uint32_t HAL_FDCAN_GetTxFifoFreeLevel(FDCAN_HandleTypeDef *hfdcan);
void HAL_FDCAN_IRQHandler(FDCAN_HandleTypeDef *hfdcan);
void HAL_FDCAN_RxFifo0Callback(FDCAN_HandleTypeDef *hfdcan, uint32_t RxFifo0ITs);
void HAL_FDCAN_MspInit(FDCAN_HandleTypeDef *hfdcan);

#ifdef __cplusplus
}
#endif

#endif
