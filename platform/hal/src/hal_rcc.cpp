// Clock tree: oscillators, PLLs, bus dividers and the peripheral kernel clocks.
#include "devices/gpio.h"
#include "devices/rcc.h"
#include "hal_internal.h"

using hal::cpu;

namespace {

std::uint32_t divider_of(std::uint32_t code, std::uint32_t div2_code) { return code == div2_code ? 2u : 1u; }

// One PLL as the program writes it, with what a scenario replaces.
struct PllSetting {
  std::uint32_t m, n, p, q, r;
  std::uint32_t range;  // the declared input range, 0 to 3
  bool wide;            // wide VCO range
};

PllSetting with_overrides(PllSetting s, const dev::Rcc::Overrides::PllFields& o) {
  s.m = o.m.value_or(s.m);
  s.n = o.n.value_or(s.n);
  s.p = o.p.value_or(s.p);
  s.q = o.q.value_or(s.q);
  s.r = o.r.value_or(s.r);
  return s;
}

// What the PLL accepts: the reference must lie in the input range the program declared, the VCO in
// its range, and every divider in the register's range; otherwise it never locks and the driver
// gives up with an error.
bool pll_ok(std::uint32_t input, const PllSetting& s) {
  if (s.m < 1 || s.m > 63 || s.n < 4 || s.n > 512) return false;
  for (std::uint32_t div : {s.p, s.q, s.r}) {
    if (div < 1 || div > 128) return false;
  }
  constexpr double kRangeLow[] = {1e6, 2e6, 4e6, 8e6};
  const double ref = double(input) / s.m;
  if (s.range > 3 || ref < kRangeLow[s.range] || ref > 2 * kRangeLow[s.range]) return false;
  const double vco = ref * s.n;
  return s.wide ? (vco >= 192e6 && vco <= 836e6) : (vco >= 150e6 && vco <= 420e6);
}

dev::Rcc::Pll running(const PllSetting& s) { return {true, s.m, s.n, s.p, s.q, s.r}; }

// Flash wait states the AXI clock needs at a voltage scale: the highest clock each number of wait
// states allows, in MHz.
std::uint32_t wait_states_needed(std::uint32_t scale, std::uint32_t hclk) {
  static constexpr std::uint32_t kLimits[4][5] = {
      {70, 140, 210, 225, 240}, {70, 140, 210, 225, 240}, {55, 110, 165, 225, 225}, {45, 90, 135, 180, 225}};
  std::uint32_t ws = 0;
  while (ws < 5 && hclk > kLimits[scale & 3u][ws] * 1'000'000u) ++ws;
  return ws;
}

// The core's limit at each voltage scale, scale 0 being the overdrive.
constexpr std::uint32_t kMaxCoreClock[4] = {480'000'000u, 400'000'000u, 300'000'000u, 200'000'000u};

constexpr std::uint32_t kGpioClocks[] = {BT_RCC_GPIOA, BT_RCC_GPIOB, BT_RCC_GPIOC, BT_RCC_GPIOD,
                                         BT_RCC_GPIOE, BT_RCC_GPIOF, BT_RCC_GPIOG, BT_RCC_GPIOH,
                                         BT_RCC_GPIOI, BT_RCC_GPIOJ, BT_RCC_GPIOK};

}  // namespace

extern "C" {

void bt_rcc_clock(BtRccClock clock, int on) {
  hal::rcc().clocks[clock] = on != 0;
  for (std::uint8_t port = 0; port < 11; ++port) {
    if (kGpioClocks[port] == static_cast<std::uint32_t>(clock)) hal::gpio().set_port_clock(port, on != 0);
  }
  cpu().spend(hal::kRegisterCost);
}

int bt_rcc_clock_enabled(BtRccClock clock) { return hal::rcc().clocks[clock] ? 1 : 0; }

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* osc) {
  BT_HAL_FAIL_POINT();
  if (osc == nullptr) return HAL_ERROR;
  dev::Rcc& rcc = hal::rcc();
  if ((osc->OscillatorType & RCC_OSCILLATORTYPE_HSE) != 0) rcc.hse_on = osc->HSEState == RCC_HSE_ON;
  if ((osc->OscillatorType & RCC_OSCILLATORTYPE_LSE) != 0) rcc.lse_on = osc->LSEState == RCC_LSE_ON;
  if ((osc->OscillatorType & RCC_OSCILLATORTYPE_HSI48) != 0) rcc.hsi48_on = osc->HSI48State == RCC_HSI48_ON;
  if (osc->PLL.PLLState == RCC_PLL_ON) {
    const std::uint32_t input = osc->PLL.PLLSource == RCC_PLLSOURCE_HSE ? dev::Rcc::kHse : dev::Rcc::kHsi;
    if (osc->PLL.PLLSource == RCC_PLLSOURCE_HSE && !rcc.hse_on) return HAL_ERROR;
    const PllSetting pll = with_overrides({osc->PLL.PLLM, osc->PLL.PLLN, osc->PLL.PLLP, osc->PLL.PLLQ, osc->PLL.PLLR,
                                           osc->PLL.PLLRGE >> 2, osc->PLL.PLLVCOSEL == RCC_PLL1VCOWIDE},
                                          rcc.overrides.pll[0]);
    if (!pll_ok(input, pll)) return HAL_ERROR;
    rcc.pll_source_hz = input;
    rcc.pll1 = running(pll);
  }
  cpu().spend(200 * sim::kUs);  // oscillator and PLL lock times
  return HAL_OK;
}

HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* clk, uint32_t latency) {
  BT_HAL_FAIL_POINT();
  if (clk == nullptr) return HAL_ERROR;
  dev::Rcc& rcc = hal::rcc();
  if (clk->SYSCLKSource == RCC_SYSCLKSOURCE_PLLCLK && !rcc.pll1.on) return HAL_ERROR;
  rcc.sysclk_from_pll = clk->SYSCLKSource == RCC_SYSCLKSOURCE_PLLCLK;
  rcc.d1cpre = clk->SYSCLKDivider == RCC_SYSCLK_DIV2 ? 2u : 1u;
  rcc.hpre = clk->AHBCLKDivider == RCC_HCLK_DIV2 ? 2u : (clk->AHBCLKDivider == RCC_HCLK_DIV4 ? 4u : 1u);
  rcc.d1ppre = divider_of(clk->APB3CLKDivider, RCC_APB3_DIV2);
  rcc.d2ppre1 = divider_of(clk->APB1CLKDivider, RCC_APB1_DIV2);
  rcc.d2ppre2 = divider_of(clk->APB2CLKDivider, RCC_APB2_DIV2);
  rcc.d3ppre = divider_of(clk->APB4CLKDivider, RCC_APB4_DIV2);
  // The driver reads the wait states back and gives up when the flash did not take them; too few
  // for the bus clock would make the core read garbage, so the chip is left at the reset clock.
  latency = rcc.overrides.flash_latency.value_or(latency);
  const std::uint32_t scale = rcc.voltage_scale & 3u;
  if (rcc.sysclk() / rcc.d1cpre > kMaxCoreClock[scale] || latency < wait_states_needed(scale, rcc.hclk())) {
    rcc.sysclk_from_pll = false;
    rcc.d1cpre = rcc.hpre = rcc.d1ppre = rcc.d2ppre1 = rcc.d2ppre2 = rcc.d3ppre = 1;
    return HAL_ERROR;
  }
  SystemCoreClock = rcc.sysclk() / rcc.d1cpre;
  cpu().spend(10 * sim::kUs);
  // The time base follows the new bus clock.
  return HAL_InitTick(uwTickPrio);
}

void HAL_RCC_MCOConfig(uint32_t mco, uint32_t source, uint32_t div) {
  (void)mco;
  (void)source;
  (void)div;
  cpu().spend(hal::kRegisterCost);
}

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* p) {
  BT_HAL_CALL_FAIL_POINT("HAL_RCCEx_PeriphCLKConfig");
  BT_HAL_FAIL_POINT();
  if (p == nullptr) return HAL_ERROR;
  // HAL_FMC_MspInit is folded into its one caller, so it has no name of its own at run time: its
  // one call that can fail is the FMC kernel clock selection.
  if ((p->PeriphClockSelection & RCC_PERIPHCLK_FMC) != 0 && hal::devs().failing_setup.count("HAL_FMC_MspInit") != 0) {
    return HAL_ERROR;
  }
  dev::Rcc& rcc = hal::rcc();
  const uint64_t sel = p->PeriphClockSelection;
  const bool needs_pll2 = (sel & RCC_PERIPHCLK_FDCAN) != 0 && p->FdcanClockSelection == RCC_FDCANCLKSOURCE_PLL2;
  const bool needs_pll3 = (sel & (RCC_PERIPHCLK_LTDC | RCC_PERIPHCLK_ADC)) != 0;
  if (needs_pll2 || ((sel & RCC_PERIPHCLK_SDMMC) != 0 && p->SdmmcClockSelection == RCC_SDMMCCLKSOURCE_PLL2)) {
    const PllSetting pll = with_overrides({p->PLL2.PLL2M, p->PLL2.PLL2N, p->PLL2.PLL2P, p->PLL2.PLL2Q, p->PLL2.PLL2R,
                                           p->PLL2.PLL2RGE >> 6, p->PLL2.PLL2VCOSEL == RCC_PLL2VCOWIDE},
                                          rcc.overrides.pll[1]);
    if (!pll_ok(rcc.pll_source_hz, pll)) return HAL_ERROR;
    rcc.pll2 = running(pll);
  }
  if (needs_pll3 && (sel & RCC_PERIPHCLK_ADC) != 0 && p->AdcClockSelection == RCC_ADCCLKSOURCE_PLL3) {
    const PllSetting pll = with_overrides({p->PLL3.PLL3M, p->PLL3.PLL3N, p->PLL3.PLL3P, p->PLL3.PLL3Q, p->PLL3.PLL3R,
                                           p->PLL3.PLL3RGE >> 10, p->PLL3.PLL3VCOSEL == RCC_PLL3VCOWIDE},
                                          rcc.overrides.pll[2]);
    if (!pll_ok(rcc.pll_source_hz, pll)) return HAL_ERROR;
    rcc.pll3 = running(pll);
  }
  if ((sel & RCC_PERIPHCLK_FDCAN) != 0) {
    rcc.fdcan_source = rcc.overrides.fdcan_source.value_or(
        p->FdcanClockSelection == RCC_FDCANCLKSOURCE_PLL2 ? 2u
        : p->FdcanClockSelection == RCC_FDCANCLKSOURCE_PLL ? 1u : 0u);
  }
  if ((sel & RCC_PERIPHCLK_SDMMC) != 0) rcc.sdmmc_source = p->SdmmcClockSelection == RCC_SDMMCCLKSOURCE_PLL2 ? 1u : 0u;
  if ((sel & RCC_PERIPHCLK_ADC) != 0) rcc.adc_source = p->AdcClockSelection == RCC_ADCCLKSOURCE_PLL3 ? 1u : 0u;
  if ((sel & RCC_PERIPHCLK_USB) != 0) {
    rcc.usb_source = p->UsbClockSelection == RCC_USBCLKSOURCE_HSI48 ? 3u
                     : p->UsbClockSelection == RCC_USBCLKSOURCE_PLL3 ? 2u
                     : p->UsbClockSelection == RCC_USBCLKSOURCE_PLL ? 1u : 0u;
  }
  if ((sel & RCC_PERIPHCLK_SPI123) != 0) rcc.spi123_source = p->Spi123ClockSelection == RCC_SPI123CLKSOURCE_PLL ? 0u : 1u;
  cpu().spend(100 * sim::kUs);
  return HAL_OK;
}

