/*
 * Disturbs a simulated RS485 bus from two independent sources, each driven by a chain of timeline
 * events: a handler acts at its time and books the one that follows. The id of the booked event
 * sits in event_, zero meaning none, so that a destructor can cancel a callback that captured the
 * object. Follow-up times come from the planned time passed along, not from reading the clock.
 */
#include "world/rs485_line.h"

namespace world {

namespace {
sim::Time ms(double v) { return static_cast<sim::Time>(v * sim::kMs); }
sim::Time us(double v) { return static_cast<sim::Time>(v * sim::kUs); }
}  // namespace

Rs485Talker::Rs485Talker(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485TalkerConfig config)
    : timeline_(timeline), bus_(bus), config_(std::move(config)), driver_(bus.add_driver("rs485 talker")) {
  format_.baud = config_.baud;
  tx_ = std::make_unique<dev::SerialTx>(timeline_, [this](bool high, sim::Time at) { bus_.set_input(driver_, high, at); });
  if (config_.message.empty()) return;
  const sim::Time first = ms(config_.first_ms);
  event_ = timeline_.at(first, [this, first] { talk(first); });
}

Rs485Talker::~Rs485Talker() {
  if (event_ != 0) timeline_.cancel(event_);
}

void Rs485Talker::talk(sim::Time at) {
  event_ = 0;
  // It does not listen first: whoever else drives the bus now is talked over.
  bus_.set_enabled(driver_, true, at);
  if (on_send) {
    // The whole message is reported when it starts; the byte times are worked out by adding one
    // frame time per byte, back to back.
    sim::Time t = at;
    for (std::uint8_t b : config_.message) {
      on_send(b, t);
      t += format_.frame_time();
    }
  }
  tx_->send_all(config_.message, format_, at, [this](sim::Time end) { bus_.set_enabled(driver_, false, end); });
  if (config_.every_ms > 0) {
    // Counted from the start of this message: with first_ms 50 and every_ms 100 it talks at 50,
    // 150 and 250 ms.
    const sim::Time next = at + ms(config_.every_ms);
    event_ = timeline_.at(next, [this, next] { talk(next); });
  }
}

Rs485Interference::Rs485Interference(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485InterferenceConfig config)
    : timeline_(timeline), bus_(bus), config_(config) {
  if (config_.every_us <= 0 || config_.width_us <= 0) return;
  const sim::Time first = ms(config_.from_ms);
  event_ = timeline_.at(first, [this, first] { burst(first); });
}

Rs485Interference::~Rs485Interference() {
  if (event_ != 0) timeline_.cancel(event_);
}

void Rs485Interference::burst(sim::Time at) {
  event_ = 0;
  // Only the start is checked, so a burst beginning exactly at until_ms still runs its full width.
  // Returning here books nothing, which ends the chain.
  if (config_.until_ms >= 0 && at > ms(config_.until_ms)) return;
  ++bursts_;
  bus_.set_interference(true, at);
  const sim::Time end = at + us(config_.width_us);
  event_ = timeline_.at(end, [this, at, end] {
    bus_.set_interference(false, end);
    const sim::Time next = at + us(config_.every_us);
    event_ = timeline_.at(next, [this, next] { burst(next); });
  });
}

}  // namespace world
