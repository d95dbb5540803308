#include "devices/qspi.h"

#include <algorithm>
#include <cstring>

namespace dev {

Qspi::Qspi(std::vector<std::uint8_t> image, bool refuse)
    : image_(std::move(image)), refuse_(refuse), window_(kBase, kSize) {
  if (image_.size() > kSize) image_.resize(kSize);
  // Erased flash reads 0xFF. Most of the device is erased: fill a page only when it is first read.
  window_.set_fault_handler([this](std::uintptr_t address, bool write) {
    if (!mapped_ || write) return false;  // not mapped yet, or a write to flash: a board fault
    const std::size_t page = (address - kBase) / sim::MemoryWindow::kPage * sim::MemoryWindow::kPage;
    window_.protect(page, sim::MemoryWindow::kPage, sim::MemoryWindow::Access::ReadWrite);
    std::memset(window_.data() + page, 0xFF, sim::MemoryWindow::kPage);
    window_.protect(page, sim::MemoryWindow::kPage, sim::MemoryWindow::Access::Read);
    return true;
  });
}

bool Qspi::init(std::uint32_t flash_size_field) {
  // FlashSize n means 2^(n+1) bytes; the device holds 16 MiB.
  initialised_ = flash_size_field == 23;
  return true;
}

bool Qspi::memory_mapped(const ReadCommand& cmd) {
  if (refuse_ || !initialised_) return false;
  // Quad-output fast read: 0x6B on one line, 24-bit address on one line, 8 dummy cycles, data on
  // four lines, single data rate.
  answered_ = cmd.instruction == 0x6B && cmd.instruction_lines == 1 && cmd.address_lines == 1 &&
              cmd.address_bits == 24 && cmd.dummy_cycles == 8 && cmd.data_lines == 4 && !cmd.ddr;
  mapped_ = true;
  if (answered_ && !image_.empty()) {
    // The programmed part is copied in; the pages past it stay closed until first read.
    const std::size_t pages = (image_.size() + sim::MemoryWindow::kPage - 1) / sim::MemoryWindow::kPage;
    const std::size_t bytes = pages * sim::MemoryWindow::kPage;
    window_.protect(0, bytes, sim::MemoryWindow::Access::ReadWrite);
    std::memcpy(window_.data(), image_.data(), image_.size());
    std::memset(window_.data() + image_.size(), 0xFF, bytes - image_.size());
    window_.protect(0, bytes, sim::MemoryWindow::Access::Read);
  }
  return true;
}

}  // namespace dev
