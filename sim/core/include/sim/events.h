// Board time and the events that fall due on it. Device and world models schedule their work
// here; the CPU that owns the queue runs each event when board time reaches it.
//
//  - Events at the same time run in the order they were scheduled.
//  - An event's id stays bound to that event: cancelling an id whose event ran or was cancelled
//    does nothing, even when a newer event has taken its place in the table.
//  - Board time only moves forward, and only the CPU that runs the queue moves it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/time.h"

namespace sim {

class EventQueue {
 public:
  using EventFn = std::function<void()>;

  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  Time now() const { return now_; }

  // Runs fn once at board time t (now, if t is already past). The id cancels it.
  std::uint64_t at(Time t, EventFn fn);
  std::uint64_t after(Time dt, EventFn fn) { return at(now_ + dt, std::move(fn)); }
  // Runs fn every `period` from now + period on, until cancelled: the same as an event that
  // schedules itself again `period` later as the last thing it does, without making a new one.
  std::uint64_t every(Time period, EventFn fn);
  // Harmless for an id whose event ran or was cancelled already, and for 0.
  void cancel(std::uint64_t id);

  // ---- for the CPU that runs the queue ----

  // Board time of the earliest event, or kNever.
  Time next_time() const {
    // Cancelled entries stay in the heap until they reach the top; they are dropped here. A top
    // found live stays live until it is run or cancelled (a new event is live), so most calls, one
    // per platform call, look nothing up.
    if (!top_live_) drop_dead_top();
    return heap_.empty() ? periodic_next_.t : std::min(heap_.front().t, periodic_next_.t);
  }
  // Runs the earliest event if it is due now; false if none is.
  bool run_next_due() {
    if (next_time() > now_) return false;
    run_next();
    return true;
  }
  std::uint64_t events_run() const { return events_run_; }

  // Board time moves on to t (never back), as one step of the CPU: paced to the wall clock in
  // real-time mode.
  void step_to(Time t) {
    if (pacer_) pacer_(t);
    now_ = std::max(now_, t);
  }
  // Time that no event can interrupt passes (the cost of a platform call): no step, no pacing.
  void pass(Time dt) { now_ += dt; }
  void pass_to(Time t) { now_ = t; }
  // Real-time pacing: called with the board time of the next step before it is taken.
  void set_pacer(std::function<void(Time)> pacer) { pacer_ = std::move(pacer); }

 private:
  // A heap entry: its time, then its sequence number above the bits of its slot (the event's id
  // for an event that runs once). Sixteen bytes, so that the heap moves each in one piece.
  struct Event {
    Time t;
    std::uint64_t key;
    std::uint64_t seq() const { return key >> kSlotBits; }
    std::uint32_t slot() const { return static_cast<std::uint32_t>(key & kSlotMask); }
    bool operator>(const Event& o) const { return t != o.t ? t > o.t : key > o.key; }
  };
  // A scheduled callback's slot. Slots are reused; `seq` tells the event that holds one now (0:
  // free), so a cancelled event's heap entry, or an id kept after its event ran, never reaches a
  // newer one. A periodic event keeps its slot and its id; `due_seq` is the sequence number of its
  // heap entry for the next time (for other events, seq itself). The callback is kept apart, in
  // `fns_`: these are read for every heap entry, the callback once per run.
  struct Slot {
    std::uint64_t seq = 0;
    std::uint64_t due_seq = 0;
    Time period = 0;  // 0: runs once
  };
  // An id is the event's sequence number above the bits of its slot: unique for the run (2^40
  // events), and found without a look-up.
  static constexpr unsigned kSlotBits = 24;
  static constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
  std::uint64_t next_seq();
  bool live(const Event& e) const { return slots_[e.slot()].seq != 0 && slots_[e.slot()].due_seq == e.seq(); }
  std::uint32_t take_slot();
  // A slot holding `fn`, numbered next; its id. Period 0: runs once.
  std::uint64_t new_event(EventFn fn, Time period);
  void drop_dead_top() const;
  void run_next();
  static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
  std::uint32_t running_periodic_ = kNoSlot;  // the periodic event whose callback runs now

  Time now_ = 0;
  std::uint64_t seq_ = 0;
  std::vector<Event> heap_;  // min-heap by (t, seq), of the events that run once
  // Periodic events wait beside the heap, an entry each: most events are the two 1 kHz ticks,
  // and an entry that only moves on by a period needs no heap work. The earliest is kept at hand.
  static constexpr Event kNoEvent{kNever, ~std::uint64_t{0}};
  std::vector<Event> periodic_;
  Event periodic_next_ = kNoEvent;
  void find_periodic_next();
  void drop_periodic(std::uint32_t slot);
  std::vector<Slot> slots_;
  std::deque<EventFn> fns_;  // by slot; a deque: a periodic event's callback runs in place while others are added
  std::vector<std::uint32_t> free_slots_;
  mutable bool top_live_ = true;  // the heap's top is known to be an event not cancelled
  std::uint64_t events_run_ = 0;
  std::function<void(Time)> pacer_;
};

}  // namespace sim
