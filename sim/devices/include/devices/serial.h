// Bit-level asynchronous serial signalling: a transmitter that puts characters on a line bit by
// bit, and a receiver that finds start bits and samples the middle of each bit at its own rate,
// as a USART does. A receiver at another rate or framing reads what the line really carries:
// wrong bits, framing errors, or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/cpu.h"

namespace dev {

struct CharFormat {
  double baud = 9600;
  std::uint32_t data_bits = 8;   // without the parity bit
  bool parity = false;
  bool odd_parity = false;
  std::uint32_t stop_halves = 2;  // 1 stop bit = 2

  sim::Time bit_time() const;
  // Start bit, data, parity and stop bits.
  sim::Time frame_time() const;
};

class SerialTx {
 public:
  SerialTx(sim::Cpu& cpu, std::function<void(bool high)> out) : cpu_(cpu), out_(std::move(out)) {}
  ~SerialTx();
  SerialTx(const SerialTx&) = delete;
  SerialTx& operator=(const SerialTx&) = delete;

  // Starts `byte` on the line now; returns its frame time.
  sim::Time send(std::uint8_t byte, const CharFormat& f);
  // Sends `bytes` back to back from now on; `done` runs after the last stop bit.
  void send_all(std::vector<std::uint8_t> bytes, const CharFormat& f, std::function<void()> done);
  bool busy() const { return cpu_.now() < busy_until_; }
  void cancel();

 private:
  sim::Cpu& cpu_;
  std::function<void(bool)> out_;
  sim::Time busy_until_ = 0;
  std::vector<std::uint64_t> events_;
};

class SerialRx {
 public:
  // `line` reads the line level now.
  SerialRx(sim::Cpu& cpu, std::function<bool()> line) : cpu_(cpu), line_(std::move(line)) {}
  ~SerialRx();
  SerialRx(const SerialRx&) = delete;
  SerialRx& operator=(const SerialRx&) = delete;

  void set_format(const CharFormat& f) { format_ = f; }
  const CharFormat& format() const { return format_; }
  void enable(bool on);
  // Call on every level change of the line.
  void line_changed(bool high);
  // A character: its data bits, and whether the stop bit read low or the parity was wrong.
  std::function<void(std::uint8_t byte, bool framing_error, bool parity_error)> on_char;

 private:
  void sample(int bit);

  sim::Cpu& cpu_;
  std::function<bool()> line_;
  CharFormat format_{};
  bool enabled_ = false;
  bool receiving_ = false;
  sim::Time start_ = 0;
  std::uint32_t bits_ = 0;
  std::uint64_t event_ = 0;
};

}  // namespace dev
