/*
 * Models the board's pins as wired nets and works out the voltage and logic level on each pin.
 * Set-up, output latches, wires and named outside sources are inputs that the public calls store;
 * they then call settle, which groups joined pins into nets, resolves who drives each net, and
 * stores the result for read and voltage. Only after the levels are stored does it raise edge
 * interrupts and call watchers. A change to one pin's set-up or latch resolves just that pin's
 * net, while changes to wires or sources resolve all of them.
 */
#include "devices/gpio.h"

#include <algorithm>
#include <numeric>

namespace dev {

std::optional<PinId> parse_pin(const std::string& name) {
  if (name.size() < 3 || name[0] != 'P') return std::nullopt;
  const char port = name[1];
  if (port < 'A' || port > 'K') return std::nullopt;
  std::size_t pos = 2;
  int number = 0;
  while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
    number = number * 10 + (name[pos] - '0');
    ++pos;
    // Checked per digit, so a long run of digits is refused before it can overflow: "PA16" fails
    // once number reaches 16.
    if (number > 15) return std::nullopt;
  }
  if (pos == 2) return std::nullopt;
  const std::string rest = name.substr(pos);
  if (rest.empty()) return PinId{static_cast<std::uint8_t>(port - 'A'), static_cast<std::uint8_t>(number)};
  // The suffix is accepted for these four pins only; "PA2_C" or any other trailing text gives no
  // pin.
  if (rest == "_C") {
    if (port == 'A' && number == 0) return kPA0_C;
    if (port == 'A' && number == 1) return kPA1_C;
    if (port == 'C' && number == 2) return kPC2_C;
    if (port == 'C' && number == 3) return kPC3_C;
  }
  return std::nullopt;
}

std::string pin_name(PinId p) {
  if (p.port == kAnalogPort) {
    static const char* names[] = {"PA0_C", "PA1_C", "PC2_C", "PC3_C"};
    return p.pin < 4 ? names[p.pin] : "P?";
  }
  return std::string("P") + char('A' + p.port) + std::to_string(p.pin);
}

Gpio::Gpio(std::array<sim::IrqLine, 16> exti) : exti_(exti) {
  // -1 matches no port, so a line raises nothing until configure gives it one.
  exti_port_.fill(-1);
  settle();
}

void Gpio::set_port_clock(std::uint8_t port, bool on) {
  // Gates configure, write and read only. settle does not look at clocks, so pins already set up
  // go on driving their nets.
  if (port < 11) clocks_[port] = on;
}

void Gpio::configure(PinId p, const PinConfig& c) {
  if (p.port >= 11 || !clocks_[p.port]) return;  // a port without its clock ignores writes
  pins_[index(p)].config = c;
  if (c.exti_rising || c.exti_falling) exti_port_[p.pin] = p.port;
  settle(index(p));
}

void Gpio::write(PinId p, bool high) {
  if (p.port >= 11 || !clocks_[p.port]) return;
  Pin& pin = pins_[index(p)];
  if (pin.out == high) return;
  // The latch is kept in any mode, so a value written while the pin is an input drives the net
  // once it becomes an output.
  pin.out = high;
  settle(index(p));
}

bool Gpio::read(PinId p) const {
  if (p.port >= 11 || !clocks_[p.port]) return false;
  const Pin& pin = pins_[index(p)];
  // Analog pins have their digital input path cut off.
  if (pin.config.mode == PinMode::Analog) return false;
  return pin.level;
}

double Gpio::voltage(PinId p) const { return pins_.at(index(p)).volts; }

void Gpio::join(PinId a, PinId b) {
  wires_.emplace(index(a), index(b));
  nets_stale_ = true;
  settle();
}

void Gpio::split(PinId a, PinId b) {
  // A wire is stored under the pin named first in join, so both directions are searched. The break
  // is needed because erase invalidates lo.
  for (auto [lo, hi] = wires_.equal_range(index(a)); lo != hi; ++lo) {
    if (lo->second == index(b)) {
      wires_.erase(lo);
      break;
    }
  }
  for (auto [lo, hi] = wires_.equal_range(index(b)); lo != hi; ++lo) {
    if (lo->second == index(a)) {
      wires_.erase(lo);
      break;
    }
  }
  nets_stale_ = true;
  settle();
}

void Gpio::attach(PinId p, const std::string& name, Source s) {
  // A second source with the same name on a pin replaces the first.
  sources_[index(p)][name] = s;
  settle();
}

void Gpio::detach(PinId p, const std::string& name) {
  auto it = sources_.find(index(p));
  if (it == sources_.end()) return;
  it->second.erase(name);
  settle();
}

void Gpio::watch(PinId p, std::function<void(bool)> fn) { watches_[index(p)].push_back(std::move(fn)); }

