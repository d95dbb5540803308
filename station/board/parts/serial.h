// The serial lines: USART1 is the board's console, USART2 is set up but carries nothing here, and
// USART6 drives the carrier's RS485 transceiver, with the station at the bus's other end.
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/rs485.h"
#include "devices/uart.h"
#include "world/rs485_line.h"
#include "world/rs485_peer.h"

namespace sim {

class SerialPart : public Part {
 public:
  struct Config {
    world::Rs485PeerConfig rs485;
    dev::Rs485Transceiver::DriverEnable driver_enable = dev::Rs485Transceiver::DriverEnable::FollowsPin;
    world::Rs485TalkerConfig talker;
    world::Rs485InterferenceConfig interference;
    // The console's transmitter starts no character in this stretch of board time.
    struct {
      double from_ms = 0.0, until_ms = 0.0;
    } console_stall;
  };

  explicit SerialPart(Board& board);

  dev::Rs485Bus& rs485_bus() { return rs485_bus_; }
  const world::Rs485Peer& rs485_peer() const { return *rs485_peer_; }
  world::Rs485Peer& rs485_peer() { return *rs485_peer_; }
  // Null unless the scenario puts a second station on the bus.
  world::Rs485Talker* rs485_talker() { return rs485_talker_.get(); }

 private:
  dev::Uart usart1_, usart2_, usart6_;
  dev::Rs485Bus rs485_bus_;
  std::unique_ptr<dev::Rs485Transceiver> transceiver_;
  std::unique_ptr<world::Rs485Peer> rs485_peer_;
  std::unique_ptr<world::Rs485Talker> rs485_talker_;
  std::unique_ptr<world::Rs485Interference> rs485_interference_;
};

}  // namespace sim
