// The five board LEDs (lit while their pin is driven low), recorded in board time.
//
// Host note: a board day blinks them hundreds of thousands of times, so each record keeps its
// first and last changes with the count and the shortest and longest time between two changes;
// whoever needs every change takes it from on_change as it happens.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/gpio.h"
#include "sim/bounded_log.h"

namespace world {

struct LedTrace {
  std::string name;
  std::string pin;
  sim::BoundedLog<std::pair<sim::Time, bool>> changes;  // (board time, lit), from the state at 0
  // Between two changes after the state at 0 (0 while there are fewer than two).
  sim::Time shortest = 0, longest = 0;
};

class Leds {
 public:
  Leds(sim::Cpu& cpu, dev::Gpio& gpio);
  const std::vector<LedTrace>& traces() const { return traces_; }
  // What a person sees now: an LED is lit when its pin is an output driven low.
  bool lit(std::size_t index) const;
  // Called at every change, with the LED's index.
  std::function<void(std::size_t index, sim::Time at, bool lit)> on_change;

 private:
  void changed(std::size_t index, bool now);

  sim::Cpu& cpu_;
  dev::Gpio& gpio_;
  std::vector<LedTrace> traces_;
  std::vector<dev::PinId> pins_;
};

}  // namespace world
