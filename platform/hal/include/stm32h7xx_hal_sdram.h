/* FMC SDRAM controller. */
#ifndef STM32H7XX_HAL_SDRAM_H_
#define STM32H7XX_HAL_SDRAM_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a program bring up external SDRAM through one handle. The geometry sits in the handle's
   Init, while the timings go to HAL_SDRAM_Init as a separate argument. Commands and the refresh
   rate follow through the same handle, since the memory needs its start-up sequence before it
   holds data. The device is an index object rather than a register block, so it is used by
   address. */
typedef struct { uint32_t index; } FMC_SDRAM_TypeDef;
extern FMC_SDRAM_TypeDef bt_fmc_sdram;
#define FMC_SDRAM_DEVICE (&bt_fmc_sdram)

/* Fields take the codes defined below, not plain counts: nine column bits are
   FMC_SDRAM_COLUMN_BITS_NUM_9, which is 1. */
typedef struct {
  uint32_t SDBank;
  uint32_t ColumnBitsNumber;
  uint32_t RowBitsNumber;
  uint32_t MemoryDataWidth;
  uint32_t InternalBankNumber;
  uint32_t CASLatency;
  uint32_t WriteProtection;
  uint32_t SDClockPeriod;
  uint32_t ReadBurst;
  uint32_t ReadPipeDelay;
} FMC_SDRAM_InitTypeDef;

/* Delays are counted in memory clock cycles, so they depend on SDClockPeriod: 60 ns at 100 MHz is
   6 cycles. */
typedef struct {
  uint32_t LoadToActiveDelay;
  uint32_t ExitSelfRefreshDelay;
  uint32_t SelfRefreshTime;
  uint32_t RowCycleDelay;
  uint32_t WriteRecoveryTime;
  uint32_t RPDelay;
  uint32_t RCDDelay;
} FMC_SDRAM_TimingTypeDef;

typedef struct {
  uint32_t CommandMode;
  uint32_t CommandTarget;
  uint32_t AutoRefreshNumber;
  /* Matters only with FMC_SDRAM_CMD_LOAD_MODE; its CAS latency has to agree with Init.CASLatency. */
  uint32_t ModeRegisterDefinition;
} FMC_SDRAM_CommandTypeDef;

typedef enum {
  /* Zero, so a zero-initialised handle starts out as reset. */
  HAL_SDRAM_STATE_RESET = 0x00U,
  HAL_SDRAM_STATE_READY = 0x01U,
  HAL_SDRAM_STATE_BUSY = 0x02U,
  HAL_SDRAM_STATE_ERROR = 0x03U
} HAL_SDRAM_StateTypeDef;

typedef struct {
  FMC_SDRAM_TypeDef *Instance;
  FMC_SDRAM_InitTypeDef Init;
  volatile HAL_SDRAM_StateTypeDef State;
  HAL_LockTypeDef Lock;
} SDRAM_HandleTypeDef;

#define FMC_SDRAM_BANK1 0x00000000U
#define FMC_SDRAM_BANK2 0x00000001U
/* Each group of settings has its own bits, so codes can be ORed: 8 columns, 12 rows, 16-bit bus, 4
   banks and CAS 3 give 0x4 + 0x10 + 0x40 + 0x180 = 0x1D4. */
#define FMC_SDRAM_COLUMN_BITS_NUM_8 0x00000000U
#define FMC_SDRAM_COLUMN_BITS_NUM_9 0x00000001U
#define FMC_SDRAM_COLUMN_BITS_NUM_10 0x00000002U
#define FMC_SDRAM_COLUMN_BITS_NUM_11 0x00000003U
#define FMC_SDRAM_ROW_BITS_NUM_11 0x00000000U
#define FMC_SDRAM_ROW_BITS_NUM_12 0x00000004U
#define FMC_SDRAM_ROW_BITS_NUM_13 0x00000008U
#define FMC_SDRAM_MEM_BUS_WIDTH_8 0x00000000U
#define FMC_SDRAM_MEM_BUS_WIDTH_16 0x00000010U
#define FMC_SDRAM_MEM_BUS_WIDTH_32 0x00000020U
#define FMC_SDRAM_INTERN_BANKS_NUM_2 0x00000000U
#define FMC_SDRAM_INTERN_BANKS_NUM_4 0x00000040U
#define FMC_SDRAM_CAS_LATENCY_1 0x00000080U
#define FMC_SDRAM_CAS_LATENCY_2 0x00000100U
#define FMC_SDRAM_CAS_LATENCY_3 0x00000180U
#define FMC_SDRAM_WRITE_PROTECTION_DISABLE 0x00000000U
#define FMC_SDRAM_WRITE_PROTECTION_ENABLE 0x00000200U
#define FMC_SDRAM_CLOCK_DISABLE 0x00000000U
#define FMC_SDRAM_CLOCK_PERIOD_2 0x00000800U
#define FMC_SDRAM_CLOCK_PERIOD_3 0x00000C00U
#define FMC_SDRAM_RBURST_DISABLE 0x00000000U
#define FMC_SDRAM_RBURST_ENABLE 0x00001000U
#define FMC_SDRAM_RPIPE_DELAY_0 0x00000000U
#define FMC_SDRAM_RPIPE_DELAY_1 0x00002000U
#define FMC_SDRAM_CMD_NORMAL_MODE 0x00000000U
#define FMC_SDRAM_CMD_CLK_ENABLE 0x00000001U
#define FMC_SDRAM_CMD_PALL 0x00000002U
#define FMC_SDRAM_CMD_AUTOREFRESH_MODE 0x00000003U
#define FMC_SDRAM_CMD_LOAD_MODE 0x00000004U
#define FMC_SDRAM_CMD_SELFREFRESH_MODE 0x00000005U
#define FMC_SDRAM_CMD_POWERDOWN_MODE 0x00000006U
/* Targets are bit flags, unlike the bank numbers above: 0x08 | 0x10 = 0x18 addresses both banks. */
#define FMC_SDRAM_CMD_TARGET_BANK2 0x00000008U
#define FMC_SDRAM_CMD_TARGET_BANK1 0x00000010U
#define FMC_SDRAM_CMD_TARGET_BANK1_2 0x00000018U

HAL_StatusTypeDef HAL_SDRAM_Init(SDRAM_HandleTypeDef *hsdram, FMC_SDRAM_TimingTypeDef *Timing);
HAL_StatusTypeDef HAL_SDRAM_SendCommand(SDRAM_HandleTypeDef *hsdram, FMC_SDRAM_CommandTypeDef *Command, uint32_t Timeout);
/* The rate is a cycle count: 4096 rows in 64 ms is 15.625 us a row, about 1562 cycles at 100 MHz
   before any margin. */
HAL_StatusTypeDef HAL_SDRAM_ProgramRefreshRate(SDRAM_HandleTypeDef *hsdram, uint32_t RefreshRate);
void HAL_SDRAM_MspInit(SDRAM_HandleTypeDef *hsdram);

#ifdef __cplusplus
}
#endif

#endif
