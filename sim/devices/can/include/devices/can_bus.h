// A CAN bus with classic frames. A frame occupies the bus for its bit count (stuff bits
// included) at the sender's bit rate; nodes whose bit rate differs from the sender's by more than
// their clock tolerance do not hear it (nor acknowledge it). A frame that nobody acknowledges
// ends in an ACK error. Nodes waiting for the bus arbitrate by identifier when it falls idle.
// While the bus is disturbed (a node at another bit rate talking over the traffic, a failing
// transceiver, interference) every frame on it is destroyed by an error frame at the first bit
// the disturbance reaches: nobody receives it, its sender sees a bit error, the receivers a
// receive error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/events.h"

namespace dev {

struct CanFrame {
  std::uint32_t id = 0;
  bool extended = false;
  bool remote = false;
  std::uint8_t dlc = 0;  // 0..8 data bytes (classic frames)
  std::array<std::uint8_t, 8> data{};
  bool operator==(const CanFrame&) const = default;
};

// Bits a classic frame puts on the bus, from start of frame to the end of the end-of-frame
// field, stuff bits included.
std::uint32_t can_frame_bits(const CanFrame& f);
// The CRC-15 of a classic frame's bits up to the end of its data field.
std::uint16_t can_crc15(const std::vector<bool>& bits);

class CanNode {
 public:
  virtual ~CanNode() = default;
  // Bits per second the node runs at; 0 when it takes no part in bus traffic.
  virtual double bit_rate() const = 0;
  // The relative difference of bit rates the node still synchronises to.
  virtual double tolerance() const = 0;
  // A frame another node sent, received and acknowledged by this node.
  virtual void frame_received(const CanFrame& f) = 0;
  enum class Sent { Acknowledged, AckError, BitError };
  // This node's frame left the bus: acknowledged by at least one node, unacknowledged, or
  // destroyed by an error frame.
  virtual void frame_sent(const CanFrame& f, Sent outcome) = 0;
  // A frame this node was receiving ended in an error frame.
  virtual void receive_error() {}
};

class CanBus {
 public:
  explicit CanBus(sim::EventQueue& timeline) : timeline_(timeline) {}
  ~CanBus();
  CanBus(const CanBus&) = delete;
  CanBus& operator=(const CanBus&) = delete;

  void attach(CanNode* node) { nodes_.push_back(node); }
  // The node has `f` ready to send: it takes part in the next arbitration (replacing a frame it
  // had waiting).
  void request(CanNode* node, const CanFrame& f);
  void withdraw(CanNode* node) { waiting_.erase(node); }
  bool busy() const { return busy_; }
  // Error frames destroy every frame on the bus in [from, until).
  void disturb(sim::Time from, sim::Time until) { disturbed_from_ = from; disturbed_until_ = until; }

  struct Record {
    sim::Time start, end;
    CanFrame frame;
    bool acknowledged;
    bool destroyed = false;  // ended in an error frame (`end` is where the error flag began)
  };
  // Every frame that went on the bus, for tests and traces.
  const std::vector<Record>& history() const { return history_; }
  // Called with each frame as it leaves the bus.
  std::function<void(const Record&)> on_frame;

 private:
  void arbitrate();
  void finish(CanNode* sender, CanFrame f, sim::Time start);
  void destroy(CanNode* sender, CanFrame f, sim::Time start);
  // The nodes other than `sender` that run close enough to its rate to follow its frame.
  std::vector<CanNode*> hearers(const CanNode* sender) const;
  // The bus is free again `bits` of the sender's bit time from now.
  void free_after(std::uint32_t bits, double rate);

  sim::EventQueue& timeline_;
  std::vector<CanNode*> nodes_;
  std::map<CanNode*, CanFrame> waiting_;
  bool busy_ = false;
  std::uint64_t event_ = 0;
  std::vector<Record> history_;
  sim::Time disturbed_from_ = 0, disturbed_until_ = 0;
};

}  // namespace dev
