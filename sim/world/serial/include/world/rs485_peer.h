// The RS485 station at the other end of the bus. It listens all the time (8N1 at its own baud
// rate); once the bus has been quiet for its turnaround time after a message, it enables its
// driver and answers, as its behaviour says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/rs485.h"
#include "devices/serial.h"
#include "sim/events.h"

namespace world {

struct Rs485PeerConfig {
  enum class Kind { Echo, Silent, Short, ChangedByte, OtherTenth, Late } kind = Kind::Echo;
  // Quiet time after the last byte of a message before the answer starts. The board holds the
  // bus 20 ms after its frame: a shorter turnaround answers into its driver.
  double turnaround_ms = 30.0;
  double late_ms = 2500.0;           // Late: the answer comes this long after the message
  std::uint32_t baud = 9600;
  std::uint32_t short_bytes = 5;     // Short: how many bytes of the message come back
  std::uint32_t changed_index = 3;   // ChangedByte: which byte comes back one higher
  std::uint8_t tenth_byte = 'X';     // OtherTenth: what comes back in place of the 10th byte
  double power_on_ms = 0.0;          // the station is switched on only then: deaf and mute before
};

class Rs485Peer {
 public:
  Rs485Peer(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485PeerConfig config);
  ~Rs485Peer();

  struct Message {
    sim::Time at;
    std::vector<std::uint8_t> bytes;
  };
  // What the peer read off the bus (its own answers excluded), message by message, and what it
  // sent back.
  const std::vector<Message>& heard() const { return heard_; }
  const std::vector<Message>& answered() const { return answered_; }
  std::uint32_t framing_errors() const { return framing_errors_; }
  // Each byte of an answer as it is put on the bus, with the time its start bit begins (for
  // traces); its bits follow from format().
  std::function<void(std::uint8_t byte, sim::Time start)> on_send;
  const dev::CharFormat& format() const { return format_; }

 private:
  void on_char(const dev::SerialRx::Char& c);
  void answer(sim::Time at);

  sim::EventQueue& timeline_;
  dev::Rs485Bus& bus_;
  Rs485PeerConfig config_;
  dev::CharFormat format_;
  int driver_;
  std::unique_ptr<dev::SerialTx> tx_;
  std::unique_ptr<dev::SerialRx> rx_;
  bool sending_ = false;
  std::vector<std::uint8_t> pending_;
  std::uint64_t answer_event_ = 0;
  std::vector<Message> heard_;
  std::vector<Message> answered_;
  std::uint32_t framing_errors_ = 0;
};

}  // namespace world
