/*
 * Reads a scenario's sdram and qspi sections into CorePart's config and builds the core peripheral
 * models. The readers only fill in the config; the constructor then passes its values to the SDRAM
 * and QUADSPI models and enters every model in the board's device table by name, so the config has
 * to be complete before the part is built.
 */
#include "parts/core.h"

#include "board/board.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

void read_sdram(scenario::Reader& r, BoardConfig& config) {
  auto& cfg = config.get<CorePart::Config>().sdram;
  // With "none" or no key at all, none of the comparisons match and cfg.kind keeps the value it
  // had.
  const auto fault = r.choice("fault", {"none", "absent", "stuck-bit", "bad-word"});
  if (fault == "absent") cfg.kind = dev::Sdram::Fault::Absent;
  if (fault == "stuck-bit") cfg.kind = dev::Sdram::Fault::StuckBit;
  if (fault == "bad-word") cfg.kind = dev::Sdram::Fault::BadWord;
  // The offset is counted in bytes from kBase: 0xC0000010 is stored as 16.
  if (auto a = r.scalar<unsigned long long>("address")) {
    const auto base = static_cast<unsigned long long>(dev::Sdram::kBase);
    if (*a < base || *a >= base + dev::Sdram::kSize || *a % 2 != 0) {
      r.fail(r.get("address"), "sdram.address", "must be an even address of the device, 0xC0000000 to 0xC1FFFFFE");
    }
    cfg.word_offset = static_cast<std::size_t>(*a - base);
  }
  if (auto bit = r.scalar<int>("bit")) {
    if (*bit < 0 || *bit > 15) r.fail(r.get("bit"), "sdram.bit", "must be 0 to 15 (the 16 data lines)");
    cfg.bit = *bit;
  }
  if (auto stuck = r.choice("stuck", {"low", "high"})) cfg.stuck_high = *stuck == "high";
  // Read at 64 bits so that 0x100000000 is reported instead of being cut to 0 by the cast.
  if (auto v = r.scalar<unsigned long long>("bus_value")) {
    if (*v > 0xFFFFFFFFull) r.fail(r.get("bus_value"), "sdram.bus_value", "must fit 32 bits");
    cfg.absent_value = static_cast<std::uint32_t>(*v);
  }
}

void read_qspi(scenario::Reader& r, BoardConfig& config) {
  if (auto refuse = r.scalar<bool>("refuse_mapping")) config.get<CorePart::Config>().qspi_refuse = *refuse;
}

const PartRegistrar registrar({"core", 100, {{"sdram", read_sdram}, {"qspi", read_qspi}}, build_part<CorePart>});

}  // namespace

CorePart::CorePart(Board& board) : tim15_(board.cpu(), TIM15_IRQn) {
  const Config& config = board.config().get<Config>();
  sdram_ = std::make_unique<dev::Sdram>(board.cpu(), config.sdram);
  qspi_ = std::make_unique<dev::Qspi>(config.qspi_image, config.qspi_refuse);
  dev::Devices& devices = board.devices();
  devices.add("RCC", &rcc_);
  devices.add("CACHE", &cache_);
  devices.add("TIM15", &tim15_);
  devices.add("I2C1", &i2c1_);
  devices.add("I2C3", &i2c3_);
  devices.add("SDRAM", sdram_.get());
  devices.add("QUADSPI", qspi_.get());
}

}  // namespace sim
