// CAN: FDCAN1 through the carrier's transceiver onto the bus, with the node at the other end.
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/can_bus.h"
#include "devices/fdcan.h"
#include "world/can_peer.h"

namespace sim {

class CanPart : public Part {
 public:
  struct Config {
    world::CanPeerConfig peer;
    // Error frames destroy every frame on the bus in this stretch of board time.
    struct {
      double from_ms = 0.0, until_ms = 0.0;
    } error_frames;
  };

  explicit CanPart(Board& board);

  dev::CanBus& bus() { return bus_; }
  const dev::Fdcan& fdcan1() const { return *fdcan1_; }
  // Null when the scenario has no node on the bus.
  const world::CanPeer* peer() const { return peer_.get(); }

 private:
  dev::CanBus bus_;
  std::unique_ptr<dev::Fdcan> fdcan1_;
  std::unique_ptr<world::CanPeer> peer_;
};

}  // namespace sim
