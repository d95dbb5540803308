#include "options.h"

#include <charconv>
#include <cmath>

namespace boardtest {

double board_seconds(const std::string& option, const std::string& text, bool zero) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || at != end) {
    throw UsageError(option + ": cannot read '" + text + "' as a number of seconds");
  }
  // NaN passes every comparison and 1e308 s overflows board time: both are refused by name.
  if (!std::isfinite(v) || v < 0.0 || (v == 0.0 && !zero) || v > kMaxUntilSeconds) {
    throw UsageError(option + ": '" + text + "' must be a number " + (zero ? "from 0" : "more than 0") +
                     " and at most 86400 seconds");
  }
  return v;
}

}  // namespace boardtest
