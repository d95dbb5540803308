// One clock setting written wrong, as a faulty build would: the board fails where the chip would.
#include <gtest/gtest.h>

#include <string>

#include "run_board.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

constexpr int kRs485Row = 6;
constexpr int kCanRow = 7;

TEST(ClockFaults, APll1MultiplierOutOfRangeStopsTheSetUpInErrorHandler) {
  // 5 MHz x 600 puts the VCO at 3 GHz: the PLL never locks.
  const BoardRun r = run_board("clocks: {pll1: {n: 600}}\n", {"--until", "1"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  ASSERT_NE(r.report.at("halt"), nullptr);
  EXPECT_EQ(r.report.at("halt").at("kind"), "Error_Handler");
  EXPECT_EQ(r.report.at("halt").at("where"), "SystemClock_Config");
  // Stopped before the console exists: nothing is printed.
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(ClockFaults, ACoreClockTooFastForTheVoltageOrTheFlashStopsTheSetUp) {
  const char* cases[] = {
      "clocks: {flash_latency: 1}\n",  // 200 MHz on the bus needs 2 wait states
      "clocks: {voltage_scale: 2}\n",  // scale 2 allows 300 MHz at most
  };
  for (const char* scenario : cases) {
    SCOPED_TRACE(scenario);
    const BoardRun r = run_board(scenario, {"--until", "1"});
    ASSERT_NE(r.report.at("halt"), nullptr) << r.err;
    EXPECT_EQ(r.report.at("halt").at("kind"), "Error_Handler");
    EXPECT_EQ(r.report.at("halt").at("where"), "SystemClock_Config");
  }
  // Overdrive allows the program's 400 MHz as well.
  const BoardRun r = run_board("clocks: {voltage_scale: 0}\n", {"--until", "1"});
  EXPECT_EQ(r.report.at("halt"), nullptr) << r.err;
}

TEST(ClockFaults, AHalvedUsart6KernelClockLeavesTheRs485PeerNotUnderstanding) {
  const BoardRun r = run_board("clocks: {usart6_kernel_divider: 2}\n", {"--until", "6"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("halt"), nullptr);
  EXPECT_EQ(bt_test::row(r, kRs485Row).at("result"), "FAILED");
  EXPECT_EQ(bt_test::row(r, kCanRow).at("result"), "OK");
  EXPECT_EQ(r.report.at("clocks").at("kernel_hz").at("USART6"), 50000000);
  // The console on USART1 shares the bus clock and is not touched.
  EXPECT_NE(r.console.find("Corvane-STM32H757"), std::string::npos);
}

TEST(ClockFaults, FdcanOnPll1QInsteadOfPll2QGetsNoCanAnswer) {
  const BoardRun r = run_board("clocks: {fdcan: pll1q}\n", {"--until", "6"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("halt"), nullptr);
  EXPECT_EQ(r.report.at("clocks").at("kernel_hz").at("FDCAN1"), 200000000);
  EXPECT_EQ(bt_test::row(r, kCanRow).at("result"), "FAILED");
  EXPECT_EQ(bt_test::row(r, kRs485Row).at("result"), "OK");
}

TEST(ClockFaults, ADoubledPixelClockDoublesTheFrameRate) {
  const BoardRun bench = run_board("", {"--until", "3"});
  const BoardRun fast = run_board("clocks: {pll3: {r: 4}}\n", {"--until", "3"});
  ASSERT_FALSE(bench.report.is_null()) << bench.err;
  ASSERT_FALSE(fast.report.is_null()) << fast.err;
  const double normal = bench.report.at("clocks").at("display_frame_rate_hz");
  const double doubled = fast.report.at("clocks").at("display_frame_rate_hz");
  EXPECT_GT(normal, 50.0);
  EXPECT_NEAR(doubled, 2 * normal, 0.01);
  EXPECT_EQ(fast.report.at("clocks").at("kernel_hz").at("LTDC"), 96875000);
}

TEST(ClockFaults, AClockKeyTheChipHasNotIsAScenarioError) {
  const BoardRun r = run_board("clocks:\n  pll1: {n: 160, s: 2}\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(":2: key 'clocks.pll1.s': unknown key"), std::string::npos) << r.err;
}

}  // namespace
