// Shared helpers of the driver layer's implementation.
#pragma once

#include <cstdint>

#include "devices/devices.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace hal {

// CPU time of the driver's own register accesses, at 400 MHz.
inline constexpr sim::Time kRegisterCost = 10 * sim::kNs;
inline constexpr sim::Time kCallCost = 50 * sim::kNs;

inline sim::Cpu& cpu() { return sim::cpu(); }
inline dev::Devices& devs() { return dev::devices(); }

// True when the scenario makes the driver calls of the calling board function fail.
bool forced_failure(const void* return_address);

}  // namespace hal

// The status-returning driver calls start with this: a failure the scenario asked for.
#define BT_HAL_FAIL_POINT()                                         \
  do {                                                              \
    if (hal::forced_failure(__builtin_return_address(0))) return HAL_ERROR; \
  } while (0)
