// The network: the Ethernet MAC with the KSZ8081RNB PHY on its management bus, the PHY's reset
// line, the cable, and the simulated LAN (DHCP server, router, the far host the program pings) or
// a frontend that carries the frames instead (a TAP device).
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/eth_mac.h"
#include "world/lan.h"

namespace sim {

class NetworkPart : public Part {
 public:
  struct Config : world::NetConfig {};

  explicit NetworkPart(Board& board);

  dev::EthMac& eth() { return *eth_; }
  // Null when the frames go to a frontend instead of the simulated LAN.
  const world::Lan* lan() const { return lan_.get(); }

 private:
  std::unique_ptr<dev::EthMac> eth_;
  std::unique_ptr<world::Lan> lan_;
};

}  // namespace sim
