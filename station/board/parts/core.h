// The chip's core: clocks (RCC), the memory protection unit and the address space it guards, the L1 caches, the TIM15 time base of the HAL tick, the I2C
// masters that other parts attach their devices to, the SDRAM behind the FMC and the QSPI flash.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/part.h"
#include "devices/cache.h"
#include "devices/i2c.h"
#include "devices/mpu.h"
#include "devices/qspi.h"
#include "devices/rcc.h"
#include "devices/sdram.h"
#include "devices/timebase.h"
#include "sim/cpu.h"
#include "sim/interrupts.h"
#include "sim/memory_window.h"

namespace sim {

// What each interrupt line's handler did over the run: how often it was entered and its longest
// run from entry to return in board time (more urgent handlers that came in between included).
class IrqRecord final : public IrqObserver {
 public:
  struct Line {
    std::uint64_t count = 0;
    Time longest = 0;
    Time entered_at = 0;
  };
  void entered(int irqn, Time at) override;
  void returned(int irqn, Time at) override;
  const Line& line(int irqn) const { return lines_[static_cast<std::size_t>(irqn + 16)]; }
  // Told when a handler is entered (true) and when it returns (false), for traces.
  std::function<void(int irqn, Time at, bool running)> on_change;

 private:
  std::array<Line, kNumIrqs + 16> lines_{};
};

class CorePart : public Part {
 public:
  struct Config {
    dev::Sdram::FaultConfig sdram;
    bool qspi_refuse = false;
    // What a programmer wrote into the QSPI flash (the glyph bitmaps and the logo).
    std::vector<std::uint8_t> qspi_image;
    // Clock settings the chip runs in place of what the program writes (section `clocks`).
    dev::Rcc::Overrides clocks;
  };

  explicit CorePart(Board& board);
  // Watches every interrupt line's handler.
  void power_on() override;

  dev::Rcc& rcc() { return rcc_; }
  const dev::Mpu& mpu() const { return mpu_; }
  const dev::Sdram& sdram() const { return *sdram_; }
  IrqRecord& irqs() { return irqs_; }

 private:
  void reserve_external_space();

  Cpu& cpu_;
  IrqRecord irqs_;

  dev::Rcc rcc_;
  dev::Mpu mpu_;
  // The external memory space outside the two windows, held inaccessible.
  std::vector<std::unique_ptr<MemoryWindow>> guards_;
  dev::Cache cache_;
  dev::TimeBase tim15_;
  dev::I2cBus i2c1_, i2c3_;
  std::unique_ptr<dev::Sdram> sdram_;
  std::unique_ptr<dev::Qspi> qspi_;
};

}  // namespace sim
