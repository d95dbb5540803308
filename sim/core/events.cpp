#include "sim/events.h"

#include <stdexcept>

namespace sim {

std::uint32_t EventQueue::take_slot() {
  if (!free_slots_.empty()) {
    const std::uint32_t slot = free_slots_.back();
    free_slots_.pop_back();
    return slot;
  }
  if (slots_.size() > kSlotMask) throw std::length_error("more events pending than the simulated CPU can hold");
  slots_.emplace_back();
  fns_.emplace_back();
  return static_cast<std::uint32_t>(slots_.size() - 1);
}

std::uint64_t EventQueue::next_seq() {
  if (seq_ >= (~std::uint64_t{0} >> kSlotBits)) throw std::length_error("more events than the simulated CPU can number");
  return ++seq_;
}

std::uint64_t EventQueue::new_event(EventFn fn, Time period) {
  const std::uint64_t seq = next_seq();
  const std::uint32_t slot = take_slot();
  Slot& s = slots_[slot];
  fns_[slot] = std::move(fn);
  s.seq = s.due_seq = seq;
  s.period = period;
  return seq << kSlotBits | slot;
}

std::uint64_t EventQueue::at(Time t, EventFn fn) {
  const std::uint64_t id = new_event(std::move(fn), 0);
  heap_.push_back(Event{std::max(t, now_), id});
  std::push_heap(heap_.begin(), heap_.end(), std::greater<Event>());
  return id;
}

std::uint64_t EventQueue::every(Time period, EventFn fn) {
  const std::uint64_t id = new_event(std::move(fn), std::max<Time>(period, 1));
  periodic_.push_back(Event{now_ + period, id});
  find_periodic_next();
  return id;
}

void EventQueue::find_periodic_next() {
  periodic_next_ = kNoEvent;
  for (const Event& e : periodic_)
    if (periodic_next_ > e) periodic_next_ = e;
}

void EventQueue::drop_periodic(std::uint32_t slot) {
  for (std::size_t i = 0; i < periodic_.size(); ++i) {
    if (periodic_[i].slot() == slot) {
      periodic_[i] = periodic_.back();
      periodic_.pop_back();
      break;
    }
  }
  find_periodic_next();
}

void EventQueue::cancel(std::uint64_t id) {
  const std::uint64_t slot = id & kSlotMask;
  const std::uint64_t seq = id >> kSlotBits;
  if (seq == 0 || slot >= slots_.size() || slots_[slot].seq != seq) return;  // ran or cancelled already
  const std::uint64_t due = slots_[slot].due_seq;
  const bool periodic = slots_[slot].period != 0;
  if (slot == running_periodic_) {
    slots_[slot].seq = 0;  // its callback is running (its entry is out meanwhile): freed when it returns
    return;
  }
  if (periodic) drop_periodic(static_cast<std::uint32_t>(slot));
  slots_[slot] = Slot{};
  fns_[slot] = nullptr;
  free_slots_.push_back(static_cast<std::uint32_t>(slot));
  if (!periodic && !heap_.empty() && heap_.front().seq() == due) top_live_ = false;
}

void EventQueue::drop_dead_top() const {
  auto& heap = const_cast<std::vector<Event>&>(heap_);
  while (!heap.empty() && !live(heap.front())) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<Event>());
    heap.pop_back();
  }
  top_live_ = true;
}

void EventQueue::run_next() {
  ++events_run_;
  // The earlier of the heap's top and the first periodic entry, in (time, sequence) order.
  if (heap_.empty() || heap_.front() > periodic_next_) {
    // Out of the entries while its callback runs (in place in the deque, while the callback
    // schedules others), then due again a period later, after whatever the callback
    // scheduled, unless it was cancelled.
    const std::uint32_t slot = periodic_next_.slot();
    drop_periodic(slot);
    running_periodic_ = slot;
    fns_[slot]();
    running_periodic_ = kNoSlot;
    Slot& s = slots_[slot];
    if (s.seq != 0) {
      s.due_seq = next_seq();
      periodic_.push_back(Event{now_ + s.period, s.due_seq << kSlotBits | slot});
      find_periodic_next();
    } else {
      // Cancelled by its own callback: the slot is free only now.
      s = Slot{};
      fns_[slot] = nullptr;
      free_slots_.push_back(slot);
    }
  } else {
    const std::uint32_t slot = heap_.front().slot();
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<Event>());
    heap_.pop_back();
    top_live_ = false;
    // Out of its slot before it runs: the callback may reuse the slot. Gone before the CPU
    // dispatches what the event raised, in which a handler may wait across the end of a run.
    EventFn fn = std::move(fns_[slot]);
    slots_[slot].seq = 0;
    free_slots_.push_back(slot);
    fn();
  }
}

}  // namespace sim
