#include "devices/display.h"

#include <utility>

namespace dev {

namespace {
constexpr sim::Time kRegisterRead = 10 * sim::kNs;
// DCS commands the panel's bring-up uses.
constexpr std::uint32_t kSoftReset = 0x01, kExitSleep = 0x11, kDisplayOn = 0x29;
}  // namespace

Ltdc::Ltdc(sim::EventQueue& timeline, sim::BusyWait busy, std::function<double()> pixel_clock_hz)
    : timeline_(timeline), busy_(busy), pixel_clock_hz_(std::move(pixel_clock_hz)) {}

void Ltdc::configure(const LtdcTiming& t) {
  double hz = pixel_clock_hz_ ? pixel_clock_hz_() : 0.0;
  if (hz <= 0) hz = 48.4375e6;
  // The driver's totals are "accumulated minus one": a line is TotalWidth + 1 clocks, a frame
  // TotalHeigh + 1 lines; the vertical sync lasts VerticalSync + 1 lines.
  const double line_ns = (t.total_width + 1) * 1e9 / hz;
  frame_ = static_cast<sim::Time>(line_ns * (t.total_height + 1));
  vsync_len_ = static_cast<sim::Time>(line_ns * (t.vsync + 1));
  if (frame_ == 0) frame_ = 1;
  if (vsync_len_ == 0) vsync_len_ = 1;
  start_ = timeline_.now();
  configured_ = true;
}

void Ltdc::set_layer_address(int layer, std::uint32_t address) {
  address_[layer & 1] = address;
  if ((layer & 1) == 0) {
    swaps_.push_back({timeline_.now(), address});
    if (on_present) on_present(address);
  }
}

bool Ltdc::in_vsync(sim::Time t) const {
  if (!configured_ || t < start_) return false;
  return (t - start_) % frame_ < vsync_len_;
}

std::uint32_t Ltdc::read_cdsr() {
  busy_.spend(kRegisterRead);
  const sim::Time now = timeline_.now();
  if (in_vsync(now)) {
    ++vsync_hits_;
    return kCdsrVsyncs;
  }
  // The CPU keeps polling until the next frame starts; let that time pass in one step. An
  // interrupt that runs across the sync pulse makes the loop miss it, as on the chip.
  if (configured_) busy_.spend_until(now + (frame_ - (now - start_) % frame_));
  return 0;
}

DsiPanel::DsiPanel(sim::EventQueue& timeline, Gpio& gpio, PinId reset_pin, PanelConfig config)
    : timeline_(timeline), config_(config) {
  gpio.watch(reset_pin, [this](bool high) { on_reset_line(high); });
}

void DsiPanel::on_reset_line(bool high) {
  if (!high) {
    state_ = State::InReset;
    register_writes_ = 0;
  } else if (state_ == State::InReset) {
    state_ = State::OutOfReset;
  }
}

bool DsiPanel::short_write(std::uint32_t channel, std::uint32_t mode, std::uint32_t param1, std::uint32_t param2) {
  const int index = writes_++;
  const bool accepted = host_started_ && index != config_.refuse_write && state_ != State::InReset;
  commands_.push_back({timeline_.now(), channel, mode, param1, param2, accepted});
  if (!accepted) return false;
  if (channel != 0) return true;
  if (param1 == kSoftReset) {
    if (state_ != State::Off) {
      state_ = State::SoftReset;
      register_writes_ = 0;
    }
  } else if (param1 == kExitSleep) {
    if (state_ == State::Configured) state_ = State::Awake;
  } else if (param1 == kDisplayOn) {
    if (state_ == State::Awake) state_ = State::On;
  } else if (state_ == State::SoftReset) {
    if (++register_writes_ == kRegisterWrites) state_ = State::Configured;
  }
  return true;
}

bool DsiPanel::showing() const { return host_started_ && state_ == State::On; }

std::string DsiPanel::state_name() const {
  switch (state_) {
    case State::Off: return "never reset";
    case State::InReset: return "in reset";
    case State::OutOfReset: return "out of reset";
    case State::SoftReset: return "software reset";
    case State::Configured: return "configured";
    case State::Awake: return "awake";
    case State::On: return "on";
  }
  return "?";
}

}  // namespace dev
