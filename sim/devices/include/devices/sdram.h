// The FMC SDRAM controller and the 32 MiB SDRAM device behind it, at 0xC0000000.
//
// The controller settings and the device's power-up command sequence are checked: the device
// works only after a correct sequence. The program then reads and writes the window with plain
// processor accesses. A healthy device is plain memory. A faulty device (absent, a stuck data
// line) or one that was not brought up properly keeps its pages protected: the fault handler
// opens one page at a time for writing and applies the device's fault to it when the program
// moves on, so that what is read back is what that device would give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/cpu.h"
#include "sim/memory_window.h"

namespace dev {

class Sdram {
 public:
  static constexpr std::uintptr_t kBase = 0xC0000000u;
  static constexpr std::size_t kSize = 32u << 20;

  // StuckBit: one data line stuck for every word; BadWord: one bit of one 16-bit word stuck (a weak
  // cell), the rest of the device healthy.
  enum class Fault { None, Absent, StuckBit, BadWord };
  struct FaultConfig {
    Fault kind = Fault::None;
    std::uint32_t absent_value = 0xFFFFFFFFu;  // what the floating data bus reads
    int bit = 0;                               // data line 0..15
    bool stuck_high = false;
    std::size_t word_offset = 0;               // BadWord: the word's byte offset in the device
  };

  struct Geometry {
    std::uint32_t column_bits = 0, row_bits = 0, bus_bits = 0, banks = 0, cas = 0;
    bool write_protect = false;
    std::uint32_t clock_period = 0;  // in kernel clocks, 0 = no clock
  };

  Sdram(sim::Cpu& cpu, FaultConfig fault);
  ~Sdram();

  // The driver layer's calls. Each returns false where the controller reports an error.
  bool init(const Geometry& g);
  bool command(std::uint32_t mode, std::uint32_t target, std::uint32_t auto_refresh,
               std::uint32_t mode_register);
  bool program_refresh(std::uint32_t count);

  bool ready() const { return ready_; }
  // Brought up and healthy: the window is plain memory that any bus master may use.
  bool plain_memory() const { return ready_ && !page_engine_; }
  const std::vector<std::string>& log() const { return log_; }
  sim::MemoryWindow& window() { return window_; }

 private:
  void check_ready();
  bool on_fault(std::uintptr_t address, bool write);
  void close_open_page();
  void apply_fault(std::size_t block);
  // Forces the faulty bit of the 16-bit word at `word`.
  void stick(std::uint8_t* word) const;

  sim::Cpu& cpu_;
  FaultConfig fault_;
  sim::MemoryWindow window_;
  Geometry geometry_{};
  bool controller_ok_ = false;
  bool clock_on_ = false;
  sim::Time clock_on_at_ = 0;
  bool precharged_ = false;
  std::uint32_t refreshes_ = 0;
  bool mode_loaded_ = false;
  bool refresh_programmed_ = false;
  bool ready_ = false;
  bool page_engine_ = false;
  std::size_t open_page_ = SIZE_MAX;
  std::vector<std::string> log_;
};

}  // namespace dev
