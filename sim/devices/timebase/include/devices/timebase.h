// A basic timer used as a periodic interrupt source (TIM15, the driver layer's time base).
#pragma once

#include <cstdint>

#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

class TimeBase {
 public:
  TimeBase(sim::EventQueue& timeline, sim::IrqLine irq) : timeline_(timeline), irq_(irq) {}
  // Counter clock = timer clock / (prescaler + 1); an update every (period + 1) counts.
  void configure(std::uint32_t timer_clock_hz, std::uint32_t prescaler, std::uint32_t period);
  void start();
  void stop();
  bool update_flag() const { return update_; }
  void clear_update() { update_ = false; }
  sim::Time period() const { return period_ns_; }
  bool running() const { return running_; }

 private:
  void arm();
  sim::EventQueue& timeline_;
  sim::IrqLine irq_;
  sim::Time period_ns_ = 0;
  bool running_ = false;
  bool update_ = false;
  std::uint64_t event_ = 0;
};

}  // namespace dev
