// The chip's peripherals as models, one object per instance, bound for the platform layer.
#pragma once

#include <set>
#include <string>

namespace dev {

class Rcc;
class Gpio;
class TimeBase;
class Uart;
class Sdram;
class Qspi;
class Adc;
class Cache;

// The peripherals the driver layer forwards to. Models that later parts of the board add get a
// member here; a null member is a peripheral that this build does not model.
struct Devices {
  Rcc* rcc = nullptr;
  Gpio* gpio = nullptr;
  TimeBase* tim15 = nullptr;
  Uart* usart1 = nullptr;
  Uart* usart2 = nullptr;
  Uart* usart6 = nullptr;
  Sdram* sdram = nullptr;
  Qspi* qspi = nullptr;
  Adc* adc1 = nullptr;
  Adc* adc3 = nullptr;
  Cache* cache = nullptr;
  // Board functions whose driver calls are made to fail (to reach the set-up halt paths).
  std::set<std::string> failing_setup;
};

Devices& devices();
void bind_devices(Devices* d);

}  // namespace dev
