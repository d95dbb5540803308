/*
 * Turns the state of the board's models into JSON values: enabled interrupts, clock rates, the
 * memory map, MPU regions and configured pins. The section functions share no state; they read the
 * board at the moment of the call, so a section shows the configuration as it stands then, not a
 * history. The memory map differs in that most of its content is a table written here, joined with
 * what the MPU model says about the addresses. PinsAt covers the case where the end of a run is
 * the wrong moment: it schedules the pins section for a given board time and keeps the result.
 */
#include "report/board_config_section.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/display.h"
#include "devices/gpio.h"
#include "parts/core.h"
#include "parts/gpio.h"
#include "hal_startup.h"
#include "stm32h7xx_hal_cortex.h"

namespace report {

namespace {

// Always eight digits, so addresses line up and compare as text; JSON itself has no hexadecimal
// numbers. The result takes 10 characters and a terminator, within the 16 of the buffer.
std::string hex32(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

}  // namespace

// Only lines enabled at the time of the call are listed: one that ran and was disabled again is
// left out, its count with it. The grouping comes from a HAL call that takes no board, the rest
// from `board`.
nlohmann::json interrupts_section(sim::Board& board) {
  const sim::Cpu& cpu = board.cpu();
  const sim::IrqRecord& record = board.part<sim::CorePart>().irqs();
  // PRIGROUP: the field's bits above it are pre-emption priority, those at and below it
  // sub-priority; of the 8-bit field the chip keeps the top __NVIC_PRIO_BITS.
  const std::uint32_t prigroup = HAL_NVIC_GetPriorityGrouping() & 7u;
  // With 4 priority bits, PRIGROUP 5 gives 6 - 4 = 2 sub-priority bits, so level 6 (binary 0110)
  // splits into priority 1 and sub-priority 2. PRIGROUP 3 or less gives 0, and the whole level is
  // pre-emption priority.
  const std::uint32_t sub_bits = prigroup + 1 > 8 - __NVIC_PRIO_BITS ? prigroup + 1 - (8 - __NVIC_PRIO_BITS) : 0;
  nlohmann::json lines = nlohmann::json::array();
  // Negative numbers are the core's own exceptions in the CMSIS numbering (SysTick is -1), so they
  // appear beside the peripheral interrupts.
  for (int irqn = -16; irqn < sim::kNumIrqs; ++irqn) {
    if (!cpu.nvic_enabled(irqn)) continue;
    const std::uint32_t level = cpu.nvic_priority(irqn);
    const char* name = hal::irq_name(irqn);
    const sim::IrqRecord::Line& l = record.line(irqn);
    lines.push_back({{"irq", irqn},
                     {"name", name != nullptr ? name : "?"},
                     {"priority", level >> sub_bits},
                     {"sub_priority", level & ((1u << sub_bits) - 1u)},
                     {"count", l.count},
                     {"longest_us", static_cast<double>(l.longest) / 1000.0}});
  }
  // NVIC_PRIORITYGROUP_0 to _4 are PRIGROUP 7 to 3; below 3 (the reset value 0 among them) the
  // four bits are all pre-emption priority, as in group 4.
  return {{"priority_group", prigroup < 3 ? 4u : 7u - prigroup}, {"lines", lines}};
}

nlohmann::json clocks_section(sim::Board& board) {
  const dev::Rcc& rcc = board.part<sim::CorePart>().rcc();
  auto pll = [&rcc](const dev::Rcc::Pll& p) {
    return nlohmann::json{{"on", p.on}, {"p_hz", rcc.pll_out(p, p.p)}, {"q_hz", rcc.pll_out(p, p.q)},
                          {"r_hz", rcc.pll_out(p, p.r)}};
  };
  // Stays 0 when the board has no LTDC device, so the key is present either way. The result is
  // rounded to three decimals.
  double frame_rate = 0.0;
  if (const auto* ltdc = board.devices().find<dev::Ltdc>("LTDC")) frame_rate = ltdc->frame_rate();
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

nlohmann::json memory_map(sim::Board& board) {
  const dev::Mpu& mpu = board.part<sim::CorePart>().mpu();
  struct Area {
    std::uint32_t base;
    std::uint64_t size;
    const char* memory;
    const char* owner;
    const char* use;
  };
  // The sizes, owners and uses are fixed text and must be edited by hand when the program's memory
  // layout changes. From 0x60000000 on the rows join without gaps: 0x90000000 plus 16 MiB is
  // 0x91000000, where the next filler row starts. Resizing a device there means adjusting the
  // filler after it.
  const Area areas[] = {
      {0x08000000u, 1u << 20, "flash bank 1", "program", "vector table, code, constants, load image of .data"},
      {0x08100000u, 1u << 20, "flash bank 2", "none", ".whd_fw at 0x08120000, reserved for a radio module's firmware; empty"},
      {0x20000000u, 128u << 10, "DTCM", "kernel", "kernel heap ucHeap (131072 bytes): every task stack, queue and semaphore"},
      {0x24000000u, 512u << 10, "AXI SRAM", "program",
       ".data, .bss (camera image buffer 153600, widget pool 131072, lwIP heap 131075 and packet pool 24515 bytes), "
       "C heap from the end of .bss up to 0x2407FC00, main stack down from 0x24080000"},
      {0x30000000u, 288u << 10, "D2 SRAM", "Ethernet driver",
       "0x30000000-0x3001FFFF empty; receive descriptors at 0x30020000, transmit descriptors at 0x30020100, "
       "receive buffer pool at 0x30020200 (18819 bytes)"},
      {0x60000000u, 0x30000000u, "external space", "none", "no device"},
      {0x90000000u, 16u << 20, "QSPI flash", "GUI", "logo image and font glyph bitmaps, read in place"},
      {0x91000000u, 0x2F000000u, "external space", "none", "no device"},
      {0xC0000000u, 32u << 20, "SDRAM", "display port and audio test",
       "frame buffers at 0xC0000000 and 0xC0400000 (1228800 bytes each), audio buffers at 0xC0C00000 and 0xC0C08000"},
      {0xC2000000u, 0x1E000000u, "external space", "none", "no device"},
  };
  nlohmann::json map = nlohmann::json::array();
  for (const Area& a : areas) {
    // Only the area's first address is looked up, so the region and access shown are those of the
    // base; a base in no region gives null.
    const auto region = mpu.region_for(a.base);
    map.push_back({{"memory", a.memory},
                   {"base", hex32(a.base)},
                   {"size", a.size},
                   {"owner", a.owner},
                   {"use", a.use},
                   {"mpu_region", region ? nlohmann::json(*region) : nlohmann::json(nullptr)},
                   {"access", mpu.allows(a.base) ? "yes" : "none"}});
  }
  return map;
}

nlohmann::json mpu_section(sim::Board& board) {
  const dev::Mpu& mpu = board.part<sim::CorePart>().mpu();
  nlohmann::json regions = nlohmann::json::array();
  for (std::size_t i = 0; i < dev::Mpu::kRegions; ++i) {
    const dev::Mpu::Region& r = mpu.regions()[i];
    // Skipped regions leave gaps in the list, which is why the region's number is written out.
    if (!r.enabled) continue;
    char srd[8];
    std::snprintf(srd, sizeof srd, "0x%02X", r.subregion_disable);
    // Access codes other than 0 and 3 are grouped as "restricted", and "execute" is the inverse of
    // the model's execute-never flag.
    regions.push_back({{"number", i},
                       {"base", hex32(r.base)},
                       {"size", r.bytes()},
                       {"subregions_off", srd},
                       {"tex", r.tex},
                       {"cacheable", r.cacheable},
                       {"bufferable", r.bufferable},
                       {"shareable", r.shareable},
                       {"access", r.access == 0 ? "none" : r.access == 3 ? "full" : "restricted"},
                       {"execute", !r.execute_never}});
  }
  // "privileged_default" tells whether privileged code falls back on the default memory map for
  // addresses that no region covers.
  return {{"enabled", mpu.enabled()},
          {"privileged_default", (mpu.control() & dev::Mpu::kPrivilegedDefault) != 0},
          {"regions", regions}};
}

nlohmann::json pins_section(sim::Board& board) {
  const dev::Gpio& gpio = board.part<sim::GpioPart>().gpio();
  static const char* kSpeeds[] = {"low", "medium", "high", "very high"};
  nlohmann::json pins = nlohmann::json::array();
  for (std::uint8_t port = 0; port < 11; ++port) {
    for (std::uint8_t n = 0; n < 16; ++n) {
      const dev::PinId id{port, n};
      const dev::PinConfig& c = gpio.config(id);
      // Analog is the reset state of most pins on this chip, so skipping it leaves mainly those
      // the program has configured, out of 11 x 16 = 176.
      if (c.mode == dev::PinMode::Analog) continue;
      const bool output = c.mode == dev::PinMode::Output || c.mode == dev::PinMode::OutputOpenDrain;
      const bool alternate = c.mode == dev::PinMode::Alternate || c.mode == dev::PinMode::AlternateOpenDrain;
      const bool open_drain = c.mode == dev::PinMode::OutputOpenDrain || c.mode == dev::PinMode::AlternateOpenDrain;
      // Fields that don't apply are null rather than missing: an input has no output type, and
      // only an alternate-function pin has an alternate number.
      nlohmann::json pin = {
          {"pin", dev::pin_name(id)},
          {"mode", output ? "output" : alternate ? "alternate" : "input"},
          {"output_type", output || alternate ? nlohmann::json(open_drain ? "open-drain" : "push-pull") : nullptr},
          {"pull", c.pull == dev::Pull::Up ? "up" : c.pull == dev::Pull::Down ? "down" : "none"},
          {"speed", kSpeeds[c.speed & 3u]},
          {"alternate", alternate ? nlohmann::json(c.alternate) : nullptr},
          {"exti", c.exti_rising ? nlohmann::json("rising") : c.exti_falling ? nlohmann::json("falling") : nullptr},
          {"level", gpio.read(id) ? 1 : 0}};
      pins.push_back(std::move(pin));
    }
  }
  // Board time is divided down to microseconds, rounded, then given in milliseconds: 1234567
  // becomes 1235, then 1.235.
  return {{"at_ms", std::round(static_cast<double>(board.cpu().now()) / 1000.0) / 1000.0}, {"pins", pins}};
}

PinsAt::PinsAt(sim::Board& board, sim::Time at) {
  // The event holds `this` and a reference to the board, so both must stay alive and in place
  // until it fires. Until the run reaches `at`, `taken_` keeps its initial value.
  board.cpu().at(at, [this, &board] { taken_ = pins_section(board); });
}

}  // namespace report
