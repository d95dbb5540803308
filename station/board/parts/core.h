// The chip's core: clocks (RCC), the memory protection unit and the address space it guards, the L1 caches, the TIM15 time base of the HAL tick, the I2C
// masters that other parts attach their devices to, the SDRAM behind the FMC and the QSPI flash.
#pragma once

#include <cstdint>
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
#include "sim/memory_window.h"

namespace sim {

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

  dev::Rcc& rcc() { return rcc_; }
  const dev::Mpu& mpu() const { return mpu_; }
  const dev::Sdram& sdram() const { return *sdram_; }

 private:
  void reserve_external_space();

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
