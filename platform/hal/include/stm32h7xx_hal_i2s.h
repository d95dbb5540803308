/* I2S: set up at start-up; its transfers belong to the task that uses it. */
#ifndef STM32H7XX_HAL_I2S_H_
#define STM32H7XX_HAL_I2S_H_

#include "stm32h7xx_hal_def.h"
#include "stm32h7xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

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


typedef struct {
  I2S_TypeDef *Instance;
  I2S_InitTypeDef Init;
  DMA_HandleTypeDef *hdmatx;
  DMA_HandleTypeDef *hdmarx;

  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
} I2S_HandleTypeDef;

#define I2S_MODE_MASTER_FULLDUPLEX 0x00000004U
#define I2S_STANDARD_PHILIPS 0x00000000U
#define I2S_DATAFORMAT_16B 0x00000000U
#define I2S_MCLKOUTPUT_ENABLE 0x02000000U
#define I2S_AUDIOFREQ_48K 0x0000BB80U
#define I2S_CPOL_LOW 0x00000000U
#define I2S_FIRSTBIT_MSB 0x00000000U
#define I2S_WS_INVERSION_DISABLE 0x00000000U
#define I2S_DATA_24BIT_ALIGNMENT_RIGHT 0x00000000U
#define I2S_MASTER_KEEP_IO_STATE_DISABLE 0x00000000U

HAL_StatusTypeDef HAL_I2S_Init(I2S_HandleTypeDef *h);
void HAL_I2S_MspInit(I2S_HandleTypeDef *h);
void HAL_I2S_IRQHandler(I2S_HandleTypeDef *h);

#ifdef __cplusplus
}
#endif

#endif
