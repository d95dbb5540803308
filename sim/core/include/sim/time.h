// Board time: a virtual clock in nanoseconds. Nothing on the board reads the host clock.
#pragma once

#include <cstdint>
#include <limits>

namespace sim {

using Time = std::uint64_t;

inline constexpr Time kNs = 1;
inline constexpr Time kUs = 1000;
inline constexpr Time kMs = 1000 * kUs;
inline constexpr Time kSec = 1000 * kMs;
inline constexpr Time kNever = std::numeric_limits<Time>::max();

// Time that a serial line needs for `bits` bits at `baud`, rounded to the nearest nanosecond.
constexpr Time bit_time(std::uint64_t bits, std::uint64_t baud) {
  return baud == 0 ? kNever : (bits * kSec + baud / 2) / baud;
}

}  // namespace sim
