// Reset and clock control: the clock tree as the program configured it. Peripherals that derive
// timing from a clock (the time base, the UARTs, FDCAN) read their frequencies from here.
#pragma once

#include <array>
#include <cstdint>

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
};

}  // namespace dev
