#include "world/can_peer.h"

namespace world {

CanPeer::CanPeer(sim::EventQueue& timeline, dev::CanBus& bus, CanPeerConfig config) : timeline_(timeline), bus_(bus), config_(config), events_(timeline) {
  bus_.attach(this);
}

double CanPeer::bit_rate() const {
  return timeline_.now() < static_cast<sim::Time>(config_.power_on_ms * sim::kMs) ? 0.0 : config_.bitrate;
}

void CanPeer::frame_received(const dev::CanFrame& f) {
  heard_.push_back(f);
  using K = CanPeerConfig::Kind;
  dev::CanFrame answer = f;
  switch (config_.kind) {
    case K::None:
    case K::Silent: return;
    case K::Echo: break;
    case K::WrongId: answer.id = (f.id + 1) & 0x7FFu; break;
    case K::WrongData:
      if (answer.dlc > 0) ++answer.data[answer.dlc - 1];
      break;
    case K::Longer:
      for (std::uint8_t i = answer.dlc; i < 8; ++i) answer.data[i] = static_cast<std::uint8_t>(0xA0 + i);
      answer.dlc = 8;
      break;
    case K::Extended: answer.extended = true; break;
    case K::Remote:
      answer.remote = true;
      answer.data.fill(0);
      break;
    case K::Shorter:
      // Only the first two bytes come back: a node that truncates what it echoes.
      if (answer.dlc > 2) answer.dlc = 2;
      break;
    case K::OtherNode: {
      // Traffic of another node on the bus comes before the answer.
      dev::CanFrame other;
      other.id = config_.other_id;
      other.dlc = 2;
      other.data[0] = 0xBE;
      other.data[1] = 0xEF;
      const auto half = static_cast<sim::Time>(config_.delay_ms * sim::kMs / 2);
      events_.after(half, [this, other] { send(other); });
      break;
    }
  }
  events_.after(static_cast<sim::Time>(config_.delay_ms * sim::kMs), [this, answer] { send(answer); });
}

void CanPeer::send(const dev::CanFrame& f) {
  queue_.push_back(f);
  if (!on_bus_) {
    on_bus_ = true;
    bus_.request(this, queue_.front());
  }
}

void CanPeer::frame_sent(const dev::CanFrame& f, Sent outcome) {
  (void)f;
  on_bus_ = false;
  const bool acknowledged = outcome == Sent::Acknowledged;
  // A frame nobody acknowledged (or destroyed) is sent again, as a controller with automatic
  // retransmission does, until its error counter would take it off the bus.
  if (acknowledged || ++attempts_ >= kMaxAttempts) {
    queue_.erase(queue_.begin());
    attempts_ = 0;
  }
  if (!queue_.empty()) {
    on_bus_ = true;
    bus_.request(this, queue_.front());
  }
}

}  // namespace world
