/*
 * Simulates the device at the other end of an RS-485 bus. Received characters gather in pending_,
 * and once the line has been quiet for the configured time, answer sends them back, altered
 * according to the configured kind. A single pending event measures the quiet time, and sending_
 * marks the time in which the peer drives the bus and ignores what it hears.
 */
#include "world/rs485_peer.h"

namespace world {

Rs485Peer::Rs485Peer(sim::Cpu& cpu, dev::Rs485Bus& bus, Rs485PeerConfig config)
    : cpu_(cpu), bus_(bus), config_(config), driver_(bus.add_driver("rs485 peer")) {
  format_.baud = config_.baud;
  tx_ = std::make_unique<dev::SerialTx>(cpu_, [this](bool high) { bus_.set_input(driver_, high); });
  rx_ = std::make_unique<dev::SerialRx>(cpu_, [this] { return bus_.level(); });
  rx_->set_format(format_);
  rx_->enable(true);
  rx_->on_char = [this](std::uint8_t b, bool fe, bool) { on_char(b, fe); };
  bus_.listen([this](bool high) { rx_->line_changed(high); });
}

Rs485Peer::~Rs485Peer() {
  // 0 stands for no pending event; the callback holds `this`, so it must not outlive the peer.
  if (answer_event_ != 0) cpu_.cancel(answer_event_);
}

void Rs485Peer::on_char(std::uint8_t byte, bool framing_error) {
  if (sending_) return;  // its own receiver is off while it drives the bus
  if (cpu_.now() < static_cast<sim::Time>(config_.power_on_ms * sim::kMs)) return;
  // A damaged character is counted but neither stored nor allowed to restart the quiet time.
  if (framing_error) {
    ++framing_errors_;
    return;
  }
  pending_.push_back(byte);
  if (config_.kind == Rs485PeerConfig::Kind::Silent) return;
  // Every byte restarts the quiet-time wait: the answer follows the whole message.
  if (answer_event_ != 0) cpu_.cancel(answer_event_);
  const double wait_ms = config_.kind == Rs485PeerConfig::Kind::Late ? config_.late_ms : config_.turnaround_ms;
  answer_event_ = cpu_.after(static_cast<sim::Time>(wait_ms * sim::kMs), [this] {
    // Cleared before answering, so the next byte does not try to cancel an event that has already
    // fired.
    answer_event_ = 0;
    answer();
  });
}

void Rs485Peer::answer() {
  std::vector<std::uint8_t> out = pending_;
  // Records the message as heard; the changes below touch just the copy in `out`.
  heard_.push_back({cpu_.now(), pending_});
  pending_.clear();
  switch (config_.kind) {
    case Rs485PeerConfig::Kind::Short:
      if (out.size() > config_.short_bytes) out.resize(config_.short_bytes);
      break;
    case Rs485PeerConfig::Kind::ChangedByte:
      if (config_.changed_index < out.size()) ++out[config_.changed_index];
      break;
    case Rs485PeerConfig::Kind::OtherTenth:
      if (out.size() >= 10) out[9] = config_.tenth_byte;
      break;
    default: break;
  }
  // A Short peer with short_bytes at 0 ends here and leaves the bus undriven.
  if (out.empty()) return;
  answered_.push_back({cpu_.now(), out});
  // Set before the driver is enabled, so the peer's own characters are not taken for a new
  // message. The completion callback releases the bus before it listens again.
  sending_ = true;
  bus_.set_enabled(driver_, true);
  tx_->send_all(std::move(out), format_, [this] {
    bus_.set_enabled(driver_, false);
    sending_ = false;
  });
}

}  // namespace world
