// The threads ready to run: a first-in first-out queue per priority level, the most urgent level
// first. Levels are made the first time a priority is used and kept when they empty, since
// threads block and wake at the same few levels all the time; a bit per level says which have
// threads, so the most urgent thread is found without walking the empty ones.
#pragma once

#include <bit>
#include <cstdint>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace sim {

template <typename T>
class ReadyQueues {
 public:
  // Up to 64 levels: more distinct priorities than any kernel offers.
  static constexpr std::size_t kMaxLevels = 64;

  bool contains(const T* t, int prio) const {
    const Level* l = find(prio);
    if (l == nullptr) return false;
    for (const T* x : l->q)
      if (x == t) return true;
    return false;
  }
  void push_back(T* t, int prio) { level(prio).q.push_back(t); }
  void push_front(T* t, int prio) {
    auto& q = level(prio).q;
    q.insert(q.begin(), t);
  }
  void remove(const T* t, int prio) {
    const std::size_t i = index_of(prio);
    if (i == levels_.size()) return;
    auto& q = levels_[i].q;
    std::erase(q, t);
    if (q.empty()) busy_ &= ~bit(i);
  }
  // The first thread of the most urgent level that has any, or nullptr.
  T* front() const { return busy_ == 0 ? nullptr : levels_[std::countr_zero(busy_)].q.front(); }
  // Whether a level more urgent than `prio` has a thread.
  bool any_above(int prio) const { return busy_ != 0 && levels_[std::countr_zero(busy_)].prio > prio; }
  bool any() const { return busy_ != 0; }
  // A thread at the front of its level with others behind it goes to the back.
  void rotate(const T* t, int prio) {
    Level* l = find(prio);
    if (l == nullptr || l->q.size() < 2 || l->q.front() != t) return;
    std::rotate(l->q.begin(), l->q.begin() + 1, l->q.end());
  }

 private:
  struct Level {
    int prio;
    std::vector<T*> q;  // a few threads at most: a vector moves them without allocating
  };
  static std::uint64_t bit(std::size_t i) { return std::uint64_t{1} << i; }
  std::size_t index_of(int prio) const {
    // Mostly asked about the thread that runs, which is at the most urgent level.
    if (busy_ != 0) {
      const auto top = static_cast<std::size_t>(std::countr_zero(busy_));
      if (levels_[top].prio == prio) return top;
    }
    std::size_t i = 0;
    while (i < levels_.size() && levels_[i].prio != prio) ++i;
    return i;
  }
  const Level* find(int prio) const {
    const std::size_t i = index_of(prio);
    return i == levels_.size() ? nullptr : &levels_[i];
  }
  Level* find(int prio) { return const_cast<Level*>(static_cast<const ReadyQueues*>(this)->find(prio)); }
  // The level of `prio`, made in its place if new; marked as having threads (its caller adds one).
  Level& level(int prio) {
    std::size_t i = index_of(prio);
    if (i == levels_.size()) {
      if (levels_.size() == kMaxLevels) throw std::length_error("more thread priority levels than the simulated CPU can hold");
      i = 0;
      while (i < levels_.size() && levels_[i].prio > prio) ++i;
      levels_.insert(levels_.begin() + static_cast<std::ptrdiff_t>(i), Level{prio, {}});
      // The levels after it moved up one place; so do their bits.
      const std::uint64_t below = busy_ & (bit(i) - 1);
      busy_ = below | ((busy_ & ~(bit(i) - 1)) << 1);
    }
    busy_ |= bit(i);
    return levels_[i];
  }

  std::vector<Level> levels_;  // most urgent first
  std::uint64_t busy_ = 0;     // bit i: levels_[i] has threads
};

}  // namespace sim
