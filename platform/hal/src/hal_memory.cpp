// FMC SDRAM controller and QUADSPI memory-mapped mode.
#include "devices/qspi.h"
#include "devices/sdram.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

extern "C" {

// Decodes the register-style fields of the driver's structures into plain numbers and hands them
// to the SDRAM and QUADSPI models. Each initialisation runs its MSP hook only on a handle still in
// the reset state, then configures the model and marks the handle ready. SDRAM commands and the
// refresh rate go straight to the model, whose refusal becomes HAL_ERROR. Memory-mapped mode
// describes one read command, which the model accepts or refuses.
FMC_SDRAM_TypeDef bt_fmc_sdram = {0};
QUADSPI_TypeDef bt_quadspi = {0};

__attribute__((weak)) void HAL_SDRAM_MspInit(SDRAM_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_QSPI_MspInit(QSPI_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_SDRAM_Init(SDRAM_HandleTypeDef* h, FMC_SDRAM_TimingTypeDef* timing) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr || timing == nullptr) return HAL_ERROR;
  if (h->State == HAL_SDRAM_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_SDRAM_MspInit(h);
  }
  h->State = HAL_SDRAM_STATE_BUSY;
  dev::Sdram::Geometry g;
  // The two-bit field counts up from 8 columns, so 1 means 9 bits. The row field sits two bits
  // higher and counts from 11, so 0x4 means 12.
  g.column_bits = 8 + (h->Init.ColumnBitsNumber & 0x3u);
  g.row_bits = 11 + ((h->Init.RowBitsNumber >> 2) & 0x3u);
  // Any width other than 32 or 16 falls back to 8 bits, and below, any bank setting other than
  // four counts as two.
  g.bus_bits = h->Init.MemoryDataWidth == FMC_SDRAM_MEM_BUS_WIDTH_32 ? 32u
               : h->Init.MemoryDataWidth == FMC_SDRAM_MEM_BUS_WIDTH_16 ? 16u : 8u;
  g.banks = h->Init.InternalBankNumber == FMC_SDRAM_INTERN_BANKS_NUM_4 ? 4u : 2u;
  // The latency is held in place at bits 7 and 8: 0x180 gives 3. The clock period is taken the
  // same way from bits 10 and 11.
  g.cas = (h->Init.CASLatency >> 7) & 0x3u;
  g.write_protect = h->Init.WriteProtection == FMC_SDRAM_WRITE_PROTECTION_ENABLE;
  g.clock_period = (h->Init.SDClockPeriod >> 10) & 0x3u;
  model<dev::Sdram, "SDRAM">()->init(g);
  cpu().spend(hal::kCallCost);
  h->State = HAL_SDRAM_STATE_READY;
  return HAL_OK;
}

// The time-out plays no part: a command costs a fixed microsecond, accepted or not. A handle still
// marked busy is turned away before the model sees anything.
HAL_StatusTypeDef HAL_SDRAM_SendCommand(SDRAM_HandleTypeDef* h, FMC_SDRAM_CommandTypeDef* c, uint32_t timeout) {
  BT_HAL_FAIL_POINT();
  (void)timeout;
  if (h->State == HAL_SDRAM_STATE_BUSY) return HAL_BUSY;
  const bool ok = model<dev::Sdram, "SDRAM">()->command(c->CommandMode, c->CommandTarget, c->AutoRefreshNumber,
                                        c->ModeRegisterDefinition);
  cpu().spend(sim::kUs);
  return ok ? HAL_OK : HAL_ERROR;
}

HAL_StatusTypeDef HAL_SDRAM_ProgramRefreshRate(SDRAM_HandleTypeDef* h, uint32_t rate) {
  BT_HAL_FAIL_POINT();
  (void)h;
  cpu().spend(hal::kRegisterCost);
  return model<dev::Sdram, "SDRAM">()->program_refresh(rate) ? HAL_OK : HAL_ERROR;
}

HAL_StatusTypeDef HAL_QSPI_Init(QSPI_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // State 0 is a handle not yet set up; 1, stored below, keeps a later call from running the hook
  // again.
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_QSPI_MspInit(h);
  }
  model<dev::Qspi, "QUADSPI">()->init(h->Init.FlashSize);
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

// Each phase has its own mode constants, so the caller passes the three that apply. A mode
// matching none of them gives 0 lines.
static uint32_t lines(uint32_t mode, uint32_t one, uint32_t two, uint32_t four) {
  if (mode == one) return 1;
  if (mode == two) return 2;
  if (mode == four) return 4;
  return 0;
}

HAL_StatusTypeDef HAL_QSPI_MemoryMapped(QSPI_HandleTypeDef* h, QSPI_CommandTypeDef* cmd, QSPI_MemoryMappedTypeDef* cfg) {
  BT_HAL_FAIL_POINT();
  (void)cfg;
  dev::Qspi::ReadCommand rc;
  rc.instruction = cmd->Instruction;
  rc.instruction_lines = lines(cmd->InstructionMode, QSPI_INSTRUCTION_1_LINE, QSPI_INSTRUCTION_2_LINES, QSPI_INSTRUCTION_4_LINES);
  rc.address_lines = lines(cmd->AddressMode, QSPI_ADDRESS_1_LINE, QSPI_ADDRESS_2_LINES, QSPI_ADDRESS_4_LINES);
  // The size field counts bytes less one: 0x2000 gives 8 x (1 + 2) = 24 address bits.
  rc.address_bits = 8 * (1 + ((cmd->AddressSize >> 12) & 0x3u));
  rc.dummy_cycles = cmd->DummyCycles;
  rc.data_lines = lines(cmd->DataMode, QSPI_DATA_1_LINE, QSPI_DATA_2_LINES, QSPI_DATA_4_LINES);
  rc.ddr = cmd->DdrMode == QSPI_DDR_MODE_ENABLE;
  cpu().spend(hal::kCallCost);
  // The state changes only once the model accepts the command; after a refusal the handle keeps
  // its earlier state.
  if (!model<dev::Qspi, "QUADSPI">()->memory_mapped(rc)) return HAL_ERROR;
  h->State = HAL_QSPI_STATE_BUSY_MEM_MAPPED;
  return HAL_OK;
}

uint32_t HAL_QSPI_GetState(QSPI_HandleTypeDef* h) { return h == nullptr ? 0u : h->State; }

}  // extern "C"
