/*
 * Formats board time with integer arithmetic only, so no digits are lost.
 */
#include "formats/text.h"

#include <cinttypes>
#include <cstdio>

namespace trace {

std::string seconds(sim::Time t) {
  char b[32];
  std::snprintf(b, sizeof b, "%" PRIu64 ".%09" PRIu64, t / sim::kSec, t % sim::kSec);
  return b;
}

std::string milliseconds(sim::Time t) {
  // Adding half a microsecond rounds up: 12499500 ns becomes 12500 us, "12.500".
  const sim::Time us = (t + sim::kUs / 2) / sim::kUs;
  char b[32];
  std::snprintf(b, sizeof b, "%" PRIu64 ".%03" PRIu64, us / 1000, us % 1000);
  return b;
}

}  // namespace trace
