#include "devices/sdram.h"

#include <algorithm>
#include <cstring>

namespace dev {

namespace {
// The fault engine opens and closes the window in blocks: a block is written in place and the
// device's fault is applied to it when the program moves on to another block. Large blocks keep
// the number of protection faults (and host mappings) small.
constexpr std::size_t kBlock = 256 * 1024;

// The device on the board: 13 row bits, 9 column bits, 4 banks, 16-bit bus, CAS latency 2 or 3.
constexpr std::uint32_t kRows = 13, kColumns = 9, kBanks = 4, kBus = 16;
constexpr sim::Time kPowerUpDelay = 100 * sim::kUs;

constexpr std::uint32_t kCmdClockEnable = 1, kCmdPrechargeAll = 2, kCmdAutoRefresh = 3,
                        kCmdLoadMode = 4, kTargetBank1 = 0x10;
}  // namespace

Sdram::Sdram(sim::EventQueue& timeline, FaultConfig fault) : timeline_(timeline), fault_(fault), window_(kBase, kSize) {
  make_alias();
  // Until the controller and the device are up, an access is refused.
  window_.set_fault_handler([this](std::uintptr_t a, bool w) { return on_fault(a, w); });
  if (fault_.kind == Fault::None) window_.prefer_large_pages();
}

Sdram::~Sdram() {
  if (sweep_event_ != 0) timeline_.cancel(sweep_event_);
}

bool Sdram::init(const Geometry& g) {
  geometry_ = g;
  controller_ok_ = g.clock_period != 0;
  log_.push_back("init");
  return true;
}

bool Sdram::command(std::uint32_t mode, std::uint32_t target, std::uint32_t auto_refresh,
                    std::uint32_t mode_register) {
  log_.push_back("cmd " + std::to_string(mode) + " target " + std::to_string(target) + " ar " +
                 std::to_string(auto_refresh) + " mr " + std::to_string(mode_register));
  if (!controller_ok_) return false;
  if ((target & kTargetBank1) == 0) return true;  // the device sits on bank 1 only
  switch (mode) {
    case kCmdClockEnable:
      clock_on_ = true;
      clock_on_at_ = timeline_.now();
      break;
    case kCmdPrechargeAll:
      // The device needs its clock for the power-up delay before the first command.
      precharged_ = clock_on_ && timeline_.now() - clock_on_at_ >= kPowerUpDelay;
      break;
    case kCmdAutoRefresh:
      if (precharged_) refreshes_ += auto_refresh;
      break;
    case kCmdLoadMode: {
      const std::uint32_t burst = mode_register & 0x7u;
      const std::uint32_t cas = (mode_register >> 4) & 0x7u;
      mode_loaded_ = precharged_ && refreshes_ >= 2 && burst == 0 && cas == geometry_.cas;
      break;
    }
    default: break;
  }
  check_ready();
  return true;
}

bool Sdram::program_refresh(std::uint32_t count) {
  log_.push_back("refresh " + std::to_string(count));
  if (count < 41 || count > 8191) return false;  // outside the refresh timer's range
  refresh_programmed_ = true;
  check_ready();
  return true;
}

void Sdram::check_ready() {
  // The controller runs once its refresh timer is programmed; the device answers properly only
  // if its power-up sequence was right and the controller's geometry matches it.
  if (ready_ || !refresh_programmed_) return;
  const bool geometry_ok = geometry_.row_bits == kRows && geometry_.column_bits == kColumns &&
                           geometry_.banks == kBanks && geometry_.bus_bits == kBus &&
                           !geometry_.write_protect;
  ready_ = true;
  if (!mode_loaded_) fault_.kind = Fault::Absent;
  if (geometry_ok && fault_.kind == Fault::None) {
    window_.protect_all(sim::MemoryWindow::Access::ReadWrite);
  } else {
    // The device is there but answers wrongly: every page goes through the fault engine.
    if (!geometry_ok) fault_.kind = Fault::Absent;
    page_engine_ = true;
    if (aliasing()) {
      cells_.assign(kSize / 2, 0);
      fresh_.assign(kSize / kBlock, false);
    }
    window_.protect_all(sim::MemoryWindow::Access::ReadWrite);
    for (std::size_t block = 0; block < kSize / kBlock; ++block) apply_fault(block);
    window_.protect_all(sim::MemoryWindow::Access::None);
    if (fault_.kind == Fault::RefreshLoss) {
      opened_at_.assign(kSize / kBlock, timeline_.now());
      sweep();
    }
  }
}

void Sdram::sweep() {
  close_open_page();
  window_.protect_all(sim::MemoryWindow::Access::None);
  if (scanned_) {
    const auto [address, length] = scanned_();
    if (address >= kBase && address < kBase + kSize && length > 0) {
      const std::size_t last = std::min(kSize, address - kBase + length) - 1;
      for (std::size_t b = (address - kBase) / kBlock; b <= last / kBlock; ++b) opened_at_[b] = timeline_.now();
    }
  }
  // Often enough that a row read again within its hold time is seen as opened in time.
  sweep_event_ = timeline_.after(std::max<sim::Time>(fault_.hold / 4, sim::kUs), [this] { sweep(); });
}

void Sdram::apply_fault(std::size_t page) {  // page: a block of the fault engine
  std::uint8_t* p = window_.data() + page * kBlock;
  switch (fault_.kind) {
    case Fault::None: break;
    case Fault::Absent: {
      // Writes never reached a device: the bus floats to a fixed value.
      for (std::size_t off = 0; off < kBlock; off += 4) {
        std::memcpy(p + off, &fault_.absent_value, 4);
      }
      break;
    }
    case Fault::StuckBit: {
      for (std::size_t off = 0; off < kBlock; off += 2) stick(p + off);
      break;
    }
    case Fault::BadWord: {
      if (fault_.word_offset / kBlock == page) stick(p + fault_.word_offset % kBlock);
      break;
    }
    case Fault::AddressStuck:
    case Fault::AddressShort: break;  // the cells hold what was written; see write_back_open_page
    case Fault::RefreshLoss: break;   // see on_fault
  }
}

namespace {
// Halfword index bits: the column in 0..8, the row in 9..21, the internal bank in 22..23.
constexpr int kRowShift = 9, kBankShift = 22, kColumnLines = 9;
}  // namespace

void Sdram::make_alias() {
  const auto one = [](int b) { return std::size_t{1} << b; };
  if (fault_.kind == Fault::AddressStuck) {
    std::size_t lines = 0;
    if (fault_.line >= kBa0) {
      lines = one(kBankShift + fault_.line - kBa0);
    } else {
      lines = one(kRowShift + fault_.line) | (fault_.line < kColumnLines ? one(fault_.line) : 0);
    }
    (fault_.stuck_high ? alias_.set : alias_.clear) = lines;
  } else if (fault_.kind == Fault::AddressShort) {
    const int j = fault_.line, k = fault_.other_line;
    alias_.pairs[0] = {kRowShift + j, kRowShift + k};
    // In the column phase the lines above A8 are driven low, and a line shorted to one of them
    // reads low too.
    if (j < kColumnLines && k < kColumnLines) {
      alias_.pairs[1] = {j, k};
    } else if (j < kColumnLines || k < kColumnLines) {
      alias_.clear = one(std::min(j, k));
    }
  }
}

std::size_t Sdram::cell_of(std::size_t half) const {
  half = (half & ~alias_.clear) | alias_.set;
  for (const Alias::Pair& p : alias_.pairs) {
    if (p.a == p.b) continue;
    const std::size_t both = (std::size_t{1} << p.a) | (std::size_t{1} << p.b);
    half = ((half >> p.a) & (half >> p.b) & 1u) != 0 ? half | both : half & ~both;
  }
  return half;
}

void Sdram::refresh_view(std::size_t block) {
  window_.protect(block * kBlock, kBlock, sim::MemoryWindow::Access::ReadWrite);
  auto* view = reinterpret_cast<std::uint16_t*>(window_.data() + block * kBlock);
  const std::size_t first = block * kBlock / 2;
  for (std::size_t i = 0; i < kBlock / 2; ++i) view[i] = cells_[cell_of(first + i)];
  fresh_[block] = true;
}

void Sdram::write_back_open_page() {
  const auto* view = reinterpret_cast<const std::uint16_t*>(window_.data() + open_page_ * kBlock);
  const auto* before = reinterpret_cast<const std::uint16_t*>(snapshot_.data());
  const std::size_t first = open_page_ * kBlock / 2;
  // A halfword that still holds what its cell showed was not written, or written with what the
  // cell held already. Where two written halfwords share a cell, the higher address wins, as in
  // the program's ascending passes.
  for (std::size_t i = 0; i < kBlock / 2; ++i) {
    if (view[i] != before[i]) cells_[cell_of(first + i)] = view[i];
  }
  // This block and the blocks that share its cells show them afresh when next touched.
  forget_partners(open_page_, true);
}

void Sdram::forget_partners(std::size_t block, bool itself) {
  // The blocks that reach the same cells differ from this one only in the lines the fault
  // touches.
  const std::size_t lines = alias_.clear | alias_.set | pair_bits(alias_.pairs[0]) | pair_bits(alias_.pairs[1]);
  const std::size_t blocks = lines / (kBlock / 2);
  for (std::size_t sub = blocks;; sub = (sub - 1) & blocks) {
    const std::size_t b = (block & ~blocks) | sub;
    if (b != block || itself) {
      fresh_[b] = false;
      window_.protect(b * kBlock, kBlock, sim::MemoryWindow::Access::None);
    }
    if (sub == 0) break;
  }
}

void Sdram::stick(std::uint8_t* word) const {
  const auto mask = static_cast<std::uint16_t>(1u << fault_.bit);
  std::uint16_t half;
  std::memcpy(&half, word, 2);
  half = fault_.stuck_high ? static_cast<std::uint16_t>(half | mask) : static_cast<std::uint16_t>(half & ~mask);
  std::memcpy(word, &half, 2);
}

void Sdram::close_open_page() {
  if (open_page_ == SIZE_MAX) return;
  if (aliasing()) {
    write_back_open_page();
  } else {
    apply_fault(open_page_);
  }
  window_.protect(open_page_ * kBlock, kBlock, sim::MemoryWindow::Access::None);
  open_page_ = SIZE_MAX;
}

bool Sdram::on_fault(std::uintptr_t address, bool write) {
  if (!page_engine_) return false;  // not brought up: the access faults on the board
  const std::size_t block = (address - kBase) / kBlock;
  if (block != open_page_) close_open_page();
  if (aliasing() && !fresh_[block]) refresh_view(block);
  if (fault_.kind == Fault::RefreshLoss) {
    if (timeline_.now() - opened_at_[block] > fault_.hold) {
      // Unopened for longer than its cells hold their charge: the block's rows read as zeros.
      window_.protect(block * kBlock, kBlock, sim::MemoryWindow::Access::ReadWrite);
      std::memset(window_.data() + block * kBlock, 0, kBlock);
    }
    opened_at_[block] = timeline_.now();
  }
  if (write) {
    if (aliasing() && open_page_ != block) {
      const std::uint8_t* p = window_.data() + block * kBlock;
      snapshot_.assign(p, p + kBlock);
      // A read through another block that shares cells with this one must see what is written
      // here: it faults, and the fault writes this block back first.
      forget_partners(block, false);
    }
    open_page_ = block;
    window_.protect(block * kBlock, kBlock, sim::MemoryWindow::Access::ReadWrite);
  } else {
    window_.protect(block * kBlock, kBlock, sim::MemoryWindow::Access::Read);
  }
  return true;
}

}  // namespace dev
