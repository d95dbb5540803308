/* I2C buses (polled transfers). */
#ifndef STM32H7XX_HAL_I2C_H_
#define STM32H7XX_HAL_I2C_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares a handle-based interface to two I2C buses. The program fills Init in an
   I2C_HandleTypeDef, points Instance at I2C1 or I2C3, calls HAL_I2C_Init and then passes the same
   handle to each transfer. A bus object holds an index and no registers, so the functions are the
   way to reach it. State and ErrorCode in the handle carry the outcome between calls. */
typedef struct { uint32_t index; } I2C_TypeDef;
extern I2C_TypeDef bt_i2c1, bt_i2c3;
#define I2C1 (&bt_i2c1)
#define I2C3 (&bt_i2c3)

typedef struct {
  uint32_t Timing;
  uint32_t OwnAddress1;
  uint32_t AddressingMode;
  uint32_t DualAddressMode;
  uint32_t OwnAddress2;
  uint32_t OwnAddress2Masks;
  uint32_t GeneralCallMode;
  uint32_t NoStretchMode;
} I2C_InitTypeDef;

/* BUSY contains the READY bit (0x24 & 0x20 is 0x20), so compare states for equality and not with a
   mask. */
typedef enum {
  HAL_I2C_STATE_RESET = 0x00U,
  HAL_I2C_STATE_READY = 0x20U,
  HAL_I2C_STATE_BUSY = 0x24U
} HAL_I2C_StateTypeDef;

/* RESET is 0, so a zeroed handle starts out as not yet initialised. */
typedef struct __I2C_HandleTypeDef {
  I2C_TypeDef *Instance;
  I2C_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_I2C_StateTypeDef State;
  volatile uint32_t ErrorCode;
  uint32_t AnalogFilter;
  uint32_t DigitalFilter;
} I2C_HandleTypeDef;

#define I2C_ADDRESSINGMODE_7BIT 0x00000001U
#define I2C_DUALADDRESS_DISABLE 0x00000000U
#define I2C_OA2_NOMASK 0x00U
#define I2C_GENERALCALL_DISABLE 0x00000000U
#define I2C_NOSTRETCH_DISABLE 0x00000000U
#define I2C_ANALOGFILTER_ENABLE 0x00000000U
/* The sense is inverted: the set bit turns the filter off, and a zero argument leaves it on. */
#define I2C_ANALOGFILTER_DISABLE 0x00001000U
/* The two size codes equal the number of address bytes sent. */
#define I2C_MEMADD_SIZE_8BIT 0x00000001U
#define I2C_MEMADD_SIZE_16BIT 0x00000002U
#define HAL_I2C_ERROR_NONE 0x00000000U
#define HAL_I2C_ERROR_AF 0x00000004U
#define HAL_I2C_ERROR_TIMEOUT 0x00000020U

HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef *hi2c);
HAL_StatusTypeDef HAL_I2CEx_ConfigAnalogFilter(I2C_HandleTypeDef *hi2c, uint32_t AnalogFilter);
HAL_StatusTypeDef HAL_I2CEx_ConfigDigitalFilter(I2C_HandleTypeDef *hi2c, uint32_t DigitalFilter);
/* By HAL convention DevAddress is the 7-bit address shifted left by one: device 0x1A is passed as
   0x34. */
HAL_StatusTypeDef HAL_I2C_Master_Transmit(I2C_HandleTypeDef *hi2c, uint16_t DevAddress, uint8_t *pData, uint16_t Size, uint32_t Timeout);
HAL_StatusTypeDef HAL_I2C_Master_Receive(I2C_HandleTypeDef *hi2c, uint16_t DevAddress, uint8_t *pData, uint16_t Size, uint32_t Timeout);
HAL_StatusTypeDef HAL_I2C_Mem_Write(I2C_HandleTypeDef *hi2c, uint16_t DevAddress, uint16_t MemAddress, uint16_t MemAddSize, uint8_t *pData, uint16_t Size, uint32_t Timeout);
HAL_StatusTypeDef HAL_I2C_Mem_Read(I2C_HandleTypeDef *hi2c, uint16_t DevAddress, uint16_t MemAddress, uint16_t MemAddSize, uint8_t *pData, uint16_t Size, uint32_t Timeout);
HAL_I2C_StateTypeDef HAL_I2C_GetState(I2C_HandleTypeDef *hi2c);
uint32_t HAL_I2C_GetError(I2C_HandleTypeDef *hi2c);
void HAL_I2C_MspInit(I2C_HandleTypeDef *hi2c);

#ifdef __cplusplus
}
#endif

#endif
