/* DMA streams: the program sets them up and links them to their peripherals; the drivers of those
 * peripherals start and stop them, and the stream interrupts end in HAL_DMA_IRQHandler. */
#ifndef STM32H7XX_HAL_DMA_H_
#define STM32H7XX_HAL_DMA_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes streams by index records in two arrays of eight, one for each controller, whose
   addresses serve as a handle's Instance. The program fills Init, initialises the handle and links
   it to a peripheral handle; after that the two find each other through the linked field and
   Parent. Progress comes back through the callbacks, the state and error fields, and the count of
   items left. */
typedef struct { uint32_t index; } DMA_Stream_TypeDef;
extern DMA_Stream_TypeDef bt_dma1_streams[8];
extern DMA_Stream_TypeDef bt_dma2_streams[8];
#define DMA1_Stream0 (&bt_dma1_streams[0])
#define DMA1_Stream1 (&bt_dma1_streams[1])
#define DMA1_Stream2 (&bt_dma1_streams[2])
#define DMA1_Stream3 (&bt_dma1_streams[3])
#define DMA1_Stream4 (&bt_dma1_streams[4])
#define DMA1_Stream5 (&bt_dma1_streams[5])
#define DMA1_Stream6 (&bt_dma1_streams[6])
#define DMA1_Stream7 (&bt_dma1_streams[7])
#define DMA2_Stream0 (&bt_dma2_streams[0])
#define DMA2_Stream1 (&bt_dma2_streams[1])
#define DMA2_Stream2 (&bt_dma2_streams[2])
#define DMA2_Stream3 (&bt_dma2_streams[3])
#define DMA2_Stream4 (&bt_dma2_streams[4])
#define DMA2_Stream5 (&bt_dma2_streams[5])
#define DMA2_Stream6 (&bt_dma2_streams[6])
#define DMA2_Stream7 (&bt_dma2_streams[7])

typedef enum {
  HAL_DMA_STATE_RESET = 0x00U,
  HAL_DMA_STATE_READY = 0x01U,
  HAL_DMA_STATE_BUSY = 0x02U,
  HAL_DMA_STATE_ERROR = 0x03U,
  HAL_DMA_STATE_ABORT = 0x04U
} HAL_DMA_StateTypeDef;

typedef struct {
  uint32_t Request;
  uint32_t Direction;
  uint32_t PeriphInc;
  uint32_t MemInc;
  /* Width of one item on the peripheral side; the memory side has its own width below, and each
     takes its own family of macros. */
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
  void *Instance;
  DMA_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  /* Volatile because the stream's interrupt may change it while other code waits on it. */
  __IO HAL_DMA_StateTypeDef State;
  /* A callback receives only the DMA handle, so this is its way back to the peripheral's handle.
     Being void *, it must be cast to the very type that was linked. */
  void *Parent;
  /* Callbacks run in the context of the stream's interrupt handler, so they must be short and
     share data with the main program with care. */
  void (*XferCpltCallback)(struct __DMA_HandleTypeDef *hdma);
  void (*XferHalfCpltCallback)(struct __DMA_HandleTypeDef *hdma);
  void (*XferErrorCallback)(struct __DMA_HandleTypeDef *hdma);
  void (*XferAbortCallback)(struct __DMA_HandleTypeDef *hdma);
  __IO uint32_t ErrorCode;
} DMA_HandleTypeDef;

/* Errors are single bits and can add up: a transfer error with a FIFO error reads 0x03, so test
   with & and not with ==. */
#define HAL_DMA_ERROR_NONE 0x00000000U
#define HAL_DMA_ERROR_TE 0x00000001U
#define HAL_DMA_ERROR_FE 0x00000002U
#define HAL_DMA_ERROR_DME 0x00000004U
#define HAL_DMA_ERROR_TIMEOUT 0x00000020U
#define HAL_DMA_ERROR_PARAM 0x00000040U
#define HAL_DMA_ERROR_NO_XFER 0x00000080U
#define HAL_DMA_ERROR_NOT_SUPPORTED 0x00000100U
#define HAL_DMA_ERROR_BUSY 0x00000800U

/* Memory-to-memory copies have no peripheral to pace them, hence request 0; the others name the
   peripheral signal that triggers each item. */
#define DMA_REQUEST_MEM2MEM 0U
#define DMA_REQUEST_SPI2_RX 39U
#define DMA_REQUEST_SPI2_TX 40U
#define DMA_REQUEST_USART2_RX 43U
#define DMA_REQUEST_USART2_TX 44U
#define DMA_REQUEST_DCMI 75U
#define DMA_PERIPH_TO_MEMORY 0x00000000U
#define DMA_MEMORY_TO_PERIPH 0x00000040U
#define DMA_MEMORY_TO_MEMORY 0x00000080U
#define DMA_PINC_ENABLE 0x00000200U
#define DMA_PINC_DISABLE 0x00000000U
/* Without the increment every item goes to the same address, which suits a peripheral data
   register but not a buffer. */
