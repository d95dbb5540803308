#include "devices/qspi.h"

#include <algorithm>
#include <cstring>

namespace dev {

Qspi::Qspi(std::vector<std::uint8_t> image, bool refuse)
    : image_(std::move(image)), refuse_(refuse), window_(kBase, kSize) {
  if (image_.size() > kSize) image_.resize(kSize);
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
  window_.protect_all(sim::MemoryWindow::Access::ReadWrite);
  if (answered_) {
    std::memcpy(window_.data(), image_.data(), image_.size());
    std::memset(window_.data() + image_.size(), 0xFF, kSize - image_.size());
  } else {
    std::memset(window_.data(), 0xFF, kSize);
  }
  window_.protect_all(sim::MemoryWindow::Access::Read);
  mapped_ = true;
  return true;
}

}  // namespace dev
