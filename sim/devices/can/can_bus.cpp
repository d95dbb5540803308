#include "devices/can_bus.h"

#include <algorithm>
#include <cmath>

namespace dev {

namespace {
constexpr std::uint32_t kIntermissionBits = 3;
constexpr std::uint32_t kErrorFrameBits = 14;  // error flag, echoed flags and delimiter

void put_bits(std::vector<bool>& bits, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1u) != 0);
}
}  // namespace

std::uint16_t can_crc15(const std::vector<bool>& bits) {
  std::uint16_t crc = 0;
  for (bool b : bits) {
    const bool next = b != (((crc >> 14) & 1u) != 0);
    crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFFu);
    if (next) crc ^= 0x4599u;
  }
  return crc;
}

std::uint32_t can_frame_bits(const CanFrame& f) {
  std::vector<bool> bits;
  bits.push_back(false);  // start of frame
  if (!f.extended) {
    put_bits(bits, f.id & 0x7FFu, 11);
    bits.push_back(f.remote);  // RTR
    bits.push_back(false);     // IDE
    bits.push_back(false);     // r0
  } else {
    put_bits(bits, (f.id >> 18) & 0x7FFu, 11);
    bits.push_back(true);  // SRR
    bits.push_back(true);  // IDE
    put_bits(bits, f.id & 0x3FFFFu, 18);
    bits.push_back(f.remote);
    bits.push_back(false);  // r1
    bits.push_back(false);  // r0
  }
  const std::uint32_t dlc = f.dlc > 8 ? 8u : f.dlc;
  put_bits(bits, f.dlc & 0xFu, 4);
  if (!f.remote) {
    for (std::uint32_t i = 0; i < dlc; ++i) put_bits(bits, f.data[i], 8);
  }
  put_bits(bits, can_crc15(bits), 15);
  // Stuffing: after five equal bits the sender inserts the opposite one (it counts too).
  std::uint32_t stuffed = 0;
  int run = 0;
  bool last = true;
  for (bool b : bits) {
    if (b == last) {
      ++run;
    } else {
      run = 1;
      last = b;
    }
    if (run == 5) {
      ++stuffed;
      last = !b;
      run = 1;
    }
  }
  // CRC delimiter, ACK slot and delimiter, end of frame.
  return static_cast<std::uint32_t>(bits.size()) + stuffed + 1 + 2 + 7;
}

CanBus::~CanBus() {
  if (event_ != 0) timeline_.cancel(event_);
}

void CanBus::request(CanNode* node, const CanFrame& f) {
  waiting_[node] = f;
  if (!busy_) arbitrate();
}

void CanBus::arbitrate() {
  if (busy_ || waiting_.empty()) return;
  // Lowest identifier wins (a standard frame before an extended one with the same base id).
  auto key = [](const CanFrame& f) {
    const std::uint64_t base = f.extended ? (f.id >> 18) & 0x7FFu : f.id & 0x7FFu;
    return (base << 32) | (f.extended ? (1ull << 31) | (f.id & 0x3FFFFu) : 0ull) | (f.remote ? 1u : 0u);
  };
  // Nodes in the order they joined the bus, so that equal frames are decided the same way on
  // every run.
  auto best = waiting_.end();
  for (CanNode* n : nodes_) {
    auto it = waiting_.find(n);
    if (it == waiting_.end() || n->bit_rate() <= 0) continue;
    if (best == waiting_.end() || key(it->second) < key(best->second)) best = it;
  }
  if (best == waiting_.end()) return;
  CanNode* sender = best->first;
  const CanFrame f = best->second;
  waiting_.erase(best);
  busy_ = true;
  const sim::Time start = timeline_.now();
  const double rate = sender->bit_rate();
  const auto bit = [rate](double bits) { return static_cast<sim::Time>(std::llround(bits * 1e9 / rate)); };
  const sim::Time end = start + bit(can_frame_bits(f));
  if (disturbed_from_ < end && start < disturbed_until_) {
    // The error flag starts after the first bit the disturbance spoils.
    const sim::Time error_at = std::max(start, disturbed_from_) + bit(1);
    event_ = timeline_.at(std::min(error_at, end), [this, sender, f, start] { destroy(sender, f, start); });
    return;
  }
  event_ = timeline_.at(end, [this, sender, f, start] { finish(sender, f, start); });
}

std::vector<CanNode*> CanBus::hearers(const CanNode* sender) const {
  const double rate = sender->bit_rate();
  std::vector<CanNode*> out;
  for (CanNode* n : nodes_) {
    if (n == sender) continue;
    const double r = n->bit_rate();
    if (r <= 0 || rate <= 0) continue;
    if (std::fabs(rate - r) / r <= n->tolerance()) out.push_back(n);
  }
  return out;
}

void CanBus::free_after(std::uint32_t bits, double rate) {
  const auto gap = static_cast<sim::Time>(std::llround(bits * 1e9 / rate));
  event_ = timeline_.after(gap, [this] {
    event_ = 0;
    busy_ = false;
    arbitrate();
  });
}

void CanBus::finish(CanNode* sender, CanFrame f, sim::Time start) {
  event_ = 0;
  const std::vector<CanNode*> heard_by = hearers(sender);
  const bool acked = !heard_by.empty();
  history_.push_back({start, timeline_.now(), f, acked});
  if (on_frame) on_frame(history_.back());
  // The bus is free again after the intermission (and the error frame of an ACK error).
  free_after(kIntermissionBits + (acked ? 0 : kErrorFrameBits), sender->bit_rate());
  for (CanNode* n : heard_by) n->frame_received(f);
  sender->frame_sent(f, acked ? CanNode::Sent::Acknowledged : CanNode::Sent::AckError);
}

void CanBus::destroy(CanNode* sender, CanFrame f, sim::Time start) {
  event_ = 0;
  history_.push_back({start, timeline_.now(), f, false, true});
  if (on_frame) on_frame(history_.back());
  free_after(kErrorFrameBits + kIntermissionBits, sender->bit_rate());
  for (CanNode* n : hearers(sender)) n->receive_error();
  sender->frame_sent(f, CanNode::Sent::BitError);
}

}  // namespace dev
