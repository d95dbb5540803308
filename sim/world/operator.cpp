/*
 * Acts out a scripted operator. The constructor turns the configured presses, pings, taps and LED
 * commands into timed events, which later pull button pins low or call the screen's callbacks. A
 * tap given by text may first have to bring up its tab, so it can spread over several events; taps
 * without a target end up in missed_. The event ids are kept so that the destructor can cancel
 * callbacks that hold `this`.
 */
#include "world/operator.h"

#include <string>

namespace world {

dev::PinId Operator::button_pin(int index) {
  static const dev::PinId pins[4] = {*dev::parse_pin("PH5"), *dev::parse_pin("PH4"), *dev::parse_pin("PH3"),
                                     *dev::parse_pin("PH2")};
  // The mask keeps the index in range by wrapping: 4 selects the same pin as 0.
  return pins[index & 3];
}

Operator::Operator(sim::Cpu& cpu, dev::Gpio& gpio, const OperatorConfig& config, Screen screen)
    : cpu_(cpu), gpio_(gpio), screen_(std::move(screen)) {
  auto at = [](double ms) { return static_cast<sim::Time>(ms * sim::kMs); };
  for (const ButtonPress& p : config.presses) {
    if (p.button < 0 || p.button > 3) continue;
    // Applied at once and not through an event, so the pin is already low when the simulation
    // starts; the release is still scheduled below.
    if (p.at_ms <= 0) {
      press(p.button, true);
    } else {
      events_.push_back(cpu_.at(at(p.at_ms), [this, b = p.button] { press(b, true); }));
    }
    events_.push_back(cpu_.at(at(p.at_ms + p.hold_ms), [this, b = p.button] { press(b, false); }));
  }
  for (const PingPress& p : config.queue_pings) {
    events_.push_back(cpu_.at(at(p.at_ms), [this, t = p.test] {
      if (screen_.ping) screen_.ping(t);
    }));
  }
  for (const Tap& t : config.taps) {
    events_.push_back(cpu_.at(at(t.at_ms), [this, t] { tap(t); }));
  }
  for (const LedCommand& c : config.queue_led_commands) {
    events_.push_back(cpu_.at(at(c.at_ms), [this, c] {
      if (screen_.led) screen_.led(static_cast<std::uint8_t>(c.led), static_cast<std::uint8_t>(c.state));
    }));
  }
}

Operator::~Operator() {
  for (auto id : events_) cpu_.cancel(id);
}

void Operator::touch_at(int x, int y, double hold_ms) {
  // The lift callback below calls finger without testing it, relying on this check.
  if (!screen_.finger) return;
  screen_.finger(true, x, y);
  events_.push_back(cpu_.after(static_cast<sim::Time>(hold_ms * sim::kMs), [this] { screen_.finger(false, 0, 0); }));
}

void Operator::tap(const Tap& t) {
  if (t.text.empty()) {
    touch_at(t.x, t.y, t.hold_ms);
    return;
  }
  // Captures the tap by value because it may run long after the caller's reference is gone.
  auto widget = [this, t] {
    auto p = screen_.find_text ? screen_.find_text(t.tab, t.text, t.index) : std::nullopt;
    if (!p) {
      missed_.push_back(t.tab + "/" + t.text + "#" + std::to_string(t.index));
      return;
    }
    touch_at(p->first, p->second, t.hold_ms);
  };
  // With no tab_shown callback the tab is taken to be showing already.
  if (screen_.tab_shown && !screen_.tab_shown(t.tab)) {
    auto title = screen_.tab_button ? screen_.tab_button(t.tab) : std::nullopt;
    if (!title) {
      missed_.push_back(t.tab + "/" + t.text + "#" + std::to_string(t.index));
      return;
    }
    // Show the tab first; the widget's place is known once the tab is laid out.
    constexpr double kTabHoldMs = 80, kSettleMs = 250;
    touch_at(title->first, title->second, kTabHoldMs);
    // The widget is looked up 80 + 250 = 330 ms after the title is touched.
    events_.push_back(cpu_.after(static_cast<sim::Time>((kTabHoldMs + kSettleMs) * sim::kMs), widget));
    return;
  }
  widget();
}

void Operator::press(int button, bool down) {
  // Overlapping presses of one button: it is up again only when the last finger leaves.
  held_[button] += down ? 1 : -1;
  if (held_[button] > 0) {
    gpio_.attach(button_pin(button), "operator", {dev::Source::Kind::Low, 0});
  } else {
    // A release without a matching press would leave -1, and the next press would then count to 0
    // and not pull the pin low.
    held_[button] = 0;
    gpio_.detach(button_pin(button), "operator");
  }
}

}  // namespace world
