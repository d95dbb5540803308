// The events an object schedules for itself. They are cancelled when the object goes (their
// callbacks reach into it) and forgotten once they have run, so an object that keeps scheduling
// through a long run holds only the events still to come.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "sim/events.h"

namespace sim {

class OwnedEvents {
 public:
  explicit OwnedEvents(EventQueue& queue) : queue_(queue) {}
  ~OwnedEvents() {
    for (const auto& [key, id] : pending_) queue_.cancel(id);
  }
  OwnedEvents(const OwnedEvents&) = delete;
  OwnedEvents& operator=(const OwnedEvents&) = delete;

  void at(Time t, std::function<void()> fn) {
    const std::uint64_t key = next_key_++;
    pending_[key] = queue_.at(t, [this, key, fn = std::move(fn)]() mutable {
      pending_.erase(key);
      fn();
    });
  }
  void after(Time dt, std::function<void()> fn) { at(queue_.now() + dt, std::move(fn)); }

  std::size_t pending() const { return pending_.size(); }

 private:
  EventQueue& queue_;
  std::unordered_map<std::uint64_t, std::uint64_t> pending_;  // own key -> the queue's event id
  std::uint64_t next_key_ = 0;
};

}  // namespace sim
