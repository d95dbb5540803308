// An RS485 bus (one differential pair, half duplex) and the board's transceiver on it.
//
// Each station's transceiver drives the bus while its driver-enable line is high. A bus that no
// driver drives idles at mark (high), as the fail-safe biasing makes it. Two enabled drivers
// that disagree leave the pair near 0 V: receivers read that as mark, so the station sending a
// start or a zero bit into another's driver is not heard, and both frames are spoiled.
// Interference induced on the pair (a burst from a motor drive or a relay) swamps the small
// differential voltage for its duration: receivers then read the opposite of what the drivers
// put on the bus, or a space on an idle bus.
//
// Host note: every change carries its board time, which the listeners get with the new level
// (see serial.h for why a change may be made after its time).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devices/gpio.h"
#include "devices/uart.h"
#include "sim/events.h"

namespace dev {

class Rs485Bus {
 public:
  // A station's driver: disabled, input high.
  int add_driver(std::string name);
  void set_enabled(int driver, bool enabled, sim::Time at);
  void set_input(int driver, bool high, sim::Time at);
  // A burst of interference begins or ends.
  void set_interference(bool on, sim::Time at);
  bool level() const { return level_; }
  bool driving(int driver) const { return drivers_.at(static_cast<std::size_t>(driver)).enabled; }
  // Whether the station of that name drives the bus now (false for a name not on the bus).
  bool driving(const std::string& name) const;
  // Called at every change of the bus level, with its time.
  void listen(std::function<void(bool high, sim::Time at)> fn) { listeners_.push_back(std::move(fn)); }

 private:
  struct Driver {
    std::string name;
    bool enabled = false;
    bool input = true;
  };
  void update(sim::Time at);

  std::vector<Driver> drivers_;
  std::vector<std::function<void(bool, sim::Time)>> listeners_;
  bool level_ = true;
  bool interference_ = false;
};

// The board's transceiver: its driver input is the UART's TX pin, its receiver output the UART's
// RX pin (receiver always enabled), its driver enable a GPIO. The UART pins reach the
// transceiver only while they are on the UART's alternate function. A driver-enable input stuck
// high (shorted to the supply) drives the bus from power-on whatever the GPIO says, holding it at
// the idle TX level between characters; stuck low (a broken trace pulled down) the transceiver
// never drives, and the board hears nothing of its own, as nobody else does.
class Rs485Transceiver {
 public:
  struct Pins {
    PinId tx, rx, de;
    std::uint32_t alternate = 0;
  };
  enum class DriverEnable { FollowsPin, StuckHigh, StuckLow };
  Rs485Transceiver(Gpio& gpio, Uart& uart, Rs485Bus& bus, Pins pins,
                   DriverEnable enable = DriverEnable::FollowsPin);

 private:
  bool on_uart(PinId p) const;

  Gpio& gpio_;
  Uart& uart_;
  Rs485Bus& bus_;
  Pins pins_;
  int driver_;
};

}  // namespace dev
