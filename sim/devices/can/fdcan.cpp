#include "devices/fdcan.h"

#include <algorithm>

namespace dev {

Fdcan::Fdcan(sim::EventQueue& timeline, CanBus& bus, std::function<std::uint32_t()> kernel_clock, sim::IrqLine irq0, sim::IrqLine irq1,
             std::function<bool()> pins_connected)
    : timeline_(timeline), bus_(bus), kernel_clock_(std::move(kernel_clock)), irq0_(irq0), irq1_(irq1),
      pins_connected_(std::move(pins_connected)) {
  bus_.attach(this);
}

void Fdcan::configure(const Config& c) {
  config_ = c;
  filters_.assign(c.std_filters, StdFilter{});
  rx_fifo0_.clear();
  tx_fifo_.clear();
  // The global filter comes out of initialisation at its reset value: frames that match no
  // element go to Rx FIFO 0.
  anfs_ = anfe_ = NonMatching::ToFifo0;
  ir_ = ie_ = 0;
  ile0_ = ile1_ = false;
}

bool Fdcan::set_filter(std::uint32_t index, const StdFilter& f) {
  if (index >= filters_.size()) return false;
  filters_[index] = f;
  return true;
}

void Fdcan::set_global_filter(NonMatching std_frames, NonMatching ext_frames) {
  anfs_ = std_frames;
  anfe_ = ext_frames;
}

void Fdcan::start() {
  started_ = true;
  // Leaving initialisation ends a bus-off state with both counts cleared (the chip first waits
  // for 129 times eleven recessive bits on the bus; nothing here needs that delay).
  bus_off_ = false;
  tec_ = rec_ = 0;
  const std::uint32_t clock = kernel_clock_ ? kernel_clock_() : 0;
  const std::uint32_t quanta = 1 + config_.seg1 + config_.seg2;
  rate_ = (clock == 0 || config_.prescaler == 0) ? 0.0 : double(clock) / (double(config_.prescaler) * quanta);
  kick();
}

void Fdcan::stop() {
  started_ = false;
  rate_ = 0;
  bus_.withdraw(this);
  tx_on_bus_ = false;
}

double Fdcan::bit_rate() const {
  if (!started_ || bus_off_ || !config_.normal_mode) return 0.0;
  if (pins_connected_ && !pins_connected_()) return 0.0;
  return rate_;
}

double Fdcan::tolerance() const {
  // The oscillator tolerance the bit timing allows: resynchronisation must make up the drift
  // between two edges (SJW over ten bits), and the sample point must stay inside the phase
  // segments across an error flag (thirteen bits).
  const double nbt = 1.0 + config_.seg1 + config_.seg2;
  const double by_sjw = config_.sjw / (20.0 * nbt);
  const double by_phase = std::min(config_.seg1, config_.seg2) / (2.0 * (13.0 * nbt - config_.seg2));
  return std::min(by_sjw, by_phase);
}

std::uint32_t Fdcan::tx_free() const {
  return config_.tx_fifo_elements - std::min<std::uint32_t>(config_.tx_fifo_elements,
                                                            static_cast<std::uint32_t>(tx_fifo_.size()));
}

bool Fdcan::add_tx(const CanFrame& f) {
  if (tx_free() == 0) return false;
  tx_fifo_.push_back(f);
  kick();
  return true;
}

void Fdcan::kick() {
  if (!started_ || tx_on_bus_ || tx_fifo_.empty() || bit_rate() <= 0) return;
  tx_on_bus_ = true;
  bus_.request(this, tx_fifo_.front());
}

bool Fdcan::pop_rx(RxElement& out) {
  if (rx_fifo0_.empty()) return false;
  out = rx_fifo0_.front();
  rx_fifo0_.pop_front();
  return true;
}

void Fdcan::frame_received(const CanFrame& f) {
  // Acceptance filtering: the first enabled element that matches decides; otherwise the global
  // filter does.
  std::uint32_t index = 127;
  NonMatching where = f.extended ? anfe_ : anfs_;
  if (!f.extended) {
    for (std::uint32_t i = 0; i < filters_.size(); ++i) {
      const StdFilter& e = filters_[i];
      if (e.type == FilterType::Disabled || e.action == FilterAction::Disable) continue;
      const std::uint32_t id = f.id & 0x7FFu;
      bool match = false;
      switch (e.type) {
        case FilterType::Range: match = id >= e.id1 && id <= e.id2; break;
        case FilterType::Dual: match = id == e.id1 || id == e.id2; break;
        case FilterType::Mask: match = (id & e.id2) == (e.id1 & e.id2); break;
        case FilterType::Disabled: break;
      }
      if (!match) continue;
      index = i;
      where = e.action == FilterAction::ToFifo0 ? NonMatching::ToFifo0
              : e.action == FilterAction::ToFifo1 ? NonMatching::ToFifo1 : NonMatching::Reject;
      break;
    }
  }
  if (where != NonMatching::ToFifo0) return;  // rejected, or for a FIFO this build has no room for
  if (config_.rx_fifo0_elements == 0) return;
  if (rx_fifo0_.size() >= config_.rx_fifo0_elements) {
    ir_ |= kRf0l;  // blocking mode: the new frame is lost
    update_irq();
    return;
  }
  if (rec_ > 0) --rec_;
  CanFrame stored = f;
  if (stored.remote) stored.data.fill(0);
  // Data beyond the element's data field is not stored.
  for (std::size_t i = config_.rx_fifo0_data_bytes; i < stored.data.size(); ++i) stored.data[i] = 0;
  rx_fifo0_.push_back({stored, timeline_.now(), index});
  ir_ |= kRf0n;
  if (rx_fifo0_.size() == config_.rx_fifo0_elements) ir_ |= kRf0f;
  update_irq();
}

void Fdcan::frame_sent(const CanFrame& f, Sent outcome) {
  (void)f;
  tx_on_bus_ = false;
  if (outcome == Sent::Acknowledged) {
    if (tec_ > 0) --tec_;
    tx_fifo_.pop_front();
    ir_ |= kTc;
    update_irq();
  } else {
    // An error-passive sender whose frame nobody acknowledged does not count it: alone on a bus
    // it stays error-passive rather than going bus-off.
    if (outcome == Sent::BitError || !error_passive()) tec_ += 8;
    // With automatic retransmission off the frame is given up after one attempt.
    if (!config_.auto_retransmission) tx_fifo_.pop_front();
    if (tec_ > 255) {
      bus_off_ = true;
      bus_.withdraw(this);
      return;
    }
  }
  kick();
}

void Fdcan::receive_error() { ++rec_; }

void Fdcan::update_irq() {
  const std::uint32_t active = ir_ & ie_;
  if ((active & ~ils_) != 0 && ile0_) irq0_.raise();
  if ((active & ils_) != 0 && ile1_) irq1_.raise();
}

}  // namespace dev
