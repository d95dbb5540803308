/*
 * Turns bytes into timed line levels and timed line levels back into bytes. SerialTx puts only the
 * level changes of a frame on the event queue. SerialRx takes a falling edge as a possible start
 * bit, collects later changes in time order and samples each bit from that list shortly after its
 * middle. After the stop bit or a false start, resume() searches the collected changes for the
 * next falling edge, so characters that follow each other directly are not missed.
 */
#include "devices/serial.h"

#include <cmath>

namespace dev {

namespace {
sim::Time at_bits(const CharFormat& f, double bits) {
  // Offsets are rounded from the start of the frame, so rounding errors do not add up: at 115200
  // baud one bit is 8681 ns, but ten bits are 86806 ns, not 86810.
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
  // The parity bit brings the number of ones to even or odd: 0x03 has two ones, so it gets 0 for
  // even parity and 1 for odd.
  if (f.parity) bits.push_back(f.odd_parity ? (ones % 2 == 0) : (ones % 2 == 1));
  bits.push_back(true);
  return bits;
}
}  // namespace

std::vector<std::pair<sim::Time, bool>> char_edges(std::uint8_t byte, const CharFormat& f, sim::Time start) {
  std::vector<std::pair<sim::Time, bool>> edges;
  if (f.baud <= 0) return edges;
  const std::vector<bool> bits = char_bits(byte, f);
  bool level = bits[0];
  edges.emplace_back(start, level);
  for (std::size_t i = 1; i < bits.size(); ++i) {
    // Only changes become edges: 0xFF with 8 data bits and no parity gives a fall at the start and
    // a rise one bit later. The stop bit is high, so each frame leaves the line idle.
    if (bits[i] == level) continue;
    level = bits[i];
    edges.emplace_back(start + at_bits(f, double(i)), level);
  }
  return edges;
}

sim::Time CharFormat::bit_time() const { return baud <= 0 ? sim::kNever : at_bits(*this, 1.0); }

sim::Time CharFormat::frame_time() const {
  if (baud <= 0) return sim::kNever;
  // Stop bits are counted in halves: 8 data bits, no parity and stop_halves 2 make 10 bit times.
  return at_bits(*this, 1.0 + data_bits + (parity ? 1 : 0) + stop_halves / 2.0);
}

// ---------------------------------------------------------------- transmitter

SerialTx::~SerialTx() { cancel(); }

void SerialTx::cancel() {
  // The queued callbacks use this object, so the destructor has to withdraw them. A completion
  // callback queued by send_all() is dropped as well.
  for (auto id : events_) timeline_.cancel(id);
  events_.clear();
}

sim::Time SerialTx::send(std::uint8_t byte, const CharFormat& f, sim::Time start) {
  if (f.baud <= 0) return sim::kNever;
  // Forget finished edges, so the list stays short.
  if (!busy()) events_.clear();
  const auto emit = [this](bool level, sim::Time t) {
    // An edge that is already due goes out at once but keeps its nominal time, so a frame started
    // late still has correct bit timing for the listener.
    if (t <= timeline_.now()) {
      out_(level, t);
    } else {
      events_.push_back(timeline_.at(t, [this, level, t] { out_(level, t); }));
    }
  };
  for (const auto& [t, level] : char_edges(byte, f, start)) emit(level, t);
  const sim::Time frame = f.frame_time();
  busy_until_ = std::max(busy_until_, start + frame);
  return frame;
}

void SerialTx::send_all(const std::vector<std::uint8_t>& bytes, const CharFormat& f, sim::Time start,
                        std::function<void(sim::Time)> done) {
  sim::Time t = start;
  // With nothing to send, done is called before this function returns, with the given start time.
  if (bytes.empty() || f.baud <= 0) {
    if (done) done(t);
    return;
  }
  // Each frame starts where the one before ends, without a gap. After the loop t is the end of the
  // last stop bit, which is when done runs.
  for (std::uint8_t b : bytes) t += send(b, f, t);
  events_.push_back(timeline_.at(t, [t, done = std::move(done)] {
    if (done) done(t);
  }));
}

// ---------------------------------------------------------------- receiver

SerialRx::~SerialRx() {
  if (event_ != 0) timeline_.cancel(event_);
}

void SerialRx::enable(bool on) {
  // Only the step from off to on takes a fresh line level; enabling again leaves a character in
  // progress alone. A line that is already low at this point is no start bit, since a start needs
  // a later fall.
  if (on && !enabled_) {
    changes_.clear();
    level_before_ = line_ ? line_() : true;
  }
  enabled_ = on;
  // Switching off in the middle of a character drops it without a call to on_char.
  if (!on && receiving_) {
    timeline_.cancel(event_);
    event_ = 0;
    receiving_ = false;
  }
}

void SerialRx::line_changed(bool high, sim::Time at) {
  if (!enabled_) return;
  if (!receiving_) {
    // An idle line: only its level counts, until a falling edge that may be a start bit.
    changes_.clear();
    // Without a baud rate there are no sample times, so a fall only updates the remembered level.
    if (high || format_.baud <= 0) {
      level_before_ = high;
      return;
    }
    changes_.emplace_back(at, high);
    start(at);
    return;
  }
  // Changes normally come in time order; one made at a later moment may arrive before events
  // that were due earlier, so keep the list sorted.
  auto it = changes_.end();
  while (it != changes_.begin() && std::prev(it)->first > at) --it;
  // A change with the same time as an existing one goes behind it, and level_at(), which searches
  // from the back, then finds the later arrival.
  changes_.insert(it, {at, high});
}

void SerialRx::start(sim::Time at) {
  receiving_ = true;
  start_ = at;
  bits_ = 0;
  // Changes before the start bit shrink to one remembered level; the falling edge itself stays in
  // the list.
  while (!changes_.empty() && changes_.front().first < at) {
    level_before_ = changes_.front().second;
    changes_.pop_front();
  }
  noise_ = false;
  // The event runs a sixteenth of a bit after the middle, when the last of the three samples is
  // already in the past and its changes are known.
  event_ = timeline_.at(sample_time(0) + sample_spread(), [this] { sample(0); });
}

void SerialRx::resume(sim::Time after) {
  bool before = level_before_;
  for (const auto& [t, high] : changes_) {
    // Falls up to the given time belong to the character just handled. A line that stays low needs
    // a rise first, so a long low level does not produce one character after another.
    if (t > after && before && !high) {
      start(t);
      // start() removes entries from the list this loop walks through, so the loop must end here.
      return;
    }
    before = high;
  }
  if (!changes_.empty()) {
    level_before_ = changes_.back().second;
    changes_.clear();
  }
}

sim::Time SerialRx::sample_time(int bit) const { return start_ + at_bits(format_, bit + 0.5); }

sim::Time SerialRx::sample_spread() const { return at_bits(format_, 1.0 / 16); }

bool SerialRx::level_at(sim::Time t) const {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    if (it->first <= t) return it->second;
  }
  return level_before_;
}

