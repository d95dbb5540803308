/*
 * Builds the report's clock section by asking the board's clock controller for each frequency at
 * the moment of the call, so the result reflects whatever the program has configured by then.
 */
#include "report/board_config_section.h"

#include <cmath>
#include <cstdint>

#include "devices/display.h"
#include "parts/core.h"

namespace report {

nlohmann::json clocks_section(sim::Board& board) {
  const dev::Rcc& rcc = board.part<sim::CorePart>().rcc();
  // Applies each output's own divider (p, q or r) to the same PLL; the "on" flag is reported
  // beside the frequencies.
  auto pll = [&rcc](const dev::Rcc::Pll& p) {
    return nlohmann::json{{"on", p.on}, {"p_hz", rcc.pll_out(p, p.p)}, {"q_hz", rcc.pll_out(p, p.q)},
                          {"r_hz", rcc.pll_out(p, p.r)}};
  };
  // Stays 0 when the board has no device named LTDC.
  double frame_rate = 0.0;
  if (const auto* ltdc = board.devices().find<dev::Ltdc>("LTDC")) frame_rate = ltdc->frame_rate();
  // The frame rate is rounded to three decimals: 59.94012 becomes 59940.12, then 59940, then
  // 59.94.
  return {{"sysclk_hz", rcc.sysclk()},
          {"core_hz", rcc.sysclk() / rcc.d1cpre},
          {"hclk_hz", rcc.hclk()},
          {"apb1_hz", rcc.pclk1()},
          {"apb2_hz", rcc.pclk2()},
          {"apb2_timers_hz", rcc.apb2_timer_clock()},
          {"pll1", pll(rcc.pll1)},
          {"pll2", pll(rcc.pll2)},
          {"pll3", pll(rcc.pll3)},
          {"kernel_hz",
           {{"FDCAN1", rcc.fdcan_kernel()},
            {"SDMMC1", rcc.sdmmc_kernel()},
            {"ADC", rcc.adc_kernel()},
            {"LTDC", rcc.ltdc_kernel()},
            {"SPI2", rcc.spi123_kernel()},
            {"USB", rcc.usb_kernel()},
            {"USART1", rcc.usart_kernel(1)},
            {"USART2", rcc.usart_kernel(2)},
            {"USART6", rcc.usart_kernel(6)}}},
          {"display_frame_rate_hz", std::round(frame_rate * 1000.0) / 1000.0}};
}

}  // namespace report
