// The FMC SDRAM controller and the 32 MiB SDRAM device behind it, at 0xC0000000.
//
// The controller settings and the device's power-up command sequence are checked: the device
// works only after a correct sequence. The program then reads and writes the window with plain
// processor accesses. A healthy device is plain memory. A faulty device (absent, a stuck data
// line) or one that was not brought up properly keeps its pages protected: the fault handler
// opens one page at a time for writing and applies the device's fault to it when the program
// moves on, so that what is read back is what that device would give.
//
// Address lines: the controller puts the column on A0..A8 (from address bits 1..9, the byte lane
// in bit 0), then drives A9..A12 low; it puts the row on A0..A12 (bits 10..22) and the internal
// bank on BA0..BA1 (bits 23..24). A line stuck at a level, or two lines shorted together (the
// one driven low wins), makes several addresses reach the same cell: a write through one of them
// shows through all of them (in the fault engine, once the program moves on to another block).
//
// Refresh: a device whose refresh does not reach its cells keeps a row's data only for a while
// after the row was last opened by a read or a write; then the row reads as zeros. The display
// controller opens the rows of the frame buffer it scans every frame, which keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/events.h"
#include "sim/memory_window.h"

namespace dev {

class Sdram {
 public:
  static constexpr std::uintptr_t kBase = 0xC0000000u;
  static constexpr std::size_t kSize = 32u << 20;

  // StuckBit: one data line stuck for every word; BadWord: one bit of one 16-bit word stuck (a weak
  // cell), the rest of the device healthy; AddressStuck: one address line stuck at a level;
  // AddressShort: two address lines shorted together; RefreshLoss: rows that lose their data
  // when not opened for a while.
  enum class Fault { None, Absent, StuckBit, BadWord, AddressStuck, AddressShort, RefreshLoss };
  // Address lines by number: 0..12 are A0..A12, 13 and 14 are BA0 and BA1.
  static constexpr int kAddressLines = 15, kBa0 = 13;
  struct FaultConfig {
    Fault kind = Fault::None;
    std::uint32_t absent_value = 0xFFFFFFFFu;  // what the floating data bus reads
    int bit = 0;                               // data line 0..15
    bool stuck_high = false;                   // StuckBit, BadWord, AddressStuck
    std::size_t word_offset = 0;               // BadWord: the word's byte offset in the device
    int line = 0;                              // AddressStuck, AddressShort: an address line
    int other_line = 0;                        // AddressShort: the line it is shorted to (A0..A12)
    sim::Time hold = 0;                        // RefreshLoss: how long an unopened row keeps its data
  };
  // What a bus master reads over and over (the display controller's scanned frame buffer): the
  // first board address and the length.
  using ScannedRange = std::function<std::pair<std::uintptr_t, std::size_t>()>;

  // The 16-bit cell of the device that the halfword at byte offset 2 * `half` of the window
  // reaches through the address lines as they are.
  std::size_t cell_of(std::size_t half) const;

  struct Geometry {
    std::uint32_t column_bits = 0, row_bits = 0, bus_bits = 0, banks = 0, cas = 0;
    bool write_protect = false;
    std::uint32_t clock_period = 0;  // in kernel clocks, 0 = no clock
  };

  Sdram(sim::EventQueue& timeline, FaultConfig fault);
  ~Sdram();

  // The driver layer's calls. Each returns false where the controller reports an error.
  bool init(const Geometry& g);
  bool command(std::uint32_t mode, std::uint32_t target, std::uint32_t auto_refresh,
               std::uint32_t mode_register);
  bool program_refresh(std::uint32_t count);

  bool ready() const { return ready_; }
  // A master whose continual reads open the rows of `range` (and so keep their data).
  void keep_rows_read_by(ScannedRange range) { scanned_ = std::move(range); }
  // Brought up and healthy: the window is plain memory that any bus master may use.
  bool plain_memory() const { return ready_ && !page_engine_; }
  const std::vector<std::string>& log() const { return log_; }
  sim::MemoryWindow& window() { return window_; }

 private:
  void check_ready();
  bool on_fault(std::uintptr_t address, bool write);
  void close_open_page();
  void make_alias();
  // RefreshLoss: every block closed, so that the next access to each is seen; the scanned rows
  // count as opened now.
  void sweep();
  bool aliasing() const { return fault_.kind == Fault::AddressStuck || fault_.kind == Fault::AddressShort; }
  // Aliasing faults: the block's window shows the cells it reaches again.
  void refresh_view(std::size_t block);
  // Aliasing faults: what was written into the open block goes to its cells; every block that
  // shows one of them is out of date.
  void write_back_open_page();
  // Aliasing faults: the blocks that share cells with `block` (and it too if `itself`) are
  // shown afresh when next touched.
  void forget_partners(std::size_t block, bool itself);
  void apply_fault(std::size_t block);
  // Forces the faulty bit of the 16-bit word at `word`.
  void stick(std::uint8_t* word) const;

  sim::EventQueue& timeline_;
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
  // Aliasing faults: the device's cells, the open block as it was opened, and which blocks of
  // the window show their cells as they are now.
  // How an aliasing fault moves a halfword index: bits cleared and set (stuck lines), and pairs
  // of bits that both read as their AND (shorted lines, in the row and in the column phase).
  struct Alias {
    struct Pair {
      int a = 0, b = 0;
    };
    std::size_t clear = 0, set = 0;
    Pair pairs[2];
  };
  static std::size_t pair_bits(const Alias::Pair& p) {
    return p.a == p.b ? 0 : (std::size_t{1} << p.a) | (std::size_t{1} << p.b);
  }
  Alias alias_;
  std::vector<std::uint16_t> cells_;
  std::vector<std::uint8_t> snapshot_;
  std::vector<bool> fresh_;
  // RefreshLoss: when each block was last seen opened.
  std::vector<sim::Time> opened_at_;
  ScannedRange scanned_;
  std::uint64_t sweep_event_ = 0;
  std::vector<std::string> log_;
};

}  // namespace dev
