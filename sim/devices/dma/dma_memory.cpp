#include "devices/dma_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <utility>

namespace dev {

namespace {
constexpr std::uintptr_t kPage = 4096;
}  // namespace

void DmaMemory::add_region(std::uintptr_t base, std::size_t size, Gate gate) {
  regions_.push_back(Region{base, size, std::move(gate)});
}

std::uint8_t* DmaMemory::reach(std::uintptr_t address, std::size_t bytes, bool write) const {
  auto* const host = reinterpret_cast<std::uint8_t*>(address);
  for (const Region& r : regions_) {
    if (address < r.base || address - r.base >= r.size) continue;
    // An access that runs off the end of a window meets nothing there either.
    if (bytes > r.size - (address - r.base)) return nullptr;
    return !r.gate || r.gate(write) ? host : nullptr;
  }
  if (address >= kBoardSpace) return host;
  if (address < kItcmSize || (address >= kDtcmBase && address - kDtcmBase < kDtcmSize)) return nullptr;
  return host_mapped(address, bytes) ? host : nullptr;
}

bool DmaMemory::host_mapped(std::uintptr_t address, std::size_t bytes) const {
  const std::uintptr_t first = address & ~(kPage - 1);
  const std::uintptr_t last = (address + (bytes == 0 ? 0 : bytes - 1)) & ~(kPage - 1);
  for (std::uintptr_t p = first; p <= last; p += kPage) {
    if (p == mapped_page_) continue;
    // The kernel reads the byte for us and says EFAULT where an access would fault (nothing
    // mapped, or a page the host keeps closed), without a signal.
    unsigned char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(p), 1};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != 1) return false;
    mapped_page_ = p;
  }
  return true;
}

}  // namespace dev
