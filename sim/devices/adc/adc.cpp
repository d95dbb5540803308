/*
 * Scales the selected pad's voltage to a code of the configured width at once, and works out
 * separately how long a conversion takes.
 */
#include "devices/adc.h"

#include <algorithm>
#include <cmath>

namespace dev {

void Adc::convert() {
  const std::uint32_t full = (1u << std::min(bits_, 16u)) - 1u;
  double v = 0.0;
  if (channel_ < channels_.size() && channels_[channel_].has_value()) v = gpio_.voltage(*channels_[channel_]);
  v = std::clamp(v, 0.0, kVdd);
  data_ = static_cast<std::uint32_t>(std::lround(v / kVdd * full));
}

sim::Time Adc::conversion_time(std::uint32_t clock) const {
  if (clock == 0) return sim::kMs;
  // At 16 bits this is 10 cycles, so a 10 MHz clock gives 1000 + 1 ns.
  const double cycles = 1.5 + bits_ / 2.0 + 0.5;
  return static_cast<sim::Time>(cycles * 1e9 / clock) + 1;
}

}  // namespace dev
