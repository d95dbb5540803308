// Rounding to a whole number, half away from zero, as std::llround does, without a library call:
// the models round board times and samples this way many times per board second.
#pragma once

#include <cmath>

namespace sim {

// std::llround(x) to the bit: below 2^52 the fraction x - trunc(x) is exact; beyond that, NaN and
// infinities go to the library.
inline long long round_half_away(double x) {
  if (!(std::fabs(x) < 0x1p52)) return std::llround(x);
  const auto whole = static_cast<long long>(x);
  const double fraction = x - static_cast<double>(whole);
  return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

}  // namespace sim
