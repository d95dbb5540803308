#include "devices/i2c.h"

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
  const auto found = targets_.find(t.address7);
  I2cTarget* const target = found == targets_.end() ? nullptr : found->second;
  bool addressed = false;  // the target has seen a START and is owed a STOP
  std::size_t bytes = 0;

  const auto end = [&](Status s) {
    if (addressed) target->stop();
    return I2cOutcome{s, bytes, s == Status::TimedOut ? time_out : wire_time(bytes)};
  };
  // The controller puts a byte on the wire only if it is done before the time-out.
  const auto fits = [&] { return wire_time(bytes + 1) <= time_out; };
  const auto address = [&](bool read) {
    ++bytes;
    if (target == nullptr) return false;
    addressed = true;
    return target->start(read);
  };

  if (!t.write.empty() || t.read.empty()) {
    if (!fits()) return end(Status::TimedOut);
    if (!address(false)) return end(Status::Nack);
    for (const std::uint8_t b : t.write) {
      if (!fits()) return end(Status::TimedOut);
      ++bytes;
      if (!target->write_byte(b)) return end(Status::Nack);
    }
  }
  if (!t.read.empty()) {
    if (!fits()) return end(Status::TimedOut);
    if (!address(true)) return end(Status::Nack);
    for (std::uint8_t& b : t.read) {
      if (!fits()) return end(Status::TimedOut);
      ++bytes;
      b = target->read_byte();
    }
  }
  return end(Status::Ok);
}

sim::Time I2cBus::wire_time(std::size_t bytes) const {
  const double bits = 9.0 * static_cast<double>(bytes) + 2.0;
  return static_cast<sim::Time>(bits * 1e9 / bit_rate_hz_);
}

}  // namespace dev
