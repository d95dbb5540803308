// A record of a run that keeps its first and its last entries and counts those in between, so
// that a board day costs the same memory as a board minute. A log that never outgrew its bounds
// holds every entry, in order.
//
// Host note: the tail is a ring; reading goes through an index over the kept entries (head
// first, then the tail oldest first), so callers may treat the log as a short vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace sim {

template <class T>
class BoundedLog {
 public:
  static constexpr std::size_t kDefaultHead = 1000, kDefaultTail = 1000;

  explicit BoundedLog(std::size_t head = kDefaultHead, std::size_t tail = kDefaultTail)
      : head_cap_(head), tail_cap_(tail == 0 ? 1 : tail) {}  // the last entry is always kept

  void push(T v) {
    ++total_;
    if (head_.size() < head_cap_) {
      head_.push_back(std::move(v));
    } else if (tail_.size() < tail_cap_) {
      tail_.push_back(std::move(v));
    } else {
      tail_[next_] = std::move(v);
      next_ = (next_ + 1) % tail_cap_;
    }
  }
  template <class... A>
  void emplace_back(A&&... a) {
    push(T{std::forward<A>(a)...});
  }

  // Every entry ever pushed, and those of them no longer kept (they sat between head and tail).
  std::uint64_t total() const { return total_; }
  std::uint64_t omitted() const { return total_ - size(); }
  std::size_t head_size() const { return head_.size(); }

  // The kept entries.
  std::size_t size() const { return head_.size() + tail_.size(); }
  bool empty() const { return total_ == 0; }
  const T& operator[](std::size_t i) const {
    if (i < head_.size()) return head_[i];
    return tail_[(next_ + i - head_.size()) % tail_.size()];
  }
  // The last entry pushed.
  const T& back() const { return (*this)[size() - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator(const BoundedLog* log, std::size_t i) : log_(log), i_(i) {}
    reference operator*() const { return (*log_)[i_]; }
    pointer operator->() const { return &(*log_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const BoundedLog* log_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::size_t head_cap_, tail_cap_;
  std::vector<T> head_;
  std::vector<T> tail_;
  std::size_t next_ = 0;  // the oldest tail entry once the ring is full
  std::uint64_t total_ = 0;
};

}  // namespace sim
