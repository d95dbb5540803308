/*
 * Sets the update flag and raises an interrupt at a fixed period derived from the clock and two
 * dividers.
 */
#include "devices/timebase.h"

namespace dev {

void TimeBase::configure(std::uint32_t clock, std::uint32_t prescaler, std::uint32_t period) {
  const std::uint64_t counts = (std::uint64_t{prescaler} + 1) * (std::uint64_t{period} + 1);
  // The product is formed in 64 bits. 48 MHz with prescaler 47 and period 999 gives 48000 counts,
  // which is 1 ms.
  period_ns_ = clock == 0 ? sim::kNever : counts * sim::kSec / clock;
  if (running_) {
    // A timer that is set up again starts counting afresh.
    timeline_.cancel(event_);
    arm();
  }
}

void TimeBase::start() {
  if (running_) return;
  running_ = true;
  arm();
}

void TimeBase::stop() {
  running_ = false;
  timeline_.cancel(event_);
}

void TimeBase::arm() {
  if (period_ns_ == sim::kNever || period_ns_ == 0) return;
  event_ = timeline_.every(period_ns_, [this] {
    update_ = true;
    irq_.raise();
  });
}

}  // namespace dev