void SerialRx::sample(int bit) {
  event_ = 0;
  const sim::Time at = sample_time(bit);
  // Three samples around the middle of the bit, a sixteenth of a bit apart (16 times
  // oversampling): the majority is the bit, and samples that disagree mark the character noisy.
  const bool early = level_at(at - sample_spread()), middle = level_at(at), late = level_at(at + sample_spread());
  const bool level = (int(early) + int(middle) + int(late)) >= 2;
  noise_ = noise_ || early != middle || middle != late;
  // Bit 0 is the start bit and data begins at bit 1. With 8 data bits and parity, the parity bit
  // is number 9 and the stop bit number 10.
  const int data_end = 1 + static_cast<int>(format_.data_bits);
  const int parity_bit = format_.parity ? data_end : -1;
  const int stop_bit = data_end + (format_.parity ? 1 : 0);
  if (bit == 0 && level) {
    receiving_ = false;  // a glitch, not a start bit
    resume(at);
    return;
  }
  if (bit >= 1 && bit < data_end && level) bits_ |= 1u << (bit - 1);
  if (bit == parity_bit) {
    unsigned ones = static_cast<unsigned>(__builtin_popcount(bits_)) + (level ? 1u : 0u);
    const bool parity_error = format_.odd_parity ? (ones % 2 == 0) : (ones % 2 == 1);
    // Bit 16 lies outside the byte handed on, so it can carry the parity error until the stop bit.
    // It is set after the ones were counted.
    if (parity_error) bits_ |= 1u << 16;
  }
  if (bit == stop_bit) {
    // Cleared before the callback, which may switch the receiver off or on; resume() runs only if
    // it is still enabled and no new character has begun.
    receiving_ = false;
    const Char c{static_cast<std::uint8_t>(bits_ & 0xFFu), !level, (bits_ & (1u << 16)) != 0, noise_, at};
    if (on_char) on_char(c);
    if (enabled_ && !receiving_) resume(at);
    return;
  }
  event_ = timeline_.at(sample_time(bit + 1) + sample_spread(), [this, bit] { sample(bit + 1); });
}

}  // namespace dev
