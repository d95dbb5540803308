#include "world/operator.h"

#include <string>

namespace world {

namespace {
// The screen polls its touch input every 33 ms and sees a release only at a poll that finds no
// new report: leave the glass free long enough for two polls before the next tap.
constexpr double kReleaseGapMs = 70;
// A tab title is held this long, and the tab is given this long to lay itself out.
constexpr double kTabHoldMs = 80, kSettleMs = 250;

sim::Time ms(double v) { return static_cast<sim::Time>(v * sim::kMs); }
}  // namespace

dev::PinId Operator::button_pin(int index) {
  static const dev::PinId pins[4] = {*dev::parse_pin("PH5"), *dev::parse_pin("PH4"), *dev::parse_pin("PH3"),
                                     *dev::parse_pin("PH2")};
  return pins[index & 3];
}

Operator::Operator(sim::EventQueue& timeline, dev::Gpio& gpio, const OperatorConfig& config, Screen screen)
    : timeline_(timeline), gpio_(gpio), screen_(std::move(screen)) {
  auto at = [](double ms) { return static_cast<sim::Time>(ms * sim::kMs); };
  for (const ButtonPress& p : config.presses) {
    if (p.button < 0 || p.button > 3) continue;
    if (p.at_ms <= 0) {
      press(p.button, true);
    } else {
      events_.push_back(timeline_.at(at(p.at_ms), [this, b = p.button] { press(b, true); }));
    }
    events_.push_back(timeline_.at(at(p.at_ms + p.hold_ms), [this, b = p.button] { press(b, false); }));
  }
  for (const PingPress& p : config.queue_pings) {
    events_.push_back(timeline_.at(at(p.at_ms), [this, t = p.test, v = p.trigger] {
      if (screen_.ping) screen_.ping(t, v);
    }));
  }
  for (const Tap& t : config.taps) {
    events_.push_back(timeline_.at(at(t.at_ms), [this, t] { tap_due(t); }));
  }
  for (const LedCommand& c : config.queue_led_commands) {
    events_.push_back(timeline_.at(at(c.at_ms), [this, c] {
      if (screen_.led) screen_.led(static_cast<std::uint8_t>(c.led), static_cast<std::uint8_t>(c.state));
    }));
  }
}

Operator::~Operator() {
  for (auto id : events_) timeline_.cancel(id);
}

void Operator::tap_due(const Tap& t) {
  waiting_.push_back(t);
  if (!finger_busy_) next_tap();
}

void Operator::next_tap() {
  if (waiting_.empty()) return;
  const Tap t = waiting_.front();
  waiting_.pop_front();
  finger_busy_ = true;
  tap(t);
}

void Operator::finger_free() {
  finger_busy_ = false;
  next_tap();
}

void Operator::missed(const Tap& t, const char* why) {
  missed_.push_back({static_cast<double>(timeline_.now()) / sim::kMs, t.tab + "/" + t.text + "#" + std::to_string(t.index), why});
  finger_free();
}

// The finger goes down at (x, y), lifts after `hold_ms`, and `then` runs once the screen has seen
// it lifted.
void Operator::touch_at(int x, int y, double hold_ms, std::function<void()> then) {
  if (!screen_.finger) return then();
  screen_.finger(true, x, y);
  events_.push_back(timeline_.after(ms(hold_ms), [this, then = std::move(then)] {
    screen_.finger(false, 0, 0);
    events_.push_back(timeline_.after(ms(kReleaseGapMs), then));
  }));
}

void Operator::tap(const Tap& t) {
  if (t.text.empty()) {
    touch_at(t.x, t.y, t.hold_ms, [this] { finger_free(); });
    return;
  }
  auto widget = [this, t] {
    auto p = screen_.find_text ? screen_.find_text(t.tab, t.text, t.index) : std::nullopt;
    if (!p) return missed(t, "no such widget on the tab");
    touch_at(p->first, p->second, t.hold_ms, [this] { finger_free(); });
  };
  if (screen_.tab_shown && !screen_.tab_shown(t.tab)) {
    auto title = screen_.tab_button ? screen_.tab_button(t.tab) : std::nullopt;
    if (!title) return missed(t, "no such tab on the screen");
    // Show the tab first; the widget's place is known once the tab is laid out.
    if (screen_.finger) {
      screen_.finger(true, title->first, title->second);
      events_.push_back(timeline_.after(ms(kTabHoldMs), [this] { screen_.finger(false, 0, 0); }));
    }
    events_.push_back(timeline_.after(ms(kTabHoldMs + kSettleMs), widget));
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
    held_[button] = 0;
    gpio_.detach(button_pin(button), "operator");
  }
}

}  // namespace world
