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
class Fdcan;
class Sdmmc;
class EthMac;
class Ltdc;
class DsiPanel;
class I2cBus;
class Dma;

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
  Fdcan* fdcan1 = nullptr;
  Sdmmc* sdmmc1 = nullptr;
  EthMac* eth = nullptr;
  Ltdc* ltdc = nullptr;
  DsiPanel* dsi = nullptr;  // the DSI host with the panel on its link
  I2cBus* i2c1 = nullptr;
  I2cBus* i2c3 = nullptr;
  Dma* dma1 = nullptr;
  Dma* dma2 = nullptr;
  // Board functions whose driver calls are made to fail (to reach the set-up halt paths).
  std::set<std::string> failing_setup;
};

Devices& devices();
void bind_devices(Devices* d);

}  // namespace dev
