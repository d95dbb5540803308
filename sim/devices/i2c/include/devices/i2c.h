// An I2C bus with its targets, at the level the chip's I2C controller sees it.
//
// A transfer is a START, an address byte with the R/W bit that the addressed target acknowledges or
// not (an address nobody answers is not acknowledged), then data bytes, each acknowledged by its
// receiver: the target acknowledges what the controller writes and may refuse a byte, which ends the
// transfer; the controller acknowledges what it reads. A repeated START turns the direction round
// without letting go of the bus; a STOP ends the transfer. Memory transfers (a register address,
// then data) are the controller's composition of these: the register address is written, and a
// read goes on after a repeated START.
//
// The wire time of a transfer is 9 bit times per byte, address bytes included, plus one bit time for
// the START and one for the STOP. A repeated START is not charged: memory reads have always been
// costed that way and recorded runs depend on it. A controller that gives up at its time-out sends
// only the bytes that fit in it.
//
// Host note: a transfer's bytes reach the targets at once, when the controller starts it; the
// caller then spends the transfer's time. A target therefore answers a whole transfer from one
// moment of board time, as a controller that latches its report would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "sim/time.h"

namespace dev {

// What a target sees of the bus.
class I2cTarget {
 public:
  virtual ~I2cTarget() = default;
  // A START or repeated START with this target's address; `read` is the R/W bit. False: the target
  // does not acknowledge its address (held in reset, busy).
  virtual bool start(bool read) = 0;
  // A byte the controller writes. False: not acknowledged, and the controller ends the transfer.
  virtual bool write_byte(std::uint8_t byte) = 0;
  // The next byte the target sends.
  virtual std::uint8_t read_byte() = 0;
  // A STOP, or a START for another address: this target's part of the transfer is over.
  virtual void stop() = 0;
};

// A target with a register pointer, as most controllers and sensors on I2C have: a write transfer's
// first `address_bytes` bytes (most significant first) set the pointer and the bytes after them
// go to consecutive registers; a read transfer reads on from the pointer. The pointer advances with
// every data byte and stays where it is between transfers.
class I2cRegisterTarget : public I2cTarget {
 public:
  explicit I2cRegisterTarget(int address_bytes) : address_bytes_(address_bytes) {}

  bool start(bool read) final;
  bool write_byte(std::uint8_t byte) final;
  std::uint8_t read_byte() final;
  void stop() final {}

 protected:
  // Whether the target answers its address now.
  virtual bool answering() const { return true; }
  // Whether it acknowledges a byte of the register pointer (false ends the transfer there).
  virtual bool taking_pointer() const { return true; }
  // A read transfer begins: where a target takes the snapshot it then reads out.
  virtual void begin_read() {}
  virtual std::uint8_t read_register(std::uint16_t reg) = 0;
  // False: the byte is not acknowledged.
  virtual bool write_register(std::uint16_t reg, std::uint8_t value) = 0;

 private:
  void advance();

  int address_bytes_;
  int address_seen_ = 0;  // bytes of the pointer received in this write transfer
  std::uint16_t pointer_ = 0;
};

// One transfer to one target: `write` after the address with W (omitted when empty and there is
// something to read), then `read` after a (repeated) START with R, then a STOP. Nothing to write
// and nothing to read addresses the target and stops.
struct I2cTransfer {
  std::uint8_t address7;
  std::span<const std::uint8_t> write;
  std::span<std::uint8_t> read;
};

struct I2cOutcome {
  enum class Status { Ok, Nack, TimedOut };
  Status status;
  std::size_t bytes;  // bytes that went on the wire, address bytes and a refused byte included
  sim::Time time;     // time the controller spent: the wire time, or the time-out
};

// What went over the wires, in order: a START (the first of a transfer or a repeated one), a byte
// with its acknowledge bit as the receiver drove it, a STOP. The controller does not acknowledge
// the last byte it reads, as the protocol wants before a STOP.
struct I2cSymbol {
  enum class Kind : std::uint8_t { Start, Byte, Stop };
  Kind kind;
  std::uint8_t byte = 0;
  bool ack = false;
};

// The bus clock as the controller's timing register (TIMINGR) sets it from its kernel clock:
// PRESC (bits 31:28) divides the kernel clock into the tick of the other fields, SCLDEL (23:20)
// and SDADEL (19:16) are the data setup and hold delays, SCLH (15:8) and SCLL (7:0) the high and
// low periods of SCL, each one tick longer than its field. A hold of zero ticks still waits one
// kernel clock, as the controller's synchroniser does.
struct I2cTiming {
  sim::Time low = 0, high = 0, hold = 0, setup = 0;
  static I2cTiming from_register(std::uint32_t timingr, std::uint32_t kernel_hz);
};

// A level change of SCL (`scl`) or SDA.
struct I2cEdge {
  sim::Time at;
  bool scl;
  bool high;
};

// The edges of `symbols` on an idle bus (both lines high) from `start` on, appended to `out`;
// returns when the bus is idle again. A START falls SDA and, one high period later, SCL; a bit
// puts SDA out one hold time after SCL fell and raises SCL one low period after it fell; a
// STOP raises SCL with SDA low and SDA one high period later.
sim::Time i2c_edges(std::span<const I2cSymbol> symbols, const I2cTiming& timing, sim::Time start,
                    std::vector<I2cEdge>& out);

class I2cBus {
 public:
  explicit I2cBus(std::uint32_t bit_rate_hz = 100'000) : bit_rate_hz_(bit_rate_hz) {}

  // The controller's timing register as the program wrote it, and the kernel clock it counts.
  // It shapes the bus clock of what the wires show; the time a transfer costs stays wire_time().
  void set_timing(std::uint32_t timingr, std::uint32_t kernel_hz) {
    timingr_ = timingr;
    kernel_hz_ = kernel_hz;
  }
  std::uint32_t timing_register() const { return timingr_; }
  std::uint32_t kernel_hz() const { return kernel_hz_; }
  I2cTiming timing() const { return I2cTiming::from_register(timingr_, kernel_hz_); }

  // Told each transfer's symbols as the controller starts it (for traces).
  std::function<void(std::span<const I2cSymbol>)> on_wire;

  void attach(std::uint8_t address7, I2cTarget* target) { targets_[address7] = target; }
  void detach(std::uint8_t address7) { targets_.erase(address7); }

  // The controller runs a transfer, giving up once `time_out` would be exceeded.
  I2cOutcome transfer(const I2cTransfer& t, sim::Time time_out);

  // Wire time of a transfer of `bytes` bytes (address bytes included).
  sim::Time wire_time(std::size_t bytes) const;

 private:
  std::uint32_t bit_rate_hz_;
  std::uint32_t timingr_ = 0;
  std::uint32_t kernel_hz_ = 100'000'000;
  std::map<std::uint8_t, I2cTarget*> targets_;
};

}  // namespace dev
