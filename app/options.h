// Checks of the command line's values, made before anything runs: a value the command would
// read otherwise than the user wrote it is refused with the option's name (exit 2).
#pragma once

#include <stdexcept>
#include <string>

namespace boardtest {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest run, in board seconds: the same bound as a scenario's run.until.
inline constexpr double kMaxUntilSeconds = 86400.0;

// A board time given on the command line for `option`: a finite number of seconds, at most
// kMaxUntilSeconds, and more than 0 unless `zero` allows it (a time past the cap would overflow
// board time, NaN passes every comparison).
double board_seconds(const std::string& option, const std::string& text, bool zero);

// --until: more than 0.
inline double until_seconds(const std::string& text) { return board_seconds("--until", text, false); }

}  // namespace boardtest
