/*
 * Forwards register reads and writes to the target attached at the address, turning a missing or
 * refusing target into Nack; the bus time is not charged here but worked out separately by
 * wire_time().
 */
#include "devices/i2c.h"

namespace dev {

I2cBus::Result I2cBus::mem_write(std::uint8_t address7, std::uint16_t reg, int reg_size, const std::uint8_t* data,
                                 std::size_t n) {
  // Counted before the lookup, so an unanswered address counts too.
  ++transfers_;
  auto it = targets_.find(address7);
  if (it == targets_.end()) return Result::Nack;
  return it->second->mem_write(reg, reg_size, data, n) ? Result::Ok : Result::Nack;
}

I2cBus::Result I2cBus::mem_read(std::uint8_t address7, std::uint16_t reg, int reg_size, std::uint8_t* data,
                                std::size_t n) {
  ++transfers_;
  auto it = targets_.find(address7);
  if (it == targets_.end()) return Result::Nack;
  return it->second->mem_read(reg, reg_size, data, n) ? Result::Ok : Result::Nack;
}

sim::Time I2cBus::wire_time(std::size_t bytes) const {
  // Three bytes at 100 kHz make 29 bit times, 290000 ns.
  const double bits = 9.0 * static_cast<double>(bytes) + 2.0;
  return static_cast<sim::Time>(bits * 1e9 / bit_rate_hz_);
}

}  // namespace dev
