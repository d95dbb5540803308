/*
 * Turns a finger on the glass into timed low pulses on the interrupt line and a report for the I2C
 * side to read. A touch starts a chain of timeline events, each pulsing and scheduling the next,
 * until release or reset cancels it. An event id is zero while nothing is pending.
 */
#include "devices/touch.h"

#include <algorithm>

namespace dev {

namespace {
constexpr sim::Time kPulse = 20 * sim::kUs;
constexpr const char* kSource = "touch controller";
}  // namespace

TouchController::TouchController(sim::EventQueue& timeline, Gpio& gpio, PinId int_pin, PinId reset_pin, TouchConfig config)
    : I2cRegisterTarget(1), timeline_(timeline), gpio_(gpio), int_pin_(int_pin), config_(config) {
  // The interrupt output idles high (the panel's pull-up); the controller pulls it low to signal.
  gpio_.attach(int_pin_, kSource, {Source::Kind::High, 0});
  gpio_.watch(reset_pin, [this](bool high) {
    in_reset_ = !high;
    if (in_reset_) {
      if (next_ != 0) timeline_.cancel(next_);
      next_ = 0;
    } else if (touched_ && next_ == 0) {
      schedule_next(true);
    }
  });
  if (config_.holds_line_low) {
    hang_ = timeline_.at(config_.fails_at, [this] {
      hang_ = 0;
      // From here on pulse() does nothing, and a release already pending leaves the line low.
      line_held_ = true;
      gpio_.attach(int_pin_, kSource, {Source::Kind::Low, 0});
    });
  }
}

TouchController::~TouchController() {
  if (next_ != 0) timeline_.cancel(next_);
  if (release_line_ != 0) timeline_.cancel(release_line_);
  if (hang_ != 0) timeline_.cancel(hang_);
}

void TouchController::press(int x, int y) {
  x_ = std::clamp(x, 0, 4095);
  y_ = std::clamp(y, 0, 4095);
  // A finger already down only changes the point; the running chain keeps its rhythm.
  if (touched_) return;
  touched_ = true;
  if (!in_reset_ && next_ == 0) schedule_next(true);
}

void TouchController::move(int x, int y) {
  x_ = std::clamp(x, 0, 4095);
  y_ = std::clamp(y, 0, 4095);
}

void TouchController::release() {
  touched_ = false;
  if (next_ != 0) timeline_.cancel(next_);
  next_ = 0;
}

void TouchController::schedule_next(bool first) {
  // The first report comes a millisecond after the touch, the next ones every period.
  const sim::Time wait = first ? sim::kMs : static_cast<sim::Time>(config_.report_period_ms * sim::kMs);
  next_ = timeline_.after(wait, [this] {
    next_ = 0;
    if (!touched_ || in_reset_) return;
    pulse();
    schedule_next(false);
  });
}

void TouchController::pulse() {
  if ((config_.silent && failing()) || line_held_) return;
  ++interrupts_;
  gpio_.attach(int_pin_, kSource, {Source::Kind::Low, 0});
  // With a period shorter than the pulse, the older release would cut this pulse short.
  if (release_line_ != 0) timeline_.cancel(release_line_);
  release_line_ = timeline_.after(kPulse, [this] {
    release_line_ = 0;
    if (!line_held_) gpio_.attach(int_pin_, kSource, {Source::Kind::High, 0});
  });
}

// Latching the point here keeps a move during the read from mixing two positions.
void TouchController::begin_read() {
  report_.fill(0);
  if (touched_) {
    // Byte 0: points on the glass; bytes 2..5: the first point, 12 bits each, the upper nibbles
    // carry the event flag and the touch id.
    report_[0] = 1;
    // Low byte first: x = 1000 (0x3E8) gives 0xE8, then 0x83.
    report_[2] = static_cast<std::uint8_t>(x_ & 0xFF);
    report_[3] = static_cast<std::uint8_t>(0x80 | ((x_ >> 8) & 0x0F));
    report_[4] = static_cast<std::uint8_t>(y_ & 0xFF);
    report_[5] = static_cast<std::uint8_t>(0x10 | ((y_ >> 8) & 0x0F));
  }
}

std::uint8_t TouchController::read_register(std::uint16_t reg) {
  // Registers 0x10 to 0x1F give 0 to 15; a lower one wraps to a huge index and, like one past the
  // report, reads as zero.
  const std::size_t at = static_cast<std::size_t>(reg) - kReportRegister;
  return reg >= kReportRegister && at < report_.size() ? report_[at] : 0;
}

}  // namespace dev
