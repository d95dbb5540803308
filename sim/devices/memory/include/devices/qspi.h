// The QUADSPI interface and the NOR flash behind it, read through the memory-mapped window at
// 0x90000000. The window is unreadable until the program switches the interface to
// memory-mapped mode; the flash answers only the quad-output fast read it supports.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/memory_window.h"

namespace dev {

class Qspi {
 public:
  static constexpr std::uintptr_t kBase = 0x90000000u;
  static constexpr std::size_t kSize = 16u << 20;

  struct ReadCommand {
    std::uint32_t instruction = 0;
    std::uint32_t instruction_lines = 0;
    std::uint32_t address_lines = 0;
    std::uint32_t address_bits = 0;
    std::uint32_t dummy_cycles = 0;
    std::uint32_t data_lines = 0;
    bool ddr = false;
  };

  // `image` is what was programmed into the flash with the program; `refuse` makes the
  // interface refuse memory-mapped mode.
  Qspi(std::vector<std::uint8_t> image, bool refuse);

  bool init(std::uint32_t flash_size_field);
  // Returns false when the interface refuses; a command the flash does not understand still maps
  // the window, which then reads the idle bus (0xFF).
  bool memory_mapped(const ReadCommand& cmd);
  bool mapped() const { return mapped_; }
  bool answered() const { return answered_; }

 private:
  std::vector<std::uint8_t> image_;
  bool refuse_;
  bool initialised_ = false;
  bool mapped_ = false;
  bool answered_ = false;
  sim::MemoryWindow window_;
};

}  // namespace dev
