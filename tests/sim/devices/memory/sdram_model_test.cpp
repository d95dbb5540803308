#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "devices/sdram.h"
#include "sim/cpu.h"
#include "sim/memory_window.h"

namespace {

using Fault = dev::Sdram::Fault;

// Halfword index bits: column in 0..8, row in 9..21, bank in 22..23.
constexpr std::size_t col(std::size_t c) { return c; }
constexpr std::size_t row(std::size_t r) { return r << 9; }
constexpr std::size_t bank(std::size_t b) { return b << 22; }

struct AliasCase {
  std::string name;
  dev::Sdram::FaultConfig fault;
  std::size_t half;  // halfword index in the window
  std::size_t cell;  // the device cell it reaches
};
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

dev::Sdram::FaultConfig stuck(int line, bool high) {
  dev::Sdram::FaultConfig f;
  f.kind = Fault::AddressStuck;
  f.line = line;
  f.stuck_high = high;
  return f;
}

dev::Sdram::FaultConfig shorted(int a, int b) {
  dev::Sdram::FaultConfig f;
  f.kind = Fault::AddressShort;
  f.line = a;
  f.other_line = b;
  return f;
}

class SdramAlias : public ::testing::TestWithParam<AliasCase> {};

// One device per case: the window is mapped at its board address once at a time.
TEST_P(SdramAlias, AnAddressReachesTheCellItsLinesSelect) {
  sim::Cpu cpu;
  dev::Sdram sdram(cpu.events(), GetParam().fault);
  EXPECT_EQ(sdram.cell_of(GetParam().half), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SdramAlias,
    ::testing::Values(
        // A healthy device: every address its own cell.
        AliasCase{"healthy", {}, bank(3) | row(0x1ABC) | col(0x155), bank(3) | row(0x1ABC) | col(0x155)},
        // A0 stuck low clears column bit 0 and row bit 0 alike.
        AliasCase{"A0 low", stuck(0, false), row(0x101) | col(0x0FF), row(0x100) | col(0x0FE)},
        // A5 stuck high sets both of its bits.
        AliasCase{"A5 high", stuck(5, true), row(0) | col(0), row(0x20) | col(0x20)},
        // A10 carries no column bit: only the row moves.
        AliasCase{"A10 low", stuck(10, false), row(0x400) | col(0x1FF), row(0) | col(0x1FF)},
        // A bank line moves whole banks.
        AliasCase{"BA1 low", stuck(dev::Sdram::kBa0 + 1, false), bank(3) | row(7) | col(9), bank(1) | row(7) | col(9)},
        // Shorted A3 and A4: each phase reads the AND of the two lines.
        AliasCase{"A3-A4 row 01 col 11", shorted(3, 4), row(0x08) | col(0x18), row(0) | col(0x18)},
        AliasCase{"A3-A4 row 11 col 10", shorted(3, 4), row(0x18) | col(0x10), row(0x18) | col(0)},
        // A8 shorted to A9, which the controller drives low while it sends the column: column bit
        // 8 reads low; in the row phase the two lines AND as usual.
        AliasCase{"A8-A9", shorted(8, 9), row(0x300) | col(0x100), row(0x300) | col(0)},
        AliasCase{"A8-A9 row 10", shorted(8, 9), row(0x100), row(0)}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The device brought up as the program does it, with A0 stuck low: a halfword written through one
// address reads back through the three others that reach its cell, once the program has moved
// on to another part of the device (as with every fault of this model, a block's writes reach the
// device when the program leaves the block).
// The power-up sequence and refresh timer as the program runs them.
void bring_up(sim::Cpu& cpu, dev::Sdram& sdram) {
  dev::Sdram::Geometry g;
  g.column_bits = 9;
  g.row_bits = 13;
  g.bus_bits = 16;
  g.banks = 4;
  g.cas = 2;
  g.clock_period = 2;
  ASSERT_TRUE(sdram.init(g));
  ASSERT_TRUE(sdram.command(1, 0x10, 1, 0));
  cpu.run_until(cpu.now() + sim::kMs);
  ASSERT_TRUE(sdram.command(2, 0x10, 1, 0));
  ASSERT_TRUE(sdram.command(3, 0x10, 8, 0));
  ASSERT_TRUE(sdram.command(4, 0x10, 1, 0x220));
  ASSERT_TRUE(sdram.program_refresh(1539));
  ASSERT_TRUE(sdram.ready());
}

TEST(SdramAliasing, AWriteShowsThroughEveryAddressOfItsCell) {
  sim::install_fault_handler();
  sim::Cpu cpu;
  dev::Sdram sdram(cpu.events(), stuck(0, false));
  bring_up(cpu, sdram);

  auto* half = reinterpret_cast<volatile std::uint16_t*>(dev::Sdram::kBase);
  half[row(1) | col(1)] = 0x1234;
  half[row(0x1000) | col(3)] = 0x5678;  // another block: the first one's write reaches the device
  EXPECT_EQ(half[row(0) | col(0)], 0x1234);
  EXPECT_EQ(half[row(0) | col(1)], 0x1234);
  EXPECT_EQ(half[row(1) | col(0)], 0x1234);
  EXPECT_EQ(half[row(0) | col(2)], 0x0000) << "a cell of its own";
  half[row(0) | col(0)] = 0x9ABC;
  EXPECT_EQ(half[row(0x1000) | col(2)], 0x5678);
  EXPECT_EQ(half[row(1) | col(1)], 0x9ABC) << "the later write to the cell wins";
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A device whose refresh does not reach its cells: a row read or written within its hold time
// keeps its data (and is kept by that access); one left alone longer reads as zeros, unless the
// display controller scans it.
TEST(SdramRefresh, RowsLeftUnopenedFadeUnlessTheDisplayScansThem) {
  sim::install_fault_handler();
  sim::Cpu cpu;
  dev::Sdram::FaultConfig f;
  f.kind = Fault::RefreshLoss;
  f.hold = 100 * sim::kMs;
  dev::Sdram sdram(cpu.events(), f);
  sdram.keep_rows_read_by([] { return std::pair<std::uintptr_t, std::size_t>{dev::Sdram::kBase + 8 * kMiB, kMiB}; });
  bring_up(cpu, sdram);

  auto* word = reinterpret_cast<volatile std::uint32_t*>(dev::Sdram::kBase);
  const std::size_t kept = 1 * kMiB / 4, faded = 2 * kMiB / 4, scanned = 8 * kMiB / 4;
  word[kept] = 0x11111111;
  word[faded] = 0x22222222;
  word[scanned] = 0x33333333;
  for (int i = 1; i <= 4; ++i) {  // 240 ms, the first row read every 60 ms
    cpu.run_until(cpu.now() + 60 * sim::kMs);
    EXPECT_EQ(word[kept], 0x11111111u) << "read at " << i * 60 << " ms";
  }
  EXPECT_EQ(word[faded], 0u);
  EXPECT_EQ(word[scanned], 0x33333333u);
}

}  // namespace
