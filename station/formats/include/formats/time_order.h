// Puts the changes of many sources into one time order. Models report a change with the board
// time it takes effect, and that time may lie a little before the present (a transmitter that
// catches up after an interrupt handler spent time) or ahead of it (the bits of a character that
// has just started). A change is let out once board time has passed it by the horizon; one that
// arrives later than that is let out at once, at the time of the last one out, and counted.
//
// Host note: what is held is what changes within one horizon of board time, whatever the run's
// length.
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

#include "sim/time.h"

namespace trace {

template <class T>
class TimeOrder {
 public:
  static constexpr sim::Time kHorizon = 100 * sim::kMs;

  void add(sim::Time at, T item) { held_.push({at, seq_++, std::move(item)}); }
  // Lets out, in time order (ties in the order added), what board time `now` has left behind.
  template <class Out>
  void release(sim::Time now, Out&& out) {
    while (!held_.empty() && held_.top().at + kHorizon <= now) pop(out);
  }
  template <class Out>
  void release_all(Out&& out) {
    while (!held_.empty()) pop(out);
  }
  // Changes that arrived after later ones had gone out.
  std::uint64_t late() const { return late_; }

 private:
  struct Held {
    sim::Time at;
    std::uint64_t seq;
    T item;
    bool operator>(const Held& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };
  template <class Out>
  void pop(Out& out) {
    Held h = held_.top();
    held_.pop();
    if (h.at < last_) {
      ++late_;
      h.at = last_;
    }
    last_ = h.at;
    out(h.at, h.item);
  }

  std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held_;
  std::uint64_t seq_ = 0;
  sim::Time last_ = 0;
  std::uint64_t late_ = 0;
};

}  // namespace trace
