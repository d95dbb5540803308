// Board times as the trace's text files write them.
#pragma once

#include <string>

#include "sim/time.h"

namespace trace {

// Seconds with nine decimals: "12.000000250".
std::string seconds(sim::Time t);
// Milliseconds rounded to the microsecond, as the report rounds: "12.500".
std::string milliseconds(sim::Time t);

}  // namespace trace
