// The five board LEDs (lit while their pin is driven low), recorded in board time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "devices/gpio.h"

namespace world {

struct LedTrace {
  std::string name;
  std::string pin;
  std::vector<std::pair<sim::Time, bool>> changes;  // (board time, lit)
};

class Leds {
 public:
  Leds(sim::Cpu& cpu, dev::Gpio& gpio);
  const std::vector<LedTrace>& traces() const { return traces_; }
  // What a person sees now: an LED is lit when its pin is an output driven low.
  bool lit(std::size_t index) const;

 private:
  sim::Cpu& cpu_;
  dev::Gpio& gpio_;
  std::vector<LedTrace> traces_;
  std::vector<dev::PinId> pins_;
};

}  // namespace world
