// The CAN node at the other end of the bus: a controller at its own bit rate that acknowledges
// what it hears and answers every frame, as its behaviour says.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/can_bus.h"
#include "sim/events.h"
#include "sim/owned_events.h"

namespace world {

struct CanPeerConfig {
  // Extended: the answer carries the same identifier number as a 29-bit identifier. Remote: the
  // answer is a remote frame (a request for the data) with the identifier and length heard.
  enum class Kind { None, Echo, Silent, WrongId, WrongData, Longer, Shorter, OtherNode, Extended, Remote } kind = Kind::Echo;
  double delay_ms = 1.0;          // from the end of the frame heard to the answer's request
  double bitrate = 125000.0;
  std::uint32_t other_id = 0x200;  // OtherNode: the identifier of the frame that comes first
  double power_on_ms = 0.0;        // the node is switched on only then: off the bus before
};

class CanPeer : public dev::CanNode {
 public:
  CanPeer(sim::EventQueue& timeline, dev::CanBus& bus, CanPeerConfig config);
  ~CanPeer() override = default;

  double bit_rate() const override;
  // A typical node: sample point and resynchronisation width take 0.5 % of clock difference.
  double tolerance() const override { return 0.005; }
  void frame_received(const dev::CanFrame& f) override;
  void frame_sent(const dev::CanFrame& f, Sent outcome) override;

  const std::vector<dev::CanFrame>& heard() const { return heard_; }

 private:
  void send(const dev::CanFrame& f);

  sim::EventQueue& timeline_;
  dev::CanBus& bus_;
  CanPeerConfig config_;
  std::vector<dev::CanFrame> queue_;
  static constexpr int kMaxAttempts = 32;
  bool on_bus_ = false;
  int attempts_ = 0;
  sim::OwnedEvents events_;
  std::vector<dev::CanFrame> heard_;
};

}  // namespace world
