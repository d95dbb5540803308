// A USART: the character frame follows from the configured baud rate and framing against the
// kernel clock, as the hardware derives it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/cpu.h"

namespace dev {

struct UartFraming {
  std::uint32_t baud = 0;
  std::uint32_t data_bits = 8;  // including the parity bit when there is one
  std::uint32_t stop_halves = 2;  // stop bits in halves: 1 stop bit = 2
  bool parity = false;
};

class Uart {
 public:
  Uart(sim::Cpu& cpu, std::string name) : cpu_(cpu), name_(std::move(name)) {}

  // Divider = kernel clock / baud, rounded as the hardware does; the line runs at clock / divider.
  void configure(std::uint32_t kernel_clock_hz, const UartFraming& f);
  bool configured() const { return configured_; }
  double line_baud() const { return line_baud_; }
  const UartFraming& framing() const { return framing_; }
  // Time of one character on the line: start bit, data (and parity), stop bits.
  sim::Time frame_time() const;
  const std::string& name() const { return name_; }

  // A byte leaves the transmitter (at the end of its frame).
  std::function<void(std::uint8_t)> on_transmit;

 private:
  sim::Cpu& cpu_;
  std::string name_;
  bool configured_ = false;
  double line_baud_ = 0;
  UartFraming framing_{};
};

}  // namespace dev
