// USB: the OTG HS controller behind port USB1 (VBUS switch PB1, VBUS sense PB13) and the OTG FS
// controller behind port USB2 (VBUS switch PB2, VBUS sense PA9), both on their on-chip
// full-speed transceivers and the HSI48 kernel clock, and what is plugged into each port over
// board time: a stick, a keyboard, a hub, a device given by its raw descriptors, or nothing.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "board/part.h"
#include "devices/otg_host.h"
#include "world/usb_devices.h"

namespace sim {

class UsbPart : public Part {
 public:
  struct PortConfig {
    std::optional<world::UsbDeviceConfig> device;  // none: an empty port
    bool plugged = true;                           // in the port at power-on
    struct Event {
      double at_ms = 0;
      bool plug = true;
    };
    std::vector<Event> timeline;
  };
  // The bench: a stick in each port, with ids of their own.
  struct Config {
    std::array<PortConfig, 2> ports = bench();
    static std::array<PortConfig, 2> bench();
  };

  explicit UsbPart(Board& board);
  void power_on() override;

  // Port 0 is USB1 (OTG HS), port 1 is USB2 (OTG FS).
  dev::OtgHost& controller(int port) { return *controllers_.at(static_cast<std::size_t>(port)); }
  world::UsbFunction* device(int port) { return devices_.at(static_cast<std::size_t>(port)).get(); }

 private:
  Board& board_;
  std::array<std::unique_ptr<dev::OtgHost>, 2> controllers_;
  std::array<std::unique_ptr<world::UsbFunction>, 2> devices_;
};

}  // namespace sim
