/*
 * Models an asynchronous line with timed events. The transmitter puts the start bit out at once
 * and schedules an event for each later level change. The receiver takes a falling edge as a
 * possible start bit and samples once per bit, each sample scheduling the next until the stop bit
 * delivers the character. Both time bits from the start of the character, so rounding errors do
 * not add up.
 */
#include "devices/serial.h"

#include <cmath>

namespace dev {

namespace {
sim::Time at_bits(const CharFormat& f, double bits) {
  return static_cast<sim::Time>(std::llround(bits * 1e9 / f.baud));
}

// The levels of one character, start bit first, stop bits last (one entry for all of them).
std::vector<bool> char_bits(std::uint8_t byte, const CharFormat& f) {
  std::vector<bool> bits;
  bits.push_back(false);
  unsigned ones = 0;
  for (std::uint32_t i = 0; i < f.data_bits; ++i) {
    const bool b = ((byte >> i) & 1u) != 0;
    ones += b ? 1u : 0u;
    bits.push_back(b);
  }
  // Makes the total of ones even or odd: 0x07 has three ones, so the bit is 1 for even parity and
  // 0 for odd.
  if (f.parity) bits.push_back(f.odd_parity ? (ones % 2 == 0) : (ones % 2 == 1));
  bits.push_back(true);
  return bits;
}
}  // namespace

sim::Time CharFormat::bit_time() const { return baud <= 0 ? sim::kNever : at_bits(*this, 1.0); }

sim::Time CharFormat::frame_time() const {
  if (baud <= 0) return sim::kNever;
  return at_bits(*this, 1.0 + data_bits + (parity ? 1 : 0) + stop_halves / 2.0);
}

SerialTx::~SerialTx() { cancel(); }

// The line stays at its present level. A running send_all ends here too, without calling done,
// because its continuation is one of these events.
void SerialTx::cancel() {
  for (auto id : events_) cpu_.cancel(id);
  events_.clear();
}

sim::Time SerialTx::send(std::uint8_t byte, const CharFormat& f) {
  if (f.baud <= 0) return sim::kNever;
  // Forget finished edges, so the list stays short.
  if (!busy()) events_.clear();
  const std::vector<bool> bits = char_bits(byte, f);
  const sim::Time t0 = cpu_.now();
  out_(bits[0]);
  bool level = bits[0];
  for (std::size_t i = 1; i < bits.size(); ++i) {
    if (bits[i] == level) continue;
    level = bits[i];
    events_.push_back(cpu_.at(t0 + at_bits(f, double(i)), [this, level] { out_(level); }));
  }
  busy_until_ = t0 + f.frame_time();
  return f.frame_time();
}

void SerialTx::send_all(std::vector<std::uint8_t> bytes, const CharFormat& f, std::function<void()> done) {
  if (bytes.empty()) {
    if (done) done();
    return;
  }
  const std::uint8_t first = bytes.front();
  bytes.erase(bytes.begin());
  const sim::Time frame = send(first, f);
  // The event carries the remaining bytes; after the last byte that list is empty, and the call
  // then runs done, one frame time after that byte began.
  events_.push_back(cpu_.after(frame, [this, rest = std::move(bytes), f, done = std::move(done)]() mutable {
    send_all(std::move(rest), f, std::move(done));
  }));
}

SerialRx::~SerialRx() {
  if (event_ != 0) cpu_.cancel(event_);
}

void SerialRx::enable(bool on) {
  enabled_ = on;
  if (!on && receiving_) {
    cpu_.cancel(event_);
    event_ = 0;
    receiving_ = false;
  }
}

void SerialRx::line_changed(bool high) {
  if (!enabled_ || receiving_ || high || format_.baud <= 0) return;
  // A falling edge on an idle line: a start bit, perhaps.
  receiving_ = true;
  start_ = cpu_.now();
  bits_ = 0;
  event_ = cpu_.at(start_ + at_bits(format_, 0.5), [this] { sample(0); });
}

void SerialRx::sample(int bit) {
  event_ = 0;
  const bool level = line_();
  const int data_end = 1 + static_cast<int>(format_.data_bits);
  const int parity_bit = format_.parity ? data_end : -1;
  const int stop_bit = data_end + (format_.parity ? 1 : 0);
  if (bit == 0 && level) {
    receiving_ = false;  // a glitch, not a start bit
    return;
  }
  if (bit >= 1 && bit < data_end && level) bits_ |= 1u << (bit - 1);
  bool parity_error = false;
  if (bit == parity_bit) {
    unsigned ones = static_cast<unsigned>(__builtin_popcount(bits_)) + (level ? 1u : 0u);
    parity_error = format_.odd_parity ? (ones % 2 == 0) : (ones % 2 == 1);
    if (parity_error) bits_ |= 1u << 16;
  }
  if (bit == stop_bit) {
    // Going idle in the middle of the first stop bit leaves half a bit of margin to catch the next
    // start edge.
    receiving_ = false;
    const bool pe = (bits_ & (1u << 16)) != 0;
    if (on_char) on_char(static_cast<std::uint8_t>(bits_ & 0xFFu), !level, pe);
    return;
  }
  // Bit n is sampled n + 0.5 bit times after the start edge: at 9600 baud, bit 0 at 52083 ns and
  // bit 1 at 156250 ns.
  event_ = cpu_.at(start_ + at_bits(format_, bit + 1.5), [this, bit] { sample(bit + 1); });
}

}  // namespace dev
