/*
 * Turns pin level changes into a timed lit or dark history for each LED. The constructor fills
 * pins_ and traces_ in the same order, so one index serves both, and then registers watches that
 * hold this object's address. Each watch passes the result of lit() to changed(), which drops
 * repeats, records the change and only then calls on_change.
 */
#include "world/leds.h"

namespace world {

namespace {
struct LedDef {
  const char* name;
  const char* pin;
};
constexpr LedDef kLeds[] = {{"LED A.0", "PA0"}, {"LED A.5", "PA5"}, {"LED I.11", "PI11"},
                            {"LED E.6", "PE6"}, {"LED E.5", "PE5"}};
}  // namespace

Leds::Leds(sim::Cpu& cpu, dev::Gpio& gpio) : cpu_(cpu), gpio_(gpio) {
  for (const LedDef& d : kLeds) {
    const dev::PinId pin = *dev::parse_pin(d.pin);
    pins_.push_back(pin);
    traces_.push_back(LedTrace{d.name, d.pin, sim::BoundedLog<std::pair<sim::Time, bool>>{}});
    traces_.back().changes.emplace_back(sim::Time{0}, false);
  }
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    // The pin level alone does not tell: an undriven pin reads low too. Watch the level and
    // check that the pin actually drives the LED.
    gpio_.watch(pins_[i], [this, i](bool) { changed(i, lit(i)); });
  }
}

void Leds::changed(std::size_t index, bool now) {
  LedTrace& t = traces_[index];
  if (t.changes.back().second == now) return;
  const sim::Time at = cpu_.now();
  // The first entry is the starting state, not a change. With changes at 100, 150 and 400, the
  // gaps are 50 and 250; the first gap must set shortest, whose initial 0 no gap could undercut.
  if (t.changes.total() >= 2) {
    const sim::Time gap = at - t.changes.back().first;
    if (t.changes.total() == 2 || gap < t.shortest) t.shortest = gap;
    if (gap > t.longest) t.longest = gap;
  }
  t.changes.emplace_back(at, now);
  if (on_change) on_change(index, at, now);
}

bool Leds::lit(std::size_t index) const {
  const dev::PinId p = pins_.at(index);
  const auto mode = gpio_.config(p).mode;
  const bool driving = mode == dev::PinMode::Output || mode == dev::PinMode::OutputOpenDrain;
  return driving && !gpio_.read(p);
}

}  // namespace world
