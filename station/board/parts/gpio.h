// The GPIO ports and what is wired to them on the bench: the analog switches that join each _C pad
// to its twin pin, ADC1 and ADC3 on those pads, the test fixture's wired pin pairs and the five
// board LEDs.
#pragma once

#include <memory>
#include <vector>

#include "board/part.h"
#include "devices/adc.h"
#include "devices/gpio.h"
#include "world/fixture.h"
#include "world/leds.h"

namespace sim {

class GpioPart : public Part {
 public:
  struct Config {
    std::vector<world::PairFault> fixture_faults;
    bool adc1_stalled = false, adc3_stalled = false;  // the converter never ends a conversion
  };

  explicit GpioPart(Board& board);

  dev::Gpio& gpio() { return gpio_; }
  const dev::Gpio& gpio() const { return gpio_; }
  const world::Leds& leds() const { return *leds_; }
  world::Leds& leds() { return *leds_; }

 private:
  dev::Gpio gpio_;
  std::unique_ptr<dev::Adc> adc1_, adc3_;
  std::unique_ptr<world::Fixture> fixture_;
  std::unique_ptr<world::Leds> leds_;
};

}  // namespace sim
