/*
 * Turns the configured clock tree into frequencies in Hz, worked out from the fields at each call,
 * so a changed setting shows at once. A PLL or oscillator that is off reads 0, and that 0 carries
 * into the clocks divided from it.
 */
#include "devices/rcc.h"

#include <cmath>

namespace dev {

std::uint32_t Rcc::pll_out(const Pll& p, std::uint32_t div) const {
  if (!p.on || div == 0) return 0;
  // Dividing in double and rounding once keeps the fraction of input / m. 25 MHz with m 5, n 192
  // and divider 2 gives 960 MHz, then 480 MHz.
  return static_cast<std::uint32_t>(std::llround(p.vco(pll_source_hz) / div));
}

std::uint32_t Rcc::sysclk() const { return sysclk_from_pll ? pll_out(pll1, pll1.p) : kHsi; }

std::uint32_t Rcc::fdcan_kernel() const {
  switch (fdcan_source) {
    case 0: return hse_on ? kHse : 0;
    case 1: return pll_out(pll1, pll1.q);
    default: return pll_out(pll2, pll2.q);
  }
}

std::uint32_t Rcc::sdmmc_kernel() const {
  return sdmmc_source == 0 ? pll_out(pll1, pll1.q) : pll_out(pll2, pll2.r);
}

std::uint32_t Rcc::adc_kernel() const {
  return adc_source == 0 ? pll_out(pll2, pll2.p) : pll_out(pll3, pll3.r);
}

std::uint32_t Rcc::usb_kernel() const {
  switch (usb_source) {
    case 1: return pll_out(pll1, pll1.q);
    case 2: return pll_out(pll3, pll3.q);
    case 3: return hsi48_on ? kHsi48 : 0;
    default: return 0;
  }
}
std::uint32_t Rcc::usart_kernel(int instance) const {
  if (instance == 2) return pclk1();
  const std::uint32_t clock = pclk2();
  return instance == 6 ? clock / overrides.usart6_kernel_divider : clock;
}

std::uint32_t Rcc::spi123_kernel() const { return spi123_source == 0 ? pll_out(pll1, pll1.q) : 0; }

}  // namespace dev
