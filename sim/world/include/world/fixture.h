// The test fixture: fifteen wired pin pairs of the header, with faults.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "devices/gpio.h"

namespace world {

struct FixturePair {
  dev::PinId reading;
  dev::PinId driving;
};

// The wiring of the fixture, pair by pair (PI9 drives pairs 3 and 4 through two wires).
const std::array<FixturePair, 15>& fixture_pairs();

struct PairFault {
  enum class Kind { Open, ShortSupply, ShortGround, Analog };
  int pair = 0;
  Kind kind = Kind::Open;
  double volts = 0.0;  // for Analog: the voltage a source holds on the reading pad
};

class Fixture {
 public:
  Fixture(dev::Gpio& gpio, const std::vector<PairFault>& faults);

 private:
  dev::Gpio& gpio_;
};

}  // namespace world