void HAL_RCC_GetClockConfig(RCC_ClkInitTypeDef* clk, uint32_t* latency) {
  const dev::Rcc& rcc = hal::rcc();
  clk->ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clk->SYSCLKSource = rcc.sysclk_from_pll ? RCC_SYSCLKSOURCE_PLLCLK : RCC_SYSCLKSOURCE_HSI;
  clk->AHBCLKDivider = rcc.hpre == 2 ? RCC_HCLK_DIV2 : RCC_HCLK_DIV1;
  clk->APB1CLKDivider = rcc.d2ppre1 == 2 ? RCC_APB1_DIV2 : RCC_APB1_DIV1;
  clk->APB2CLKDivider = rcc.d2ppre2 == 2 ? RCC_APB2_DIV2 : RCC_APB2_DIV1;
  if (latency != nullptr) *latency = FLASH_LATENCY_2;
}

uint32_t HAL_RCC_GetSysClockFreq(void) { return hal::rcc().sysclk(); }
uint32_t HAL_RCC_GetHCLKFreq(void) { return hal::rcc().hclk(); }
uint32_t HAL_RCC_GetPCLK1Freq(void) { return hal::rcc().pclk1(); }
uint32_t HAL_RCC_GetPCLK2Freq(void) { return hal::rcc().pclk2(); }

uint32_t bt_rcc_kernel_clock(uint64_t periph) {
  const dev::Rcc& rcc = hal::rcc();
  if (periph == RCC_PERIPHCLK_FDCAN) return rcc.fdcan_kernel();
  if (periph == RCC_PERIPHCLK_SDMMC) return rcc.sdmmc_kernel();
  if (periph == RCC_PERIPHCLK_ADC) return rcc.adc_kernel();
  if (periph == RCC_PERIPHCLK_USB) return rcc.usb_kernel();
  if (periph == RCC_PERIPHCLK_SPI123) return rcc.spi123_kernel();
  return 0;
}

HAL_StatusTypeDef HAL_PWREx_ConfigSupply(uint32_t source) {
  BT_HAL_FAIL_POINT();
  (void)source;
  cpu().spend(hal::kRegisterCost);
  return HAL_OK;
}

void HAL_PWR_EnableBkUpAccess(void) { cpu().spend(hal::kRegisterCost); }
void HAL_PWREx_EnableUSBVoltageDetector(void) { cpu().spend(hal::kRegisterCost); }
void bt_pwr_voltage_scaling(uint32_t scale) {
  dev::Rcc& rcc = hal::rcc();
  const std::uint32_t number = scale == PWR_REGULATOR_VOLTAGE_SCALE0   ? 0u
                               : scale == PWR_REGULATOR_VOLTAGE_SCALE1 ? 1u
                               : scale == PWR_REGULATOR_VOLTAGE_SCALE2 ? 2u
                                                                       : 3u;
  rcc.voltage_scale = rcc.overrides.voltage_scale.value_or(number);
  cpu().spend(hal::kRegisterCost);
}
int bt_pwr_flag(uint32_t flag) {
  cpu().spend(hal::kRegisterCost);
  return flag == PWR_FLAG_VOSRDY ? 1 : 0;
}

}  // extern "C"
