// The clock tree the program sets up, as the chip derives it: every bus and kernel clock the
// peripherals run on.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board.h"
#include "main.h"
#include "one_board.h"
#include "parts/core.h"

namespace {

// Checks the clock tree from two sides. The first test runs the whole program and compares the
// frequencies the chip model derives from its registers with the board's figures. The second
// starts the board with a routine of its own, which offers the HAL three faulty PLL settings and
// one good one.
class ClockTree : public bt_test::OneBoardTest {};

TEST_F(ClockTree, EveryBusAndKernelClockIsTheBoardsOnceTheSetUpHasRun) {
  board->power_on();
  board->run_until(6 * sim::kSec);  // the USB ports have selected their clock too
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  const dev::Rcc& rcc = board->part<sim::CorePart>().rcc();
  struct Row {
    const char* clock;
    std::uint32_t hz;
    std::uint32_t want;
  };
  // The figures follow from a 25 MHz crystal. PLL1: 25 / 5 x 160 = 800 MHz, halved to 400 for the
  // core. PLL3: 25 / 10 x 155 = 387.5 MHz, and / 8 gives 48.4375. The SDMMC1 figure, 800 / 13 MHz,
  // is rounded to the nearest hertz.
  const Row rows[] = {
      {"core (PLL1 P / 1)", rcc.sysclk() / rcc.d1cpre, 400'000'000},
      {"AXI and AHB (core / 2)", rcc.hclk(), 200'000'000},
      {"APB1 (AHB / 2)", rcc.pclk1(), 100'000'000},
      {"APB2 (AHB / 2)", rcc.pclk2(), 100'000'000},
      {"APB2 timers (twice the divided bus)", rcc.apb2_timer_clock(), 200'000'000},
      {"PLL1 Q (HSE / 5 x 160 / 4)", rcc.pll_out(rcc.pll1, rcc.pll1.q), 200'000'000},
      {"PLL1 R", rcc.pll_out(rcc.pll1, rcc.pll1.r), 400'000'000},
      {"PLL2 P (HSE / 2 x 64 / 2)", rcc.pll_out(rcc.pll2, rcc.pll2.p), 400'000'000},
      {"FDCAN1 on PLL2 Q", rcc.fdcan_kernel(), 80'000'000},
      {"SDMMC1 on PLL2 R (800 / 13 MHz)", rcc.sdmmc_kernel(), 61'538'462},
      {"ADC1 and ADC3 on PLL3 R (HSE / 10 x 155 / 8)", rcc.adc_kernel(), 48'437'500},
      {"LTDC pixel clock on PLL3 R", rcc.ltdc_kernel(), 48'437'500},
      {"PLL3 P", rcc.pll_out(rcc.pll3, rcc.pll3.p), 193'750'000},
      {"SPI2 as I2S2 on PLL1 Q", rcc.spi123_kernel(), 200'000'000},
      {"USB on HSI48", rcc.usb_kernel(), 48'000'000},
      {"USART1 on APB2", rcc.usart_kernel(1), 100'000'000},
      {"USART2 on APB1", rcc.usart_kernel(2), 100'000'000},
      {"USART6 on APB2", rcc.usart_kernel(6), 100'000'000},
  };
  for (const Row& row : rows) EXPECT_EQ(row.hz, row.want) << row.clock;
  // A variable kept by software, so it is checked apart from the registers.
  EXPECT_EQ(SystemCoreClock, 400'000'000u);
  EXPECT_TRUE(rcc.hse_on && rcc.lse_on && rcc.hsi48_on);
}

TEST_F(ClockTree, ThePllsRefuseWhatTheChipRefuses) {
  // Static so that the start routine, a lambda without captures, can write to it.
  static HAL_StatusTypeDef results[4];
  board->power_on([] {
    // Comes first because HAL_RCC_OscConfig measures its time-outs with the HAL tick.
    HAL_Init();
    RCC_OscInitTypeDef osc = {};
    osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
    osc.HSEState = RCC_HSE_ON;
    osc.PLL.PLLState = RCC_PLL_ON;
    osc.PLL.PLLSource = RCC_PLLSOURCE_HSE;
    osc.PLL.PLLM = 5;
    osc.PLL.PLLN = 160;
    osc.PLL.PLLP = 2;
    osc.PLL.PLLQ = 4;
    osc.PLL.PLLR = 2;
    // 25 MHz / 5 gives the PLL an input of 5 MHz, which lies in this 4-8 MHz range.
    osc.PLL.PLLRGE = RCC_PLL1VCIRANGE_2;
    osc.PLL.PLLVCOSEL = RCC_PLL1VCOWIDE;
    // Each faulty set-up is a copy of the good one with a single field changed, so a refusal can
    // only come from that field.
    RCC_OscInitTypeDef wrong_range = osc;  // 5 MHz declared as 2-4 MHz
    wrong_range.PLL.PLLRGE = RCC_PLL1VCIRANGE_1;
    results[0] = HAL_RCC_OscConfig(&wrong_range);
    RCC_OscInitTypeDef medium_vco = osc;   // 800 MHz is above the medium VCO's 420 MHz
    medium_vco.PLL.PLLVCOSEL = RCC_PLL1VCOMEDIUM;
    results[1] = HAL_RCC_OscConfig(&medium_vco);
    RCC_OscInitTypeDef no_divider = osc;   // a zero Q divider
    no_divider.PLL.PLLQ = 0;
    results[2] = HAL_RCC_OscConfig(&no_divider);
    // The unchanged settings go last and must be accepted, even after three refusals.
    results[3] = HAL_RCC_OscConfig(&osc);
    for (;;) HAL_Delay(1000);
  });
  board->run_until(10 * sim::kMs);
  EXPECT_EQ(results[0], HAL_ERROR);
  EXPECT_EQ(results[1], HAL_ERROR);
  EXPECT_EQ(results[2], HAL_ERROR);
  EXPECT_EQ(results[3], HAL_OK);
}

}  // namespace
