// An analog-to-digital converter with its channels wired to pads: a single software-started
// conversion of the pad's voltage at the configured resolution. A stalled converter never ends a
// conversion: its end-of-conversion flag stays low and the data register keeps what it held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "devices/gpio.h"

namespace dev {

class Adc {
 public:
  Adc(Gpio& gpio, std::array<std::optional<PinId>, 20> channels) : gpio_(gpio), channels_(channels) {}

  void configure(std::uint32_t resolution_bits) { bits_ = resolution_bits; }
  void select(std::uint32_t channel) { channel_ = channel; }
  void calibrate() { calibrated_ = true; }
  bool calibrated() const { return calibrated_; }
  // Converts now; the result stays in the data register until the next conversion.
  void convert();
  void set_stalled(bool stalled) { stalled_ = stalled; }
  bool stalled() const { return stalled_; }
  std::uint32_t data() const { return data_; }
  // One conversion at the converter's clock: sampling plus one cycle per bit and a half.
  sim::Time conversion_time(std::uint32_t kernel_clock_hz) const;

 private:
  Gpio& gpio_;
  std::array<std::optional<PinId>, 20> channels_;
  std::uint32_t bits_ = 16;
  std::uint32_t channel_ = 0;
  bool calibrated_ = false;
  bool stalled_ = false;
  std::uint32_t data_ = 0;
};

}  // namespace dev
