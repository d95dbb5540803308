#include "devices/i2c.h"

#include <algorithm>

namespace dev {

bool I2cRegisterTarget::start(bool read) {
  if (!answering()) return false;
  if (read) {
    begin_read();
  } else {
    address_seen_ = 0;
  }
  return true;
}

bool I2cRegisterTarget::write_byte(std::uint8_t byte) {
  if (address_seen_ < address_bytes_) {
    if (!taking_pointer()) return false;
    pointer_ = static_cast<std::uint16_t>(address_seen_ == 0 ? byte : (pointer_ << 8) | byte);
    ++address_seen_;
    return true;
  }
  const bool ack = write_register(pointer_, byte);
  advance();
  return ack;
}

std::uint8_t I2cRegisterTarget::read_byte() {
  const std::uint8_t value = read_register(pointer_);
  advance();
  return value;
}

void I2cRegisterTarget::advance() {
  // An 8-bit pointer wraps within its 256 registers.
  pointer_ = static_cast<std::uint16_t>(address_bytes_ == 1 ? (pointer_ + 1) & 0xFF : pointer_ + 1);
}

I2cOutcome I2cBus::transfer(const I2cTransfer& t, sim::Time time_out) {
  using Status = I2cOutcome::Status;
  using Kind = I2cSymbol::Kind;
  const auto found = targets_.find(t.address7);
  I2cTarget* const target = found == targets_.end() ? nullptr : found->second;
  bool addressed = false;  // the target has seen a START and is owed a STOP
  std::size_t bytes = 0;
  // What the wires carry, kept only for someone who listens.
  std::vector<I2cSymbol> wire;
  const bool listened = static_cast<bool>(on_wire);
  const auto put = [&](Kind kind, std::uint8_t byte = 0, bool ack = false) {
    if (listened) wire.push_back({kind, byte, ack});
  };

  const auto end = [&](Status s) {
    if (addressed) target->stop();
    if (listened) {
      // A transfer that put nothing on the wire leaves the bus idle.
      if (!wire.empty()) put(Kind::Stop);
      on_wire(wire);
    }
    return I2cOutcome{s, bytes, s == Status::TimedOut ? time_out : wire_time(bytes)};
  };
  // The controller puts a byte on the wire only if it is done before the time-out.
  const auto fits = [&] { return wire_time(bytes + 1) <= time_out; };
  const auto address = [&](bool read) {
    ++bytes;
    put(Kind::Start);
    const auto byte = static_cast<std::uint8_t>(t.address7 << 1 | (read ? 1 : 0));
    if (target == nullptr) {
      put(Kind::Byte, byte, false);
      return false;
    }
    addressed = true;
    const bool ack = target->start(read);
    put(Kind::Byte, byte, ack);
    return ack;
  };

  if (!t.write.empty() || t.read.empty()) {
    if (!fits()) return end(Status::TimedOut);
    if (!address(false)) return end(Status::Nack);
    for (const std::uint8_t b : t.write) {
      if (!fits()) return end(Status::TimedOut);
      ++bytes;
      const bool ack = target->write_byte(b);
      put(Kind::Byte, b, ack);
      if (!ack) return end(Status::Nack);
    }
  }
  if (!t.read.empty()) {
    if (!fits()) return end(Status::TimedOut);
    if (!address(true)) return end(Status::Nack);
    for (std::size_t i = 0; i < t.read.size(); ++i) {
      if (!fits()) return end(Status::TimedOut);
      ++bytes;
      t.read[i] = target->read_byte();
      // The controller acknowledges every byte but the last it will read.
      put(Kind::Byte, t.read[i], i + 1 < t.read.size());
    }
  }
  return end(Status::Ok);
}

I2cTiming I2cTiming::from_register(std::uint32_t r, std::uint32_t kernel_hz) {
  const double clock_ns = kernel_hz == 0 ? 0.0 : 1e9 / kernel_hz;
  const double tick = clock_ns * (((r >> 28) & 0xFu) + 1);
  const auto ns = [](double v) { return static_cast<sim::Time>(v + 0.5); };
  I2cTiming t;
  t.low = ns(tick * ((r & 0xFFu) + 1));
  t.high = ns(tick * (((r >> 8) & 0xFFu) + 1));
  t.hold = ns(tick * ((r >> 16) & 0xFu) + clock_ns);
  t.setup = ns(tick * (((r >> 20) & 0xFu) + 1));
  return t;
}

sim::Time i2c_edges(std::span<const I2cSymbol> symbols, const I2cTiming& timing, sim::Time start,
                    std::vector<I2cEdge>& out) {
  // SCL's low period holds the data's change and its setup time.
  const sim::Time low = std::max(timing.low, timing.hold + timing.setup);
  bool scl = true, sda = true;
  sim::Time t = start;  // where SCL is now: at its last edge
  const auto set = [&](bool line_is_scl, bool high, sim::Time at) {
    bool& level = line_is_scl ? scl : sda;
    if (level == high) return;
    level = high;
    out.push_back({at, line_is_scl, high});
  };
  // One clock: SDA to `bit` during the low period, then SCL high for its high period and low.
  const auto clock = [&](bool bit) {
    set(false, bit, t + timing.hold);
    t += low;
    set(true, true, t);
    t += timing.high;
    set(true, false, t);
  };
  for (const I2cSymbol& s : symbols) {
    switch (s.kind) {
      case I2cSymbol::Kind::Start:
        if (!scl) {
          // A repeated START: SDA let go while SCL is low, SCL up, then the START.
          set(false, true, t + timing.hold);
          t += low;
          set(true, true, t);
          t += timing.high;
        }
        set(false, false, t);
        t += timing.high;
        set(true, false, t);
        break;
      case I2cSymbol::Kind::Byte:
        for (int bit = 7; bit >= 0; --bit) clock(((s.byte >> bit) & 1u) != 0);
        clock(!s.ack);
        break;
      case I2cSymbol::Kind::Stop:
        set(false, false, t + timing.hold);
        t += low;
        set(true, true, t);
        t += timing.high;
        set(false, true, t);
        break;
    }
  }
  return t;
}

sim::Time I2cBus::wire_time(std::size_t bytes) const {
  const double bits = 9.0 * static_cast<double>(bytes) + 2.0;
  return static_cast<sim::Time>(bits * 1e9 / bit_rate_hz_);
}

}  // namespace dev
