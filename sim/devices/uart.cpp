#include "devices/uart.h"

#include <cmath>

namespace dev {

void Uart::configure(std::uint32_t clock, const UartFraming& f) {
  framing_ = f;
  configured_ = clock != 0 && f.baud != 0;
  if (!configured_) return;
  const std::uint32_t divider = (clock + f.baud / 2) / f.baud;
  line_baud_ = divider == 0 ? 0.0 : double(clock) / divider;
}

sim::Time Uart::frame_time() const {
  if (!configured_ || line_baud_ <= 0) return sim::kNever;
  const double bits = 1.0 + framing_.data_bits + framing_.stop_halves / 2.0;
  return static_cast<sim::Time>(std::llround(bits * 1e9 / line_baud_));
}

}  // namespace dev
