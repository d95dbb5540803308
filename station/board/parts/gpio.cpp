/*
 * Turns the scenario's `fixture` section into the pin side of the board and traces what happens
 * there. The registrar hands out the entry points: the section reader fills GpioPart::Config, the
 * constructor builds from that configuration, and the trace hook looks up the built part, so they
 * have to run in that order. The converters, the fixture and the LEDs all work on the one `gpio_`
 * object, which the class declares first, so it is constructed before them and destroyed after
 * them.
 */
#include "parts/gpio.h"

#include <set>

#include "board/board.h"
#include "board/trace_wires.h"
#include "scenario/reader.h"
#include "formats/text.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

// Flags are only ever set here: an absent list keeps both converters running, and a name given
// twice changes nothing.
void read_stalled(scenario::Reader& r, GpioPart::Config& c) {
  YAML::Node list = r.get("stalled_converters");
  if (!list) return;
  if (!list.IsSequence()) r.fail(list, "fixture.stalled_converters", "expected a list of ADC1, ADC3");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string key = "fixture.stalled_converters[" + std::to_string(i) + "]";
    // An entry that is not a scalar, such as a nested list, becomes an empty name and ends in the
    // same error as an unknown converter.
    const std::string name = list[i].IsScalar() ? list[i].Scalar() : "";
    if (name == "ADC1") {
      c.adc1_stalled = true;
    } else if (name == "ADC3") {
      c.adc3_stalled = true;
    } else {
      r.fail(list[i], key, "expected ADC1 or ADC3");
    }
  }
}

void read_fixture(scenario::Reader& r, BoardConfig& config) {
  // Read ahead of the early return below, so that a scenario without a `faults` list can still
  // stall a converter.
  read_stalled(r, config.get<GpioPart::Config>());
  auto& out = config.get<GpioPart::Config>().fixture_faults;
  YAML::Node faults = r.get("faults");
  if (!faults) return;
  if (!faults.IsSequence()) r.fail(faults, "fixture.faults", "expected a list");
  for (std::size_t i = 0; i < faults.size(); ++i) {
    const std::string path = "fixture.faults[" + std::to_string(i) + "]";
    scenario::Reader f(faults[i], r.file(), path);
    world::PairFault pf;
    const auto pair = f.scalar<int>("pair");
    if (!pair) f.fail(faults[i], path + ".pair", "missing (0 to 14)");
    // The dereference relies on the failure above not returning when `pair` is missing. For the
    // second list entry the error names fixture.faults[1].pair.
    if (*pair < 0 || *pair > 14) f.fail(f.get("pair"), path + ".pair", "must be 0 to 14");
    pf.pair = *pair;
    const auto kind = f.choice("fault", {"open", "short-supply", "short-ground", "analog"});
    if (!kind) f.fail(faults[i], path + ".fault", "missing");
    if (*kind == "open") pf.kind = world::PairFault::Kind::Open;
    if (*kind == "short-supply") pf.kind = world::PairFault::Kind::ShortSupply;
    if (*kind == "short-ground") pf.kind = world::PairFault::Kind::ShortGround;
    if (*kind == "analog") {
      pf.kind = world::PairFault::Kind::Analog;
      // The held level as a voltage, or as the converter's 16-bit reading of it.
      const auto volts = f.scalar<double>("volts");
      const auto counts = f.scalar<int>("counts");
      // The two sides are equal when both values are given and when neither is, so exactly one is
      // present from here on.
      if (volts.has_value() == counts.has_value()) {
        f.fail(faults[i], path + ".volts", "give either volts (0 to 3.3) or counts (0 to 65535)");
      }
      if (volts && (*volts < 0.0 || *volts > 3.3)) f.fail(f.get("volts"), path + ".volts", "must be 0 to 3.3");
      if (counts && (*counts < 0 || *counts > 65535)) f.fail(f.get("counts"), path + ".counts", "must be 0 to 65535");
      // Full scale is 65535 counts for 3.3 V, so 32768 counts become about 1.65 V. The factor 3.3
      // comes first and keeps the whole calculation in floating point.
      pf.volts = volts ? *volts : *counts * 3.3 / 65535.0;
    }
    f.finish();
    out.push_back(pf);
  }
}

// The chip's interrupt of each EXTI line: lines 0 to 4 have one each (from 6 on), 5 to 9 share
// EXTI9_5 (23), 10 to 15 share EXTI15_10. The program's HAL names only the two it uses.
std::array<int, 16> exti_irqns() {
  constexpr int kExti0 = 6, kExti9_5 = 23;
  static_assert(EXTI3_IRQn == kExti0 + 3);
  std::array<int, 16> irqns{};
  for (int line = 0; line < 16; ++line)
    irqns[static_cast<std::size_t>(line)] = line <= 4 ? kExti0 + line : line <= 9 ? kExti9_5 : EXTI15_10_IRQn;
  return irqns;
}

