// The panel's capacitive touch controller on I2C3 (address 0x41): a 16-byte report at register
// 0x10 and an interrupt line that it pulls low briefly, about every 10 ms, while a finger is on
// the glass. Its register pointer is one byte wide; writes are acknowledged and change nothing.
// Held in reset while its reset line is low, and then it does not answer its address.
// A failing controller either stops signalling or, with its I2C interface hung, still signals but
// no longer acknowledges the register pointer of a report read (the read ends in a NACK), or
// pulls its interrupt line low for good (one falling edge, then none).
#pragma once

#include <array>
#include <cstdint>

#include "devices/gpio.h"
#include "devices/i2c.h"
#include "sim/events.h"

namespace dev {

struct TouchConfig {
  bool silent = false;             // never signals (a broken interrupt line)
  bool refuses_reads = false;      // signals, but refuses the register pointer of every read
  bool holds_line_low = false;     // pulls its interrupt line low and never lets it go
  sim::Time fails_at = 0;          // board time from which the fault holds
  double report_period_ms = 10.0;  // signalling period while touched
};

class TouchController : public I2cRegisterTarget {
 public:
  static constexpr std::uint8_t kAddress = 0x41;
  static constexpr std::uint16_t kReportRegister = 0x10;

  TouchController(sim::EventQueue& timeline, Gpio& gpio, PinId int_pin, PinId reset_pin, TouchConfig config);
  ~TouchController() override;

  // The operator's finger.
  void press(int x, int y);
  void move(int x, int y);
  void release();
  bool touched() const { return touched_; }
  std::uint64_t interrupts() const { return interrupts_; }


 protected:
  bool answering() const override { return !in_reset_; }
  bool taking_pointer() const override { return !(config_.refuses_reads && failing()); }
  void begin_read() override;
  std::uint8_t read_register(std::uint16_t reg) override;
  bool write_register(std::uint16_t, std::uint8_t) override { return true; }

 private:
  bool failing() const { return timeline_.now() >= config_.fails_at; }
  void schedule_next(bool first);
  void pulse();

  sim::EventQueue& timeline_;
  Gpio& gpio_;
  PinId int_pin_;
  TouchConfig config_;
  bool in_reset_ = true;
  bool touched_ = false;
  int x_ = 0, y_ = 0;
  std::uint64_t next_ = 0, release_line_ = 0, hang_ = 0;
  bool line_held_ = false;
  std::uint64_t interrupts_ = 0;
  std::array<std::uint8_t, 16> report_{};  // as latched at the start of a read
};

}  // namespace dev
