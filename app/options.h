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

// --until: a finite number of seconds, more than 0 and at most kMaxUntilSeconds.
double until_seconds(const std::string& text);

}  // namespace boardtest
