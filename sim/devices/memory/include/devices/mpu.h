// The Cortex-M7 memory protection unit: eight regions, each a power-of-two block of 2^(size + 1)
// bytes at a base aligned to its size, split in eight sub-regions that can be switched off one by
// one. Where regions overlap the higher-numbered one decides; where none applies, privileged code
// keeps the default memory map if the unit was enabled with the privileged default, and faults
// otherwise. A region with no access refuses every access, speculative reads included.
//
// Host note: the model records the regions and answers what an address may do; the board's memory
// outside its windows is kept unmapped (see the core part), so a refused access faults at once and
// the fault handler names the function that made it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace dev {

class Mpu {
 public:
  struct Region {
    bool enabled = false;
    std::uint32_t base = 0;
    std::uint8_t size = 0;             // the region is 2^(size + 1) bytes
    std::uint8_t subregion_disable = 0;
    std::uint8_t tex = 0;
    bool cacheable = false, bufferable = false, shareable = false;
    std::uint8_t access = 0;           // AP field: 0 none, 3 full
    bool execute_never = false;

    std::uint64_t bytes() const { return std::uint64_t{1} << (size + 1u); }
    bool covers(std::uint32_t address) const;
  };

  static constexpr std::size_t kRegions = 8;
  static constexpr std::uint32_t kPrivilegedDefault = 0x4;

  void disable() { enabled_ = false; }
  void enable(std::uint32_t control) {
    enabled_ = true;
    control_ = control;
  }
  // Rejects a region number the unit has not.
  bool configure(std::uint8_t number, const Region& r);

  bool enabled() const { return enabled_; }
  std::uint32_t control() const { return control_; }
  const std::array<Region, kRegions>& regions() const { return regions_; }
  // The region that decides for `address`, or none (default map).
  std::optional<std::size_t> region_for(std::uint32_t address) const;
  // Whether privileged code may read or write `address`.
  bool allows(std::uint32_t address) const;

 private:
  bool enabled_ = false;
  std::uint32_t control_ = 0;
  std::array<Region, kRegions> regions_{};
};

}  // namespace dev
