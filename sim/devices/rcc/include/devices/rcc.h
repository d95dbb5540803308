// Reset and clock control: the clock tree as the program configured it. Peripherals that derive
// timing from a clock (the time base, the UARTs, FDCAN, the LTDC pixel clock, the ADCs, SDMMC,
// I2S, USB) read their frequencies from here, so a wrong setting shows where the chip would show it.
//
// Host note: a scenario can replace one value the program writes (Overrides), as a build with a
// wrong clock constant would; the driver layer applies it where the program's value is written,
// and the chip's limits (PLL input and VCO ranges, divider ranges, flash wait states) then refuse
// what the chip refuses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace dev {

class Rcc {
 public:
  static constexpr std::uint32_t kHsi = 64'000'000;
  static constexpr std::uint32_t kHse = 25'000'000;
  static constexpr std::uint32_t kHsi48 = 48'000'000;

  struct Pll {
    bool on = false;
    std::uint32_t m = 0, n = 0, p = 0, q = 0, r = 0;
    double vco(std::uint32_t input) const { return m == 0 ? 0.0 : double(input) / m * n; }
  };

  // What a faulty build writes in place of the program's value; unset fields keep the program's.
  struct Overrides {
    struct PllFields {
      std::optional<std::uint32_t> m, n, p, q, r;
    };
    std::array<PllFields, 3> pll;                 // PLL1, PLL2, PLL3
    std::optional<std::uint32_t> fdcan_source;    // 0 = HSE, 1 = PLL1 Q, 2 = PLL2 Q
    std::optional<std::uint32_t> flash_latency;   // wait states
    std::optional<std::uint32_t> voltage_scale;   // 0 (overdrive) to 3
    // The USART6 kernel clock arrives divided by this while the driver computes its baud divider
    // for the clock it selected (a prescaler in the clock path the build does not know of).
    std::uint32_t usart6_kernel_divider = 1;
  };
  Overrides overrides;

  std::uint32_t voltage_scale = 3;  // the regulator's scale: 3 out of reset, 0 the overdrive
  bool hse_on = false;
  bool lse_on = false;
  bool hsi48_on = false;
  std::uint32_t pll_source_hz = kHsi;
  Pll pll1, pll2, pll3;
  bool sysclk_from_pll = false;
  std::uint32_t d1cpre = 1;   // core divider
  std::uint32_t hpre = 1;     // AXI/AHB divider
  std::uint32_t d2ppre1 = 1;  // APB1
  std::uint32_t d2ppre2 = 1;  // APB2
  std::uint32_t d1ppre = 1;   // APB3
  std::uint32_t d3ppre = 1;   // APB4
  std::uint32_t fdcan_source = 0;  // 0 = HSE, 1 = PLL1 Q, 2 = PLL2 Q
  std::uint32_t sdmmc_source = 0;  // 0 = PLL1 Q, 1 = PLL2 R
  std::uint32_t adc_source = 0;    // 0 = PLL2 P, 1 = PLL3 R
  std::uint32_t usb_source = 0;    // 0 = disabled, 1 = PLL1 Q, 2 = PLL3 Q, 3 = HSI48
  std::uint32_t spi123_source = 0; // 0 = PLL1 Q; anything else is a source this board never selects
  std::array<bool, 64> clocks{};   // peripheral bus clocks, by the driver layer's clock id

  std::uint32_t sysclk() const;
  std::uint32_t hclk() const { return sysclk() / d1cpre / hpre; }
  std::uint32_t pclk1() const { return hclk() / d2ppre1; }
  std::uint32_t pclk2() const { return hclk() / d2ppre2; }
  // Timers on APB2 run at twice the bus clock when the bus is divided.
  std::uint32_t apb2_timer_clock() const { return d2ppre2 == 1 ? pclk2() : 2 * pclk2(); }
  std::uint32_t pll_out(const Pll& p, std::uint32_t div) const;
  std::uint32_t fdcan_kernel() const;
  std::uint32_t sdmmc_kernel() const;
  std::uint32_t adc_kernel() const;
  std::uint32_t usb_kernel() const;
  std::uint32_t spi123_kernel() const;
  std::uint32_t ltdc_kernel() const { return pll_out(pll3, pll3.r); }
  // USART1 and USART6 run on APB2, USART2 on APB1 (the selections the program makes).
  std::uint32_t usart_kernel(int instance) const;
};

}  // namespace dev
