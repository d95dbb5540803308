/*
 * Resolves several line drivers into one shared logic level and couples a UART to that level
 * through a transceiver. A change of a driver's enable, its input or the interference flag goes
 * through update(), which tells the listeners only when the resolved level really changes. The
 * transceiver turns UART transmit edges into driver input and hands bus changes back to the
 * receiver, its own driver's changes included. Both directions depend on the pins being on the
 * UART's alternate function.
 */
#include "devices/rs485.h"

namespace dev {

int Rs485Bus::add_driver(std::string name) {
  drivers_.push_back({std::move(name), false, true});
  // The index is the handle for set_enabled() and set_input(), whose at() throws for one that does
  // not exist.
  return static_cast<int>(drivers_.size()) - 1;
}

void Rs485Bus::set_enabled(int driver, bool enabled, sim::Time at) {
  Driver& d = drivers_.at(static_cast<std::size_t>(driver));
  if (d.enabled == enabled) return;
  d.enabled = enabled;
  update(at);
}

bool Rs485Bus::driving(const std::string& name) const {
  for (const Driver& d : drivers_) {
    if (d.name == name) return d.enabled;
  }
  return false;
}

void Rs485Bus::set_input(int driver, bool high, sim::Time at) {
  Driver& d = drivers_.at(static_cast<std::size_t>(driver));
  if (d.input == high) return;
  d.input = high;
  update(at);
}

void Rs485Bus::set_interference(bool on, sim::Time at) {
  if (interference_ == on) return;
  interference_ = on;
  update(at);
}

void Rs485Bus::update(sim::Time at) {
  bool any = false, low = false, high = false;
  for (const Driver& d : drivers_) {
    if (!d.enabled) continue;
    any = true;
    (d.input ? high : low) = true;
  }
  // Only a space that nobody contradicts reads as space.
  const bool driven = !(any && low && !high);
  // With no driver enabled the line idles high. Two enabled drivers, one low and one high, also
  // give high, and interference then turns that into low.
  const bool level = interference_ ? !driven : driven;
  if (level == level_) return;
  // Stored before the calls, so a listener that changes the bus again is compared with the new
  // level.
  level_ = level;
  for (auto& fn : listeners_) fn(level_, at);
}

Rs485Transceiver::Rs485Transceiver(Gpio& gpio, Uart& uart, Rs485Bus& bus, Pins pins, DriverEnable enable)
    : gpio_(gpio), uart_(uart), bus_(bus), pins_(pins), driver_(bus.add_driver(uart.name())) {
  uart_.attach_tx([this](bool high, sim::Time at) {
    // A TX pin on another function leaves the driver input pulled high (idle).
    bus_.set_input(driver_, on_uart(pins_.tx) ? high : true, at);
  });
  uart_.attach_rx([this] { return on_uart(pins_.rx) ? bus_.level() : true; });
  bus_.listen([this](bool high, sim::Time at) {
    if (on_uart(pins_.rx)) uart_.rx_line_changed(high, at);
  });
  // A fixed enable is applied once and the pin is not watched.
  if (enable != DriverEnable::FollowsPin) {
    bus_.set_enabled(driver_, enable == DriverEnable::StuckHigh, uart_.timeline().now());
    return;
  }
  gpio_.watch(pins_.de, [this](bool high) {
    const auto mode = gpio_.config(pins_.de).mode;
    bus_.set_enabled(driver_, high && (mode == PinMode::Output), uart_.timeline().now());
  });
}

bool Rs485Transceiver::on_uart(PinId p) const {
  const PinConfig& c = gpio_.config(p);
  // The function number must match too: a pin in alternate mode for another peripheral counts as
  // disconnected.
  return (c.mode == PinMode::Alternate || c.mode == PinMode::AlternateOpenDrain) && c.alternate == pins_.alternate;
}

}  // namespace dev
