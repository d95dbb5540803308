// What the DMA controllers' bus masters reach. A board region (a memory window) answers only
// while its gate lets the access through: a flash window that is not mapped yet, or that cannot
// be written, does not. The tightly coupled memories (ITCM from address 0, DTCM at 0x20000000)
// are the core's own and never answer a DMA master. An access that nothing answers ends in a bus
// error, which the stream reports as a transfer error.
//
// Host note: the internal SRAMs (AXI, D2) are ordinary host memory, usually far above 4 GiB, and
// an address there reaches the memory it names. Below 4 GiB, where the board's own addresses lie
// (and where valgrind puts the host's memory), an address outside the regions answers only if the
// host can read the page: a host pointer cut down to 32 bits or a stray board address ends in a
// transfer error, not in a host crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dev {

class DmaMemory {
 public:
  // True when the region takes an access of this kind now.
  using Gate = std::function<bool(bool write)>;

  static constexpr std::uintptr_t kItcmSize = 0x10000;
  static constexpr std::uintptr_t kDtcmBase = 0x20000000, kDtcmSize = 0x20000;
  static constexpr std::uintptr_t kBoardSpace = std::uintptr_t{1} << 32;

  // A board region at its board address; without a gate it is always open.
  void add_region(std::uintptr_t base, std::size_t size, Gate gate = {});
  // The host memory behind `bytes` bytes at `address`, or null for a bus error.
  std::uint8_t* reach(std::uintptr_t address, std::size_t bytes, bool write) const;

 private:
  struct Region {
    std::uintptr_t base;
    std::size_t size;
    Gate gate;
  };
  bool host_mapped(std::uintptr_t address, std::size_t bytes) const;

  std::vector<Region> regions_;
  // The last host page found mapped: streams walk their buffers in order.
  mutable std::uintptr_t mapped_page_ = 0;
};

}  // namespace dev
