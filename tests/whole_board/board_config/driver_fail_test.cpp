// driver.fail makes the driver calls of the running tasks fail, from a board time on and as often
// as asked: each call shows as the program handles it (a halt, a failed row, lost text); a call or
// caller the tasks do not have is a scenario error.
#include <gtest/gtest.h>

#include <string>

#include "refused.h"
#include "run_board.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

BoardRun failing(const std::string& item, const char* until = "8") {
  return run_board("driver:\n  fail:\n    - " + item + "\n", {"--until", until});
}

std::string result_of(const BoardRun& r, const std::string& label) {
  for (const auto& row : r.report.at("rows")) {
    const std::string text = row.at("text");
    if (text.rfind(label + ".", 0) == 0) return row.at("result");
  }
  return "no such row";
}

TEST(DriverFail, CallsThatStopTheBoardHaltInErrorHandlerInTheirCaller) {
  struct Case {
    const char* item;
    const char* where;  // the function that called Error_Handler
  };
  const Case cases[] = {
      // The CAN task's start: filter, start, notification.
      {"{call: HAL_FDCAN_ConfigFilter}", "canTask"},
      {"{call: HAL_FDCAN_Start}", "canTask"},
      {"{call: HAL_FDCAN_ActivateNotification, in: canTask}", "canTask"},
      // The receive callback, at the peer's first answer.
      {"{call: HAL_FDCAN_GetRxMessage}", "HAL_FDCAN_RxFifo0Callback"},
      {"{call: HAL_FDCAN_ActivateNotification, in: HAL_FDCAN_RxFifo0Callback}", "HAL_FDCAN_RxFifo0Callback"},
      // The network interface's bring-up with a working PHY.
      {"{call: HAL_ETH_Init}", nullptr},
      // The USB task's controller set-up and its kernel clock.
      {"{call: HAL_HCD_Init}", "USBH_LL_Init"},
      {"{call: HAL_RCCEx_PeriphCLKConfig}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const BoardRun r = failing(c.item);
    ASSERT_FALSE(r.report.is_null()) << r.err;
    ASSERT_NE(r.report.at("halt"), nullptr);
    EXPECT_EQ(r.report.at("halt").at("kind"), "Error_Handler");
    if (c.where != nullptr) EXPECT_EQ(r.report.at("halt").at("where"), c.where);
    // It stopped after the start-up's own lines.
    EXPECT_NE(r.console.find("Corvane-STM32H757"), std::string::npos);
  }
}

TEST(DriverFail, CallsWhoseFailureTheTaskDoesNotCheckFailItsRow) {
  struct Case {
    const char* item;
    const char* row;
  };
  const Case cases[] = {
      // The request frame is never queued: no answer within 2 s.
      {"{call: HAL_FDCAN_AddMessageToTxFifoQ}", "CAN"},
      // No reception armed, or nothing sent: the comparison fails.
      {"{call: HAL_UART_Receive_IT}", "RS485"},
      {"{call: HAL_UART_Transmit, in: rs485Task}", "RS485"},
      // The card does not come up, or its blocks cannot be read.
      {"{call: HAL_SD_Init}", "SD"},
      {"{call: HAL_SD_ConfigWideBusOperation}", "SD"},
      {"{call: HAL_SD_ReadBlocks_DMA}", "SD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const BoardRun r = failing(c.item, "20");
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_EQ(r.report.at("halt"), nullptr);
    EXPECT_EQ(result_of(r, c.row), "FAILED");
  }
}

TEST(DriverFail, FailuresStartAtTheirTimeAndStopAfterTheirCount) {
  const BoardRun bench = run_board("", {"--until", "20"});
  ASSERT_EQ(result_of(bench, "RS485"), "OK");
  // The RS485 ping runs once, about 2.4 s in: a failure armed after it changes nothing.
  EXPECT_EQ(result_of(failing("{call: HAL_UART_Transmit, in: rs485Task, from_ms: 10000}", "20"), "RS485"), "OK");
  // One lost console text: the first print of the start-up, and no other.
  const BoardRun once = failing("{call: HAL_UART_Transmit, in: print, times: 1}", "20");
  ASSERT_FALSE(once.report.is_null()) << once.err;
  ASSERT_GT(bench.console.size(), once.console.size());
  const std::string lost = bench.console.substr(0, bench.console.size() - once.console.size());
  EXPECT_EQ(bench.console.substr(lost.size()), once.console);
  EXPECT_NE(lost.find("SDRAM testing"), std::string::npos) << lost;
}

TEST(DriverFail, ACallOrCallerTheTasksDoNotHaveIsAScenarioError) {
  struct Case {
    const char* item;
    const char* message;
  };
  const Case cases[] = {
      // Not a call of a running task (a set-up routine's call goes in setup.fail).
      {"{call: HAL_UART_Init}", ":3: key 'driver.fail[0].call': 'HAL_UART_Init' is not a driver call the running tasks make"},
      // A real caller of another call.
      {"{call: HAL_FDCAN_Start, in: rs485Task}", "'rs485Task' does not make HAL_FDCAN_Start (made by: canTask)"},
      {"{in: canTask}", "key 'driver.fail[0].call': missing"},
      {"HAL_FDCAN_Start", ":3: key 'driver.fail[0]': expected a mapping"},
      {"{call: HAL_FDCAN_Start, times: 0}", "key 'driver.fail[0].times': must be 1 or more"},
      {"{call: HAL_FDCAN_Start, when: 3}", "driver.fail[0].when"},
  };
  for (const Case& c : cases) {
    bt_test::expect_refused("driver:\n  fail:\n    - " + std::string(c.item) + "\n", c.message);
  }
}

}  // namespace
