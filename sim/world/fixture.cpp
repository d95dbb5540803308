/*
 * Connects the pin pairs on the GPIO model and applies the requested faults, all in the
 * constructor. Faults are matched to a pair by its position in the table, counted from 0, so
 * reordering the table changes what a fault number means.
 */
#include "world/fixture.h"

namespace world {

const std::array<FixturePair, 15>& fixture_pairs() {
  auto p = [](const char* name) { return *dev::parse_pin(name); };
  static const std::array<FixturePair, 15> pairs = {{
      {p("PD6"), p("PD5")},   {p("PD3"), p("PD4")},   {p("PI8"), p("PC7")},   {p("PI10"), p("PI9")},
      {p("PB5"), p("PI9")},   {p("PC2_C"), p("PF9")}, {p("PC3_C"), p("PF8")}, {p("PA0_C"), p("PF6")},
      {p("PA1_C"), p("PF7")}, {p("PJ12"), p("PJ13")}, {p("PJ14"), p("PJ15")}, {p("PJ7"), p("PJ8")},
      {p("PJ9"), p("PJ10")},  {p("PI15"), p("PJ0")},  {p("PJ1"), p("PJ2")},
  }};
  return pairs;
}

Fixture::Fixture(dev::Gpio& gpio, const std::vector<PairFault>& faults) : gpio_(gpio) {
  const auto& pairs = fixture_pairs();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    bool open = false;
    for (const PairFault& f : faults) {
      // Several faults may name the same pair and all of them take effect; a number outside the
      // table matches nothing.
      if (f.pair != static_cast<int>(i)) continue;
      switch (f.kind) {
        case PairFault::Kind::Open: open = true; break;
        case PairFault::Kind::ShortSupply:
          gpio_.attach(pairs[i].reading, "fixture short", {dev::Source::Kind::High, 0});
          break;
        case PairFault::Kind::ShortGround:
          gpio_.attach(pairs[i].reading, "fixture short", {dev::Source::Kind::Low, 0});
          break;
        case PairFault::Kind::Analog:
          gpio_.attach(pairs[i].reading, "fixture source", {dev::Source::Kind::Voltage, f.volts});
          break;
      }
    }
    // Open only leaves out this wire: a source attached above still acts on the reading pin.
    if (!open) gpio_.join(pairs[i].reading, pairs[i].driving);
  }
}

}  // namespace world
