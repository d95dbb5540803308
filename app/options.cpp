#include "options.h"

#include <charconv>
#include <cmath>

namespace boardtest {

double until_seconds(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || at != end) {
    throw UsageError("--until: cannot read '" + text + "' as a number of seconds");
  }
  // NaN passes every comparison and 1e308 s overflows board time: both are refused by name.
  if (!std::isfinite(v) || v <= 0.0 || v > kMaxUntilSeconds) {
    throw UsageError("--until: '" + text + "' must be a number more than 0 and at most 86400 seconds");
  }
  return v;
}

}  // namespace boardtest
