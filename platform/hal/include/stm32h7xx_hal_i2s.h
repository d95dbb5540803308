/* I2S: the serial audio port, master full duplex, with its transfers by DMA. */
#ifndef STM32H7XX_HAL_I2S_H_
#define STM32H7XX_HAL_I2S_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the audio port's handle, settings and calls for streaming both directions at once.
   After HAL_I2S_Init, one HAL_I2SEx_TransmitReceive_DMA call starts the two DMA streams, and
   progress is reported through the callback pointers in the handle. The state and error words are
   volatile because interrupt code can change them behind a reader's back. */
typedef struct { uint32_t index; } I2S_TypeDef;
extern I2S_TypeDef bt_spi2;
#define SPI2 (&bt_spi2)

typedef struct {
  uint32_t Mode;
  uint32_t Standard;
  uint32_t DataFormat;
  uint32_t MCLKOutput;
  uint32_t AudioFreq;
  uint32_t CPOL;
  uint32_t FirstBit;
  uint32_t WSInversion;
  uint32_t Data24BitAlignment;
  uint32_t MasterKeepIOState;

} I2S_InitTypeDef;


/* BUSY_TX_RX (5) shares bit 0 with READY (1), so test these by equality. */
typedef enum {
  HAL_I2S_STATE_RESET = 0x00U,
  HAL_I2S_STATE_READY = 0x01U,
  HAL_I2S_STATE_BUSY = 0x02U,
  HAL_I2S_STATE_BUSY_TX_RX = 0x05U,
  HAL_I2S_STATE_ERROR = 0x07U
} HAL_I2S_StateTypeDef;

typedef struct __I2S_HandleTypeDef {
  I2S_TypeDef *Instance;
  I2S_InitTypeDef Init;
  uint16_t *pTxBuffPtr;
  uint16_t *pRxBuffPtr;
  /* Both streams have to be attached before a DMA transfer starts, one for each direction. */
  DMA_HandleTypeDef *hdmatx;
  DMA_HandleTypeDef *hdmarx;

  HAL_LockTypeDef Lock;
  volatile HAL_I2S_StateTypeDef State;
  volatile uint32_t ErrorCode;

  /* Set by HAL_I2S_Init to the weak defaults below; the program may install its own. */
  void (*TxRxCpltCallback)(struct __I2S_HandleTypeDef *hi2s);
  /* Signals the midpoint of the buffers. With circular DMA the first half can then be refilled and
     read while the second half is moving; the full callback gives the second half back. */
  void (*TxRxHalfCpltCallback)(struct __I2S_HandleTypeDef *hi2s);
  /* Install any of the three handlers after HAL_I2S_Init, since that call overwrites the pointers
     with its defaults. */
  void (*ErrorCallback)(struct __I2S_HandleTypeDef *hi2s);
} I2S_HandleTypeDef;

/* Apart from NONE each code is its own bit, so overrun and underrun together read as 0x06. */
#define HAL_I2S_ERROR_NONE 0x00000000U
#define HAL_I2S_ERROR_TIMEOUT 0x00000001U
#define HAL_I2S_ERROR_OVR 0x00000002U
#define HAL_I2S_ERROR_UDR 0x00000004U
#define HAL_I2S_ERROR_DMA 0x00000008U
#define HAL_I2S_ERROR_PRESCALER 0x00000010U

#define I2S_MODE_MASTER_FULLDUPLEX 0x00000004U
#define I2S_STANDARD_PHILIPS 0x00000000U
#define I2S_DATAFORMAT_16B 0x00000000U
#define I2S_MCLKOUTPUT_ENABLE 0x02000000U
#define I2S_MCLKOUTPUT_DISABLE 0x00000000U
#define I2S_AUDIOFREQ_192K 192000U
#define I2S_AUDIOFREQ_96K 96000U
#define I2S_AUDIOFREQ_48K 48000U
/* The rate constants are plain hertz, with names that drop the fraction: 44K is 44100, 22K is
   22050 and 11K is 11025. */
#define I2S_AUDIOFREQ_44K 44100U
#define I2S_AUDIOFREQ_32K 32000U
#define I2S_AUDIOFREQ_22K 22050U
#define I2S_AUDIOFREQ_16K 16000U
#define I2S_AUDIOFREQ_11K 11025U
#define I2S_AUDIOFREQ_8K 8000U
#define I2S_CPOL_LOW 0x00000000U
#define I2S_FIRSTBIT_MSB 0x00000000U
#define I2S_WS_INVERSION_DISABLE 0x00000000U
#define I2S_DATA_24BIT_ALIGNMENT_RIGHT 0x00000000U
#define I2S_MASTER_KEEP_IO_STATE_DISABLE 0x00000000U

HAL_StatusTypeDef HAL_I2S_Init(I2S_HandleTypeDef *h);
void HAL_I2S_MspInit(I2S_HandleTypeDef *h);
/* Full duplex: Size samples each way (16-bit data). */
HAL_StatusTypeDef HAL_I2SEx_TransmitReceive_DMA(I2S_HandleTypeDef *h, uint16_t *pTxData, uint16_t *pRxData,
                                                uint16_t Size);
HAL_StatusTypeDef HAL_I2S_DMAStop(I2S_HandleTypeDef *h);
void HAL_I2S_IRQHandler(I2S_HandleTypeDef *h);
HAL_I2S_StateTypeDef HAL_I2S_GetState(I2S_HandleTypeDef *h);
uint32_t HAL_I2S_GetError(I2S_HandleTypeDef *h);
void HAL_I2SEx_TxRxCpltCallback(I2S_HandleTypeDef *h);
void HAL_I2SEx_TxRxHalfCpltCallback(I2S_HandleTypeDef *h);
void HAL_I2S_ErrorCallback(I2S_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
