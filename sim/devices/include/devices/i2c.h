// An I2C bus with its targets, as the controller sees it: addressed transfers that a target
// acknowledges or not, and the time they take on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "sim/cpu.h"

namespace dev {

class I2cTarget {
 public:
  virtual ~I2cTarget() = default;
  // A register write or read with a register address of `reg_size` bytes; false: not acknowledged.
  virtual bool mem_write(std::uint16_t reg, int reg_size, const std::uint8_t* data, std::size_t n) = 0;
  virtual bool mem_read(std::uint16_t reg, int reg_size, std::uint8_t* data, std::size_t n) = 0;
};

class I2cBus {
 public:
  enum class Result { Ok, Nack };

  explicit I2cBus(std::uint32_t bit_rate_hz = 100'000) : bit_rate_hz_(bit_rate_hz) {}

  void attach(std::uint8_t address7, I2cTarget* target) { targets_[address7] = target; }
  void detach(std::uint8_t address7) { targets_.erase(address7); }

  Result mem_write(std::uint8_t address7, std::uint16_t reg, int reg_size, const std::uint8_t* data, std::size_t n);
  Result mem_read(std::uint8_t address7, std::uint16_t reg, int reg_size, std::uint8_t* data, std::size_t n);
  bool probe(std::uint8_t address7) const { return targets_.count(address7) != 0; }

  // Wire time of a transfer of `bytes` bytes (address bytes included), 9 bit times each, plus the
  // start and stop conditions.
  sim::Time wire_time(std::size_t bytes) const;
  std::uint64_t transfers() const { return transfers_; }

 private:
  std::uint32_t bit_rate_hz_;
  std::map<std::uint8_t, I2cTarget*> targets_;
  std::uint64_t transfers_ = 0;
};

}  // namespace dev