void Gpio::settle(std::size_t touched) {
  if (nets_stale_) {
    // Nets by union-find over the wires, kept until the wiring changes.
    std::array<std::size_t, kPins> parent{};
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto find = [&](std::size_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    // Wires 3-20 and 20-40 end with all three pins under root 40, so they share one net.
    for (const auto& [a, b] : wires_) parent[find(a)] = find(b);
    for (std::size_t i = 0; i < kPins; ++i) net_of_[i] = find(i);
    nets_stale_ = false;
  }
  // A pin's own set-up or latch can change only the net it is on: the others keep their levels.
  const bool everywhere = touched >= kPins;
  const std::size_t scope = everywhere ? 0 : net_of_[touched];
  const auto in_scope = [&](std::size_t i) { return everywhere || net_of_[i] == scope; };
  std::array<std::size_t, kPins> members;
  std::size_t count = 0;
  for (std::size_t i = 0; i < kPins; ++i) {
    if (in_scope(i)) members[count++] = i;
  }

  struct Net {
    int ext_low = 0, ext_high = 0, strong_low = 0, strong_high = 0, pull_up = 0, pull_down = 0;
    bool held = false;
    double held_volts = 0.0;
  };
  // Every net, or the one in scope.
  std::vector<Net> all(everywhere ? kPins : 0);
  Net one;
  const auto net = [&](std::size_t i) -> Net& { return everywhere ? all[net_of_[i]] : one; };
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = members[k];
    const Pin& pin = pins_[i];
    Net& n = net(i);
    switch (pin.config.mode) {
      case PinMode::Output: (pin.out ? n.strong_high : n.strong_low)++; break;
      case PinMode::OutputOpenDrain:
        // A high latch releases the line, leaving the level to pulls or other drivers.
        if (!pin.out) n.strong_low++;
        break;
      default: break;
    }
    if (pin.config.pull == Pull::Up) n.pull_up++;
    if (pin.config.pull == Pull::Down) n.pull_down++;
  }
  for (const auto& [i, srcs] : sources_) {
    if (!in_scope(i)) continue;
    Net& n = net(i);
    for (const auto& [name, s] : srcs) {
      switch (s.kind) {
        case Source::Kind::Low: n.ext_low++; break;
        case Source::Kind::High: n.ext_high++; break;
        case Source::Kind::Voltage:
          n.held = true;
          n.held_volts = s.volts;
          break;
      }
    }
  }
  std::vector<std::pair<std::size_t, bool>> changed;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = members[k];
    const Net& n = net(i);
    double v = 0.0;
    // A short or a held voltage from outside is stiffer than any pin driver; between drivers
    // that disagree, low wins.
    if (n.ext_low > 0) {
      v = 0.0;
    } else if (n.ext_high > 0) {
      v = kVdd;
    } else if (n.held) {
      v = n.held_volts;
    } else if (n.strong_low > 0) {
      v = 0.0;
    } else if (n.strong_high > 0) {
      v = kVdd;
    } else if (n.pull_up > 0 && n.pull_down > 0) {
      // Opposing pulls meet at exactly half of kVdd, which the >= test below reads as high.
      v = kVdd / 2;
    } else if (n.pull_up > 0) {
      v = kVdd;
    } else {
      v = 0.0;  // pulled down, or floating: the input reads low
    }
    Pin& pin = pins_[i];
    const bool level = v >= kVdd / 2;
    pin.volts = v;
    if (level != pin.level) {
      pin.level = level;
      changed.emplace_back(i, level);
    }
  }
  // Changed pins are notified in the loop below, so this case covers only an unchanged touched pin
  // and its watchers are not called twice.
  if (touched < kPins && std::none_of(changed.begin(), changed.end(),
                                      [touched](const auto& c) { return c.first == touched; })) {
    // The pin's own set-up changed though its level did not: its watchers still look.
    if (auto w = watches_.find(touched); w != watches_.end()) {
      for (auto& fn : w->second) fn(pins_[touched].level);
    }
  }
  // Runs after every level in scope is stored, so a watcher that reads another pin sees the
  // settled state, not a half-updated one.
  for (auto [i, level] : changed) {
    const auto line = static_cast<int>(i % 16);
    const auto port = static_cast<int>(i / 16);
    const PinConfig& c = pins_[i].config;
    if (port < 11 && exti_port_[line] == port && ((level && c.exti_rising) || (!level && c.exti_falling))) {
      exti_pending_ |= 1u << line;
      exti_[static_cast<std::size_t>(line)].raise();
    }
    if (auto w = watches_.find(i); w != watches_.end()) {
      for (auto& fn : w->second) fn(level);
    }
  }
}

}  // namespace dev
