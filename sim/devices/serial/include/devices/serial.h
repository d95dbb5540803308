// Bit-level asynchronous serial signalling: a transmitter that puts characters on a line bit by
// bit, and a receiver that finds start bits and samples the middle of each bit at its own rate,
// as a USART does. A receiver at another rate or framing reads what the line really carries:
// wrong bits, framing errors, or nothing. Each bit is the majority of three samples around its
// middle, a sixteenth of a bit apart; samples that disagree (a glitch shorter than a bit) flag the
// character as noisy, and a glitch over two of them turns the bit. A character's value is fixed
// once its stop bit has been sampled.
//
// Host note: every level change carries the board time it happens at. A device event may run
// after its time (while an interrupt handler spends time, board time moves on without running
// events), and code in that handler may change a line at the later time meanwhile; the receiver
// therefore keeps the recent changes and reads each sample from them, not from the line as it is
// when its event runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "sim/events.h"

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

// The level changes a transmitter makes for one character that starts at `start`: the start
// bit's falling edge first, the rise into the stop bits last.
std::vector<std::pair<sim::Time, bool>> char_edges(std::uint8_t byte, const CharFormat& f, sim::Time start);

// Drives a line: `out` gets each new level with the board time it takes effect.
using LineOut = std::function<void(bool high, sim::Time at)>;

class SerialTx {
 public:
  SerialTx(sim::EventQueue& timeline, LineOut out) : timeline_(timeline), out_(std::move(out)) {}
  ~SerialTx();
  SerialTx(const SerialTx&) = delete;
  SerialTx& operator=(const SerialTx&) = delete;

  // Starts `byte` on the line at `start` (now, or a moment already past that the caller catches
  // up with: the levels due by now change at once, with their own times); returns its frame time.
  sim::Time send(std::uint8_t byte, const CharFormat& f, sim::Time start);
  sim::Time send(std::uint8_t byte, const CharFormat& f) { return send(byte, f, timeline_.now()); }
  // Sends `bytes` back to back from `start` on; `done` runs after the last stop bit, with its time.
  void send_all(const std::vector<std::uint8_t>& bytes, const CharFormat& f, sim::Time start,
                std::function<void(sim::Time)> done);
  bool busy() const { return timeline_.now() < busy_until_; }
  void cancel();

 private:
  sim::EventQueue& timeline_;
  LineOut out_;
  sim::Time busy_until_ = 0;
  std::vector<std::uint64_t> events_;
};

class SerialRx {
 public:
  // `line` reads the line level now (taken when the receiver is enabled).
  SerialRx(sim::EventQueue& timeline, std::function<bool()> line) : timeline_(timeline), line_(std::move(line)) {}
  ~SerialRx();
  SerialRx(const SerialRx&) = delete;
  SerialRx& operator=(const SerialRx&) = delete;

  void set_format(const CharFormat& f) { format_ = f; }
  const CharFormat& format() const { return format_; }
  void enable(bool on);
  // Call on every level change of the line, with the board time of the change.
  void line_changed(bool high, sim::Time at);

  struct Char {
    std::uint8_t byte = 0;       // the data bits
    bool framing_error = false;  // the stop bit read low
    bool parity_error = false;
    bool noise_error = false;    // the samples of some bit disagreed
    sim::Time at = 0;            // when the middle of the stop bit was sampled
  };
  std::function<void(const Char&)> on_char;

 private:
  void start(sim::Time at);
  // Looks for the next start bit after `after` among the changes already seen.
  void resume(sim::Time after);
  void sample(int bit);
  // The middle sample of `bit`; its other two lie `sample_spread()` before and after.
  sim::Time sample_time(int bit) const;
  sim::Time sample_spread() const;
  bool level_at(sim::Time t) const;

  sim::EventQueue& timeline_;
  std::function<bool()> line_;
  CharFormat format_{};
  bool enabled_ = false;
  bool receiving_ = false;
  sim::Time start_ = 0;
  std::uint32_t bits_ = 0;
  bool noise_ = false;
  std::uint64_t event_ = 0;
  // Level changes since the current (or last) start bit, in time order, and the level before.
  std::deque<std::pair<sim::Time, bool>> changes_;
  bool level_before_ = true;
};

}  // namespace dev
