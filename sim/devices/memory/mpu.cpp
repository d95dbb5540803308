/*
 * Answers access queries from the stored regions: allows() judges by the region that region_for()
 * finds with covers().
 */
#include "devices/mpu.h"

namespace dev {

bool Mpu::Region::covers(std::uint32_t address) const {
  if (!enabled) return false;
  const std::uint64_t span = bytes();
  // A misaligned base is rounded down to a multiple of the region's size.
  const std::uint64_t start = base & ~(span - 1);
  const std::uint64_t offset = std::uint64_t{address} - start;
  if (address < start || offset >= span) return false;
  // Sub-regions exist for regions of 256 bytes and more.
  if (span >= 256) {
    // With 256 bytes each sub-region spans 32, so offset 70 gives 2 and bit 2 decides.
    const std::uint64_t sub = offset / (span / 8);
    if ((subregion_disable >> sub) & 1u) return false;
  }
  return true;
}

bool Mpu::configure(std::uint8_t number, const Region& r) {
  if (number >= kRegions) return false;
  regions_[number] = r;
  return true;
}

std::optional<std::size_t> Mpu::region_for(std::uint32_t address) const {
  // Counts down so the highest number wins; an address in a disabled sub-region falls through to
  // lower regions.
  for (std::size_t i = kRegions; i-- > 0;) {
    if (regions_[i].covers(address)) return i;
  }
  return std::nullopt;
}

bool Mpu::allows(std::uint32_t address) const {
  if (!enabled_) return true;
  const auto r = region_for(address);
  if (!r) return (control_ & kPrivilegedDefault) != 0;
  return regions_[*r].access != 0;
}

}  // namespace dev
