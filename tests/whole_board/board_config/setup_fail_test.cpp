// setup.fail names the start-up routines that check a driver call: each one named stops the board
// as that failure would; a name that is no such routine is a scenario error.
#include <gtest/gtest.h>

#include <string>

#include "refused.h"
#include "run_board.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

BoardRun failing(const std::string& routine) {
  return run_board("setup:\n  fail: [" + routine + "]\n", {"--until", "1"});
}

TEST(SetupFail, EveryRoutineThatChecksADriverCallStopsInErrorHandlerWhenNamed) {
  struct Case {
    const char* routine;
    const char* where;  // the function that called Error_Handler
  };
  const Case cases[] = {
      {"SystemClock_Config", "SystemClock_Config"},
      {"PeriphCommonClock_Config", "PeriphCommonClock_Config"},
      {"MX_USART1_UART_Init", "MX_USART1_UART_Init"},
      {"MX_LTDC_Init", "MX_LTDC_Init"},
      {"MX_FMC_Init", "MX_FMC_Init"},
      {"MX_DMA2D_Init", "MX_DMA2D_Init"},
      {"MX_DSIHOST_DSI_Init", "MX_DSIHOST_DSI_Init"},
      {"MX_I2C3_Init", "MX_I2C3_Init"},
      {"MX_DCMI_Init", "MX_DCMI_Init"},
      {"MX_QUADSPI_Init", "MX_QUADSPI_Init"},
      {"MX_FDCAN1_Init", "MX_FDCAN1_Init"},
      {"MX_USART6_UART_Init", "MX_USART6_UART_Init"},
      {"MX_I2C1_Init", "MX_I2C1_Init"},
      {"MX_I2S2_Init", "MX_I2S2_Init"},
      {"MX_USART2_UART_Init", "MX_USART2_UART_Init"},
      {"MX_LPTIM1_Init", "MX_LPTIM1_Init"},
      {"MX_ADC3_Init", "MX_ADC3_Init"},
      {"MX_ADC1_Init", "MX_ADC1_Init"},
      {"HAL_UART_MspInit", "HAL_UART_MspInit"},   // USART1's kernel clock, first of the three
      {"HAL_I2C_MspInit", "HAL_I2C_MspInit"},
      {"HAL_DCMI_MspInit", "HAL_DCMI_MspInit"},   // its DMA stream
      {"HAL_QSPI_MspInit", "HAL_QSPI_MspInit"},
      {"HAL_I2S_MspInit", "HAL_I2S_MspInit"},
      {"HAL_LPTIM_MspInit", "HAL_LPTIM_MspInit"},
      // Static and run once from HAL_SDRAM_MspInit: folded into it or left without a name the
      // halt can give, depending on the compiler; it stops the board all the same.
      {"HAL_FMC_MspInit", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const BoardRun r = failing(c.routine);
    ASSERT_FALSE(r.report.is_null()) << r.err;
    ASSERT_NE(r.report.at("halt"), nullptr);
    EXPECT_EQ(r.report.at("halt").at("kind"), "Error_Handler");
    if (c.where != nullptr) EXPECT_EQ(r.report.at("halt").at("where"), c.where);
    EXPECT_EQ(r.console, "");
  }
}

TEST(SetupFail, AFailedFlashMappingIsReportedAndTheStartGoesOn) {
  const BoardRun r = failing("QSPI_Flash_Map");
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("halt"), nullptr);
  EXPECT_NE(r.console.find("QSPI Flash mapping FAILED\r\n"), std::string::npos);
}

TEST(SetupFail, ANameThatCannotFailIsAScenarioErrorWithFileLineAndKey) {
  struct Case {
    const char* scenario;
    const char* message;
  };
  const Case cases[] = {
      // No such routine in the program.
      {"setup:\n  fail: [MX_USART3_UART_Init]\n", ":2: key 'setup.fail': 'MX_USART3_UART_Init' is not a set-up routine"},
      {"setup:\n  fail:\n    - SystemClock_Config\n    - HAL_Foo\n", ":4: key 'setup.fail': 'HAL_Foo' is not a set-up routine"},
      // Routines that exist but check no driver call.
      {"setup:\n  fail: [MX_GPIO_Init]\n", ":2: key 'setup.fail': 'MX_GPIO_Init' makes no driver call whose failure it checks"},
      {"setup:\n  fail: [MX_SDMMC1_SD_Init]\n", "'MX_SDMMC1_SD_Init' makes no driver call whose failure it checks"},
      {"setup:\n  fail: [HAL_SDRAM_MspInit]\n", "'HAL_SDRAM_MspInit' makes no driver call whose failure it checks"},
      {"setup:\n  fail: [[MX_FMC_Init]]\n", ":2: key 'setup.fail': expected a set-up routine's name, not a list or a mapping"},
  };
  for (const Case& c : cases) bt_test::expect_refused(c.scenario, c.message);
}

}  // namespace