#define DMA_MINC_ENABLE 0x00000400U
#define DMA_MINC_DISABLE 0x00000000U
#define DMA_PDATAALIGN_BYTE 0x00000000U
#define DMA_PDATAALIGN_HALFWORD 0x00000800U
#define DMA_PDATAALIGN_WORD 0x00001000U
/* Memory widths use other bits than peripheral widths: a word is 0x4000 here and 0x1000 above, so
   the two families cannot be swapped. */
#define DMA_MDATAALIGN_BYTE 0x00000000U
#define DMA_MDATAALIGN_HALFWORD 0x00002000U
#define DMA_MDATAALIGN_WORD 0x00004000U
#define DMA_NORMAL 0x00000000U
/* The count reloads at the end and the stream starts over at the beginning of the buffer, so data
   must be taken out before the next lap overwrites it. */
#define DMA_CIRCULAR 0x00000100U
#define DMA_PRIORITY_LOW 0x00000000U
#define DMA_PRIORITY_MEDIUM 0x00010000U
#define DMA_PRIORITY_HIGH 0x00020000U
#define DMA_PRIORITY_VERY_HIGH 0x00030000U
#define DMA_FIFOMODE_DISABLE 0x00000000U
#define DMA_FIFOMODE_ENABLE 0x00000004U
/* The FIFO holds 16 bytes, so the quarters are 4, 8, 12 and 16 bytes. */
#define DMA_FIFO_THRESHOLD_1QUARTERFULL 0x00000000U
#define DMA_FIFO_THRESHOLD_HALFFULL 0x00000001U
#define DMA_FIFO_THRESHOLD_3QUARTERSFULL 0x00000002U
#define DMA_FIFO_THRESHOLD_FULL 0x00000003U
#define DMA_MBURST_SINGLE 0x00000000U
/* A memory burst must fit the FIFO threshold: four words are 16 bytes and need the full threshold,
   four bytes fit any of them. */
#define DMA_MBURST_INC4 0x00800000U
#define DMA_MBURST_INC8 0x01000000U
#define DMA_MBURST_INC16 0x01800000U
#define DMA_PBURST_SINGLE 0x00000000U
#define DMA_PBURST_INC4 0x00200000U
#define DMA_PBURST_INC8 0x00400000U
#define DMA_PBURST_INC16 0x00600000U

#define DMA_IT_TC 0x00000010U
#define DMA_IT_HT 0x00000008U
#define DMA_IT_TE 0x00000004U
#define DMA_IT_DME 0x00000002U
#define DMA_IT_FE 0x00000080U

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef *hdma);
HAL_StatusTypeDef HAL_DMA_DeInit(DMA_HandleTypeDef *hdma);
/* DataLength counts items and not bytes: 100 word items move 400 bytes. */
HAL_StatusTypeDef HAL_DMA_Start(DMA_HandleTypeDef *hdma, uint32_t SrcAddress, uint32_t DstAddress,
                                uint32_t DataLength);
HAL_StatusTypeDef HAL_DMA_Start_IT(DMA_HandleTypeDef *hdma, uint32_t SrcAddress, uint32_t DstAddress,
                                   uint32_t DataLength);
HAL_StatusTypeDef HAL_DMA_Abort(DMA_HandleTypeDef *hdma);
HAL_StatusTypeDef HAL_DMA_Abort_IT(DMA_HandleTypeDef *hdma);
/* Call it from the interrupt handler of the stream that this handle drives. */
void HAL_DMA_IRQHandler(DMA_HandleTypeDef *hdma);
HAL_DMA_StateTypeDef HAL_DMA_GetState(DMA_HandleTypeDef *hdma);
uint32_t HAL_DMA_GetError(DMA_HandleTypeDef *hdma);

/* The stream's NDTR: the items it still has to move. */
uint32_t bt_dma_get_counter(const DMA_HandleTypeDef *hdma);
/* Counts down, so the position in a buffer is its length minus this value: with 256 items and 56
   left, 200 have been moved. */
#define __HAL_DMA_GET_COUNTER(__HANDLE__) bt_dma_get_counter(__HANDLE__)

/* Takes the DMA handle itself and not a pointer, because the macro applies & to it. Both handles
   are evaluated twice, so pass no expression with a side effect. The DMA handle must outlive the
   link, as only its address is stored. */
#define __HAL_LINKDMA(__HANDLE__, __PPP_DMA_FIELD__, __DMA_HANDLE__) \
  do {                                                               \
    (__HANDLE__)->__PPP_DMA_FIELD__ = &(__DMA_HANDLE__);             \
    (__DMA_HANDLE__).Parent = (__HANDLE__);                          \
  } while (0U)

#ifdef __cplusplus
}
#endif

#endif
