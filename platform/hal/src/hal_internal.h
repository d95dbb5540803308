// Shared helpers of the driver layer's implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/devices.h"
#include "devices/gpio.h"
#include "devices/rcc.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace hal {

// CPU time of the driver's own register accesses, at 400 MHz.
inline constexpr sim::Time kRegisterCost = 10 * sim::kNs;
inline constexpr sim::Time kCallCost = 50 * sim::kNs;

inline sim::Cpu& cpu() { return sim::cpu(); }
inline dev::Devices& devs() { return dev::devices(); }

// A peripheral instance's name as a template argument, so that each instance gets a lookup of
// its own.
template <std::size_t N>
struct InstanceName {
  char text[N];
  constexpr InstanceName(const char (&s)[N]) {  // NOLINT: implicit, written as a literal
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// The model of one peripheral instance, or null when the board has none. Looked up once per
// board: a driver call pays a compare, not a search.
template <class T, InstanceName Name>
T* model() {
  static dev::Lookup<T> lookup{Name.text};
  return lookup.get();
}

// Clocks and pins: every driver reaches them.
inline dev::Rcc& rcc() { return *model<dev::Rcc, "RCC">(); }
inline dev::Gpio& gpio() { return *model<dev::Gpio, "GPIO">(); }

// True when the scenario makes the driver calls of the calling board function fail.
bool forced_failure(const void* return_address);
// True when the scenario makes this call of a running task fail now (counted as one failure).
bool forced_call_failure(std::string_view call, const void* return_address);

}  // namespace hal

// The status-returning driver calls start with this: a failure the scenario asked for.
#define BT_HAL_FAIL_POINT()                                         \
  do {                                                              \
    if (hal::forced_failure(__builtin_return_address(0))) return HAL_ERROR; \
  } while (0)

// The same for the calls the tasks make after start-up, by the call's name.
#define BT_HAL_CALL_FAIL_POINT(name)                                          \
  do {                                                                        \
    if (hal::forced_call_failure(name, __builtin_return_address(0))) return HAL_ERROR; \
  } while (0)