// The LEDs and the fixture's pins in pins.vcd, and every change of the LEDs in leds.log.
void trace_gpio(Board& board, TraceWires& wires) {
  constexpr struct {
    const char* use;
    const char* pin;
  } kLeds[] = {{"led_a0", "PA0"}, {"led_a5", "PA5"}, {"led_i11", "PI11"}, {"led_e6", "PE6"}, {"led_e5", "PE5"}};
  // The LEDs take places 10 to 14 in table order, the fixture's pins all take 70.
  int place = 10;
  for (const auto& l : kLeds) wires.pin(place++, l.use, *dev::parse_pin(l.pin));
  std::set<dev::PinId> fixture;
  for (const world::FixturePair& p : world::fixture_pairs()) {
    for (dev::PinId pin : {p.reading, p.driving}) {
      // A pin that occurs in several pairs is inserted only once, so it gets a single trace.
      if (fixture.insert(pin).second) wires.pin(70, "fixture", pin);
    }
  }

  auto& leds = board.part<GpioPart>().leds();
  std::string start = "# board time (ms), pin, lit, LED\n";
  // The log opens with each LED's latest known state. back() needs at least one recorded change in
  // every trace.
  for (const auto& t : leds.traces()) {
    start += trace::milliseconds(t.changes.back().first) + " " + t.pin + " " + (t.changes.back().second ? "1" : "0") + " " +
             t.name + "\n";
  }
  auto log = wires.text(50, "leds.log", start);
  // The callback outlives this function, so it holds its own copy of `log`; `leds` belongs to the
  // part and is held by reference.
  leds.on_change = [log, &leds](std::size_t i, Time at, bool lit) {
    const auto& t = leds.traces()[i];
    log(trace::milliseconds(at) + " " + t.pin + " " + (lit ? "1" : "0") + " " + t.name + "\n");
  };
  // Unhooks the callback, so that later LED changes no longer write to the detached log.
  wires.on_detach([&leds] { leds.on_change = nullptr; });
}

const PartRegistrar registrar({.name = "gpio",
                               .order = 200,
                               .sections = {{"fixture", read_fixture}},
                               .build = build_part<GpioPart>,
                               .fail = {.setup = {"MX_ADC3_Init", "MX_ADC1_Init"},
                                        .setup_unchecked = {"MX_GPIO_Init", "HAL_ADC_MspInit"}},
                               .trace = trace_gpio});

}  // namespace

GpioPart::GpioPart(Board& board) : gpio_(board.cpu().interrupts().lines(exti_irqns())) {
  // ADC1 channels 0 and 1 read PA0_C and PA1_C, ADC3 channels 0 and 1 read PC2_C and PC3_C.
  std::array<std::optional<dev::PinId>, 20> ch1{}, ch3{};
  // Channels left unset, 2 to 19, stay without a pin.
  ch1[0] = dev::kPA0_C;
  ch1[1] = dev::kPA1_C;
  ch3[0] = dev::kPC2_C;
  ch3[1] = dev::kPC3_C;
  adc1_ = std::make_unique<dev::Adc>(gpio_, ch1);
  adc3_ = std::make_unique<dev::Adc>(gpio_, ch3);
  adc1_->set_stalled(board.config().get<Config>().adc1_stalled);
  adc3_->set_stalled(board.config().get<Config>().adc3_stalled);
  dev::Devices& devices = board.devices();
  // Other parts find the device by this name: the network part looks up "GPIO" to watch the PHY's
  // reset pin.
  devices.add("GPIO", &gpio_);
  devices.add("ADC1", adc1_.get());
  devices.add("ADC3", adc3_.get());

  // At reset the analog switches join each _C pad to its twin pin.
  for (auto [pad, twin] : {std::pair{dev::kPA0_C, *dev::parse_pin("PA0")}, {dev::kPA1_C, *dev::parse_pin("PA1")},
                           {dev::kPC2_C, *dev::parse_pin("PC2")}, {dev::kPC3_C, *dev::parse_pin("PC3")}}) {
    // The converters read the _C pads, so it is this join that lets a level on PA0 reach ADC1
    // channel 0.
    gpio_.join(pad, twin);
  }
  fixture_ = std::make_unique<world::Fixture>(gpio_, board.config().get<Config>().fixture_faults);
  leds_ = std::make_unique<world::Leds>(board.cpu().events(), gpio_);
}

}  // namespace sim
