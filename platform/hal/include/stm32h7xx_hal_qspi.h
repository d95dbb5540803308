/* QUADSPI interface to the NOR flash, used in memory-mapped mode only. */
#ifndef STM32H7XX_HAL_QSPI_H_
#define STM32H7XX_HAL_QSPI_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the interface that maps the external flash into the address space. The program fills
   Init and calls HAL_QSPI_Init, then hands HAL_QSPI_MemoryMapped a command describing how a read
   is to be sent. After that, ordinary loads take the place of explicit transfers. */
typedef struct { uint32_t index; } QUADSPI_TypeDef;
extern QUADSPI_TypeDef bt_quadspi;
#define QUADSPI (&bt_quadspi)

typedef struct {
  uint32_t ClockPrescaler;
  uint32_t FifoThreshold;
  uint32_t SampleShifting;
  /* By HAL convention this is the number of address bits minus one: 64 MiB is 2 to the 26th, so
     the value is 25. */
  uint32_t FlashSize;
  uint32_t ChipSelectHighTime;
  uint32_t ClockMode;
  uint32_t FlashID;
  uint32_t DualFlash;
} QSPI_InitTypeDef;

typedef struct {
  QUADSPI_TypeDef *Instance;
  QSPI_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
  uint32_t Timeout;
} QSPI_HandleTypeDef;

/* In memory-mapped mode this is a template: the address and length come from each bus access,
   while the modes, sizes and dummy cycles must match what the flash expects. */
typedef struct {
  uint32_t Instruction;
  uint32_t Address;
  uint32_t AlternateBytes;
  uint32_t AddressSize;
  uint32_t AlternateBytesSize;
  uint32_t DummyCycles;
  uint32_t InstructionMode;
  uint32_t AddressMode;
  uint32_t AlternateByteMode;
  uint32_t DataMode;
  uint32_t NbData;
  uint32_t DdrMode;
  uint32_t DdrHoldHalfCycle;
  uint32_t SIOOMode;
} QSPI_CommandTypeDef;

typedef struct {
  /* Matters only when TimeOutActivation is enabled. */
  uint32_t TimeOutPeriod;
  uint32_t TimeOutActivation;
} QSPI_MemoryMappedTypeDef;

#define QSPI_SAMPLE_SHIFTING_NONE 0x00000000U
#define QSPI_SAMPLE_SHIFTING_HALFCYCLE 0x00000010U
#define QSPI_CS_HIGH_TIME_1_CYCLE 0x00000000U
/* Encoded as cycles minus one, shifted left by 8: 3 cycles give 0x200. */
#define QSPI_CS_HIGH_TIME_3_CYCLE 0x00000200U
#define QSPI_CLOCK_MODE_0 0x00000000U
#define QSPI_FLASH_ID_1 0x00000000U
#define QSPI_DUALFLASH_DISABLE 0x00000000U
#define QSPI_INSTRUCTION_NONE 0x00000000U
#define QSPI_INSTRUCTION_1_LINE 0x00000100U
#define QSPI_INSTRUCTION_2_LINES 0x00000200U
#define QSPI_INSTRUCTION_4_LINES 0x00000300U
#define QSPI_ADDRESS_NONE 0x00000000U
#define QSPI_ADDRESS_1_LINE 0x00000400U
#define QSPI_ADDRESS_2_LINES 0x00000800U
#define QSPI_ADDRESS_4_LINES 0x00000C00U
#define QSPI_ADDRESS_8_BITS 0x00000000U
#define QSPI_ADDRESS_16_BITS 0x00001000U
/* Three address bytes reach 16 MiB; a larger flash needs the 32-bit form. */
#define QSPI_ADDRESS_24_BITS 0x00002000U
#define QSPI_ADDRESS_32_BITS 0x00003000U
#define QSPI_ALTERNATE_BYTES_NONE 0x00000000U
#define QSPI_DATA_NONE 0x00000000U
#define QSPI_DATA_1_LINE 0x01000000U
#define QSPI_DATA_2_LINES 0x02000000U
#define QSPI_DATA_4_LINES 0x03000000U
#define QSPI_DDR_MODE_DISABLE 0x00000000U
#define QSPI_DDR_MODE_ENABLE 0x80000000U
#define QSPI_DDR_HHC_ANALOG_DELAY 0x00000000U
#define QSPI_SIOO_INST_EVERY_CMD 0x00000000U
/* Sends the opcode once, so the flash must be in a mode that accepts later reads without it. */
#define QSPI_SIOO_INST_ONLY_FIRST_CMD 0x10000000U
#define QSPI_TIMEOUT_COUNTER_DISABLE 0x00000000U
#define QSPI_TIMEOUT_COUNTER_ENABLE 0x00000008U

HAL_StatusTypeDef HAL_QSPI_Init(QSPI_HandleTypeDef *hqspi);
HAL_StatusTypeDef HAL_QSPI_MemoryMapped(QSPI_HandleTypeDef *hqspi, QSPI_CommandTypeDef *cmd, QSPI_MemoryMappedTypeDef *cfg);
#define HAL_QSPI_STATE_READY 0x01U
#define HAL_QSPI_STATE_BUSY_MEM_MAPPED 0x88U
uint32_t HAL_QSPI_GetState(QSPI_HandleTypeDef *hqspi);
void HAL_QSPI_MspInit(QSPI_HandleTypeDef *hqspi);

#ifdef __cplusplus
}
#endif

#endif
