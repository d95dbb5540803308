// Memory protection as the program configures it, and what a board access outside the external
// memory windows does.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board.h"
#include "main.h"
#include "one_board.h"
#include "parts/core.h"

namespace {

class Memory : public bt_test::OneBoardTest {};

TEST_F(Memory, TheFiveProtectionRegionsAreTheBoardsAndDecideWhatIsReachable) {
  board->power_on([] {
    MPU_Config();
    for (;;) HAL_Delay(1000);
  });
  board->run_until(10 * sim::kMs);
  const dev::Mpu& mpu = board->part<sim::CorePart>().mpu();
  ASSERT_TRUE(mpu.enabled());
  EXPECT_EQ(mpu.control(), dev::Mpu::kPrivilegedDefault);
  struct Want {
    std::uint32_t base;
    std::uint64_t bytes;
    std::uint8_t subregions_off, tex;
    bool cacheable, bufferable;
    std::uint8_t access;
  };
  const Want want[] = {
      {0x00000000u, 1ull << 32, 0x87, 0, false, false, 0},  // 0: no access to 0x60000000-0xDFFFFFFF
      {0x30000000u, 128u << 10, 0x00, 1, false, false, 3},  // 1: D2 SRAM1, normal and uncached
      {0x30020000u, 4u << 10, 0x00, 0, false, true, 3},     // 2: Ethernet descriptors, shared device
      {0xC0000000u, 32u << 20, 0x00, 0, true, true, 3},     // 3: the SDRAM window, write-back
      {0x90000000u, 32u << 20, 0x00, 0, true, true, 3},     // 4: the QSPI flash window
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("region " + std::to_string(i));
    const dev::Mpu::Region& r = mpu.regions()[i];
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.base, want[i].base);
    EXPECT_EQ(r.bytes(), want[i].bytes);
    EXPECT_EQ(r.subregion_disable, want[i].subregions_off);
    EXPECT_EQ(r.tex, want[i].tex);
    EXPECT_EQ(r.cacheable, want[i].cacheable);
    EXPECT_EQ(r.bufferable, want[i].bufferable);
    EXPECT_TRUE(r.shareable);
    EXPECT_EQ(r.access, want[i].access);
    EXPECT_TRUE(r.execute_never);
  }
  EXPECT_FALSE(mpu.regions()[5].enabled);
  struct Probe {
    std::uint32_t address;
    bool reachable;
  };
  const Probe probes[] = {
      {0x24000000u, true},   // AXI SRAM: sub-region 1 of region 0 is off, the default map applies
      {0x5FFFFFFFu, true},   // the last byte before the guarded space
      {0x60000000u, false},  // FMC bank 1, disabled at reset
      {0x70000000u, false},
      {0x90000000u, true},   // QSPI window
      {0x91FFFFFFu, true},   // the end of region 4's 32 MB
      {0x92000000u, false},
      {0xC1FFFFFFu, true},   // the last SDRAM byte
      {0xC2000000u, false},
      {0xDFFFFFFFu, false},
      {0xE0000000u, true},   // the core's own peripherals: sub-region 7 is off
  };
  for (const Probe& p : probes) EXPECT_EQ(mpu.allows(p.address), p.reachable) << std::hex << p.address;
}

// A board routine that reads where no memory is.
extern "C" __attribute__((noinline)) uint32_t readPastTheWindows(void) {
  return *reinterpret_cast<volatile uint32_t*>(uintptr_t{0x70000000});
}

TEST_F(Memory, AReadOutsideTheWindowsHaltsWithAFaultNamedAfterTheReadingFunction) {
  static bool went_on = false;
  board->power_on([] {
    MPU_Config();
    (void)readPastTheWindows();
    went_on = true;
    for (;;) HAL_Delay(1000);
  });
  board->run_until(100 * sim::kMs);
  ASSERT_TRUE(board->cpu().halt_info().has_value());
  EXPECT_EQ(board->cpu().halt_info()->kind, sim::HaltKind::Fault);
  EXPECT_EQ(board->cpu().halt_info()->where, "readPastTheWindows");
  EXPECT_FALSE(went_on);
}

}  // namespace
