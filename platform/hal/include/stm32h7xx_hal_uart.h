/* USART/UART: polled transmit, interrupt-driven receive, per-handle callbacks. */
#ifndef STM32H7XX_HAL_UART_H_
#define STM32H7XX_HAL_UART_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interrupt and flag registers the program writes directly; the rest lives in the model. */
typedef struct {
  uint32_t index;
  /* Volatile, because flags can change outside the code that polls them. */
  volatile uint32_t ISR;
  volatile uint32_t ICR;
} USART_TypeDef;

extern USART_TypeDef bt_usart1, bt_usart2, bt_usart6;
#define USART1 (&bt_usart1)
#define USART2 (&bt_usart2)
#define USART6 (&bt_usart6)
/* The clear register takes a 1 to clear a flag, so this mask is written to ICR to drop a framing
   error. */
#define USART_ICR_FECF (1UL << 1U)

typedef struct {
  uint32_t BaudRate;
  uint32_t WordLength;
  uint32_t StopBits;
  uint32_t Parity;
  uint32_t Mode;
  uint32_t HwFlowCtl;
  uint32_t OverSampling;
  uint32_t OneBitSampling;
  uint32_t ClockPrescaler;
} UART_InitTypeDef;

typedef struct {
  uint32_t AdvFeatureInit;
} UART_AdvFeatureInitTypeDef;

/* Bits rather than a plain sequence: 0x20 marks an initialised port, bit 0 a transmit and bit 1 a
   receive, so BUSY_TX is 0x21 and BUSY_RX is 0x22. */
typedef uint32_t HAL_UART_StateTypeDef;
#define HAL_UART_STATE_RESET 0x00000000U
#define HAL_UART_STATE_READY 0x00000020U
#define HAL_UART_STATE_BUSY 0x00000024U
#define HAL_UART_STATE_BUSY_TX 0x00000021U
#define HAL_UART_STATE_BUSY_RX 0x00000022U

typedef struct __UART_HandleTypeDef {
  USART_TypeDef *Instance;
  UART_InitTypeDef Init;
  UART_AdvFeatureInitTypeDef AdvancedInit;
  uint8_t *pTxBuffPtr;
  /* Sizes and counts are 16 bits wide, so one transfer holds at most 65535 items. */
  uint16_t TxXferSize;
  volatile uint16_t TxXferCount;
  /* An interrupt-driven receive fills this buffer after the call has returned, so the caller's
     memory must outlive the transfer. */
  uint8_t *pRxBuffPtr;
  uint16_t RxXferSize;
  volatile uint16_t RxXferCount;
  uint32_t FifoMode;
  uint32_t TxFifoThreshold;
  uint32_t RxFifoThreshold;
  DMA_HandleTypeDef *hdmatx;
  DMA_HandleTypeDef *hdmarx;
  HAL_LockTypeDef Lock;
  /* Kept apart from RxState so that a polled transmit can run while a receive is still pending. */
  volatile HAL_UART_StateTypeDef gState;
  volatile HAL_UART_StateTypeDef RxState;
  volatile uint32_t ErrorCode;
  /* Held per handle, so two ports can react differently to the same event without comparing
     Instance. */
  void (*TxCpltCallback)(struct __UART_HandleTypeDef *huart);
  void (*RxCpltCallback)(struct __UART_HandleTypeDef *huart);
  void (*ErrorCallback)(struct __UART_HandleTypeDef *huart);
  void (*MspInitCallback)(struct __UART_HandleTypeDef *huart);
} UART_HandleTypeDef;

/* The word length includes the parity bit: 8 data bits with even parity need UART_WORDLENGTH_9B. */
#define UART_WORDLENGTH_7B 0x10000000U
#define UART_WORDLENGTH_8B 0x00000000U
#define UART_WORDLENGTH_9B 0x00001000U
#define UART_STOPBITS_0_5 0x00001000U
#define UART_STOPBITS_1 0x00000000U
#define UART_STOPBITS_1_5 0x00003000U
#define UART_STOPBITS_2 0x00002000U
#define UART_PARITY_NONE 0x00000000U
#define UART_PARITY_EVEN 0x00000400U
#define UART_PARITY_ODD 0x00000600U
#define UART_MODE_RX 0x00000004U
#define UART_MODE_TX 0x00000008U
/* The OR of both directions: 0x4 | 0x8 = 0xC. */
#define UART_MODE_TX_RX 0x0000000CU
#define UART_HWCONTROL_NONE 0x00000000U
#define UART_HWCONTROL_RTS 0x00000100U
#define UART_HWCONTROL_CTS 0x00000200U
#define UART_HWCONTROL_RTS_CTS 0x00000300U
#define UART_OVERSAMPLING_16 0x00000000U
#define UART_OVERSAMPLING_8 0x00008000U
#define UART_ONE_BIT_SAMPLE_DISABLE 0x00000000U
#define UART_ONE_BIT_SAMPLE_ENABLE 0x00000800U
#define UART_PRESCALER_DIV1 0x00000000U
#define UART_ADVFEATURE_NO_INIT 0x00000000U
#define UART_TXFIFO_THRESHOLD_1_8 0x00000000U
#define UART_RXFIFO_THRESHOLD_1_8 0x00000000U
#define UART_FIFOMODE_DISABLE 0x00000000U
#define UART_FIFOMODE_ENABLE 0x20000000U
/* Error codes are single bits and can add up: a framing error with an overrun reads 0x4 | 0x8 =
   0xC, so test with a mask, not with equality. */
#define HAL_UART_ERROR_NONE 0x00000000U
#define HAL_UART_ERROR_PE 0x00000001U
#define HAL_UART_ERROR_NE 0x00000002U
#define HAL_UART_ERROR_FE 0x00000004U
#define HAL_UART_ERROR_ORE 0x00000008U

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *huart);
/* Blocks the caller until the data is out or Timeout, in milliseconds, has passed. */
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *huart, const uint8_t *pData, uint16_t Size, uint32_t Timeout);
/* Arms one transfer of Size items; continuous reception needs a new call after each completion. */
HAL_StatusTypeDef HAL_UART_Receive_IT(UART_HandleTypeDef *huart, uint8_t *pData, uint16_t Size);
HAL_StatusTypeDef HAL_UART_AbortReceive(UART_HandleTypeDef *huart);
/* To be called from the port's interrupt vector, as the receive makes progress only there. */
void HAL_UART_IRQHandler(UART_HandleTypeDef *huart);
void HAL_UART_MspInit(UART_HandleTypeDef *huart);
void HAL_UART_RxCpltCallback(UART_HandleTypeDef *huart);
void HAL_UART_TxCpltCallback(UART_HandleTypeDef *huart);
void HAL_UART_ErrorCallback(UART_HandleTypeDef *huart);
HAL_StatusTypeDef HAL_UARTEx_SetTxFifoThreshold(UART_HandleTypeDef *huart, uint32_t Threshold);
HAL_StatusTypeDef HAL_UARTEx_SetRxFifoThreshold(UART_HandleTypeDef *huart, uint32_t Threshold);
HAL_StatusTypeDef HAL_UARTEx_DisableFifoMode(UART_HandleTypeDef *huart);

#ifdef __cplusplus
}
#endif

#endif
