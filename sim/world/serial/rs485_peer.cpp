/*
 * Answers messages on a simulated RS485 bus. Level changes go through the receiver to on_char,
 * which gathers bytes in pending_ and keeps pushing back a single timeline event; once no further
 * byte arrives in time, answer() takes the gathered bytes, alters them as the configured kind asks
 * and sends them through the driver. While sending_ is set, received characters are dropped, so
 * the peer does not take its own answer for a message.
 */
#include "world/rs485_peer.h"

namespace world {

Rs485Peer::Rs485Peer(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485PeerConfig config)
    : timeline_(timeline), bus_(bus), config_(config), driver_(bus.add_driver("rs485 peer")) {
  format_.baud = config_.baud;
  tx_ = std::make_unique<dev::SerialTx>(timeline_, [this](bool high, sim::Time at) { bus_.set_input(driver_, high, at); });
  rx_ = std::make_unique<dev::SerialRx>(timeline_, [this] { return bus_.level(); });
  rx_->set_format(format_);
  rx_->enable(true);
  rx_->on_char = [this](const dev::SerialRx::Char& c) { on_char(c); };
  bus_.listen([this](bool high, sim::Time at) { rx_->line_changed(high, at); });
}

Rs485Peer::~Rs485Peer() {
  if (answer_event_ != 0) timeline_.cancel(answer_event_);
}

void Rs485Peer::on_char(const dev::SerialRx::Char& c) {
  if (sending_) return;  // its own receiver is off while it drives the bus
  if (c.at < static_cast<sim::Time>(config_.power_on_ms * sim::kMs)) return;
  // A broken character is counted, but it is not stored and does not restart the wait.
  if (c.framing_error) {
    ++framing_errors_;
    return;
  }
  pending_.push_back(c.byte);
  if (config_.kind == Rs485PeerConfig::Kind::Silent) return;
  // Every byte restarts the quiet-time wait: the answer follows the whole message.
  if (answer_event_ != 0) timeline_.cancel(answer_event_);
  const double wait_ms = config_.kind == Rs485PeerConfig::Kind::Late ? config_.late_ms : config_.turnaround_ms;
  // With a 30 ms turnaround, bytes at 100 and then 101 ms move the answer from 130 to 131 ms.
  const sim::Time at = c.at + static_cast<sim::Time>(wait_ms * sim::kMs);
  answer_event_ = timeline_.at(at, [this, at] {
    answer_event_ = 0;
    answer(at);
  });
}

void Rs485Peer::answer(sim::Time at) {
  std::vector<std::uint8_t> out = pending_;
  heard_.push_back({at, pending_});
  pending_.clear();
  switch (config_.kind) {
    case Rs485PeerConfig::Kind::Short:
      if (out.size() > config_.short_bytes) out.resize(config_.short_bytes);
      break;
    case Rs485PeerConfig::Kind::ChangedByte:
      // A byte of 0xFF wraps to 0x00; a message too short to have this index goes back unchanged.
      if (config_.changed_index < out.size()) ++out[config_.changed_index];
      break;
    case Rs485PeerConfig::Kind::OtherTenth:
      if (out.size() >= 10) out[9] = config_.tenth_byte;
      break;
    default: break;
  }
  // A short_bytes of 0 leaves nothing to send; the message is still recorded in heard_.
  if (out.empty()) return;
  answered_.push_back({at, out});
  sending_ = true;
  bus_.set_enabled(driver_, true, at);
  if (on_send) {
    sim::Time t = at;
    for (std::uint8_t b : out) {
      on_send(b, t);
      t += format_.frame_time();
    }
  }
  tx_->send_all(out, format_, at, [this](sim::Time end) {
    bus_.set_enabled(driver_, false, end);
    sending_ = false;
  });
}

}  // namespace world
