// The GPIO ports A to K and the nets the pins sit on.
//
// Every pin is a node; the world joins nodes into nets (fixture wires, the analog switches) and
// attaches sources (a short to the supply or to ground, a held voltage, a pressed button). The
// level a pin reads is the voltage of its net: push-pull outputs and external sources drive it;
// otherwise the pulls decide; a net that nothing drives reads 0 V. The four dedicated analog pads
// (PA0_C, PA1_C, PC2_C, PC3_C) are nodes of their own on port index 11.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/interrupts.h"

namespace dev {

struct PinId {
  std::uint8_t port = 0;  // 0 = A ... 10 = K, 11 = analog pads
  std::uint8_t pin = 0;
  auto operator<=>(const PinId&) const = default;
};

inline constexpr std::uint8_t kAnalogPort = 11;
inline constexpr PinId kPA0_C{kAnalogPort, 0};
inline constexpr PinId kPA1_C{kAnalogPort, 1};
inline constexpr PinId kPC2_C{kAnalogPort, 2};
inline constexpr PinId kPC3_C{kAnalogPort, 3};
inline constexpr double kVdd = 3.3;

// "PA0", "PI11", "PC2_C"; nullopt for anything else.
std::optional<PinId> parse_pin(const std::string& name);
std::string pin_name(PinId p);

enum class PinMode { Input, Output, OutputOpenDrain, Alternate, AlternateOpenDrain, Analog };
enum class Pull { None, Up, Down };

struct PinConfig {
  PinMode mode = PinMode::Analog;  // reset state of the chip's pins
  Pull pull = Pull::None;
  std::uint32_t speed = 0;
  std::uint32_t alternate = 0;
  bool exti_rising = false;
  bool exti_falling = false;
};

// Something outside the chip that drives a net.
struct Source {
  enum class Kind { Low, High, Voltage } kind = Kind::Low;
  double volts = 0.0;
};

class Gpio {
 public:
  // `exti`: the interrupt line of each of the sixteen EXTI lines (several share one on the chip);
  // none wired by default.
  explicit Gpio(std::array<sim::IrqLine, 16> exti = {});

  // --- the driver layer's view
  void configure(PinId p, const PinConfig& c);
  const PinConfig& config(PinId p) const { return pins_.at(index(p)).config; }
  void write(PinId p, bool high);
  bool output_latch(PinId p) const { return pins_.at(index(p)).out; }
  bool read(PinId p) const;          // the input data register
  double voltage(PinId p) const;     // the analog view of the pin's net
  bool port_clock(std::uint8_t port) const { return port < 11 && clocks_[port]; }
  void set_port_clock(std::uint8_t port, bool on);
  // EXTI: lines 0-15, one pin each (the last port configured for that line).
  std::uint32_t exti_pending() const { return exti_pending_; }
  void exti_clear(std::uint32_t mask) { exti_pending_ &= ~mask; }

  // --- the world's view
  void join(PinId a, PinId b);        // a wire between two nodes
  void split(PinId a, PinId b);       // that wire removed
  void attach(PinId p, const std::string& name, Source s);
  void detach(PinId p, const std::string& name);
  // Called with the new level whenever a pin's net level changes (after every settle).
  void watch(PinId p, std::function<void(bool high)> fn);

  static constexpr int kPins = 12 * 16;

 private:
  struct Pin {
    PinConfig config;
    bool out = false;
    double volts = 0.0;
    bool level = false;
  };
  static std::size_t index(PinId p) { return std::size_t{p.port} * 16 + p.pin; }
  // Recompute the nets (only the one of `touched`, whose configuration or latch changed, when it
  // is given), raise EXTI edges and call the watchers of changed pins (and of `touched`).
  void settle(std::size_t touched = SIZE_MAX);

  std::array<sim::IrqLine, 16> exti_;
  std::array<Pin, kPins> pins_{};
  std::array<bool, 11> clocks_{};
  std::multimap<std::size_t, std::size_t> wires_;
  bool nets_stale_ = true;                   // the wiring changed since net_of_ was worked out
  std::array<std::size_t, kPins> net_of_{};  // a pin's net, named by one of its pins
  std::map<std::size_t, std::map<std::string, Source>> sources_;
  std::map<std::size_t, std::vector<std::function<void(bool)>>> watches_;
  std::array<int, 16> exti_port_{};
  std::uint32_t exti_pending_ = 0;
};

}  // namespace dev
