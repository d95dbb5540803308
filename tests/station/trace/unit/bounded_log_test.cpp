// The bounded record of long runs: every entry while within bounds, the first and last ones with
// the count beyond them.
#include <gtest/gtest.h>

#include <vector>

#include "sim/bounded_log.h"

namespace {

std::vector<int> kept(const sim::BoundedLog<int>& log) { return {log.begin(), log.end()}; }

TEST(BoundedLog, KeepsHeadAndNewestTailInOrderAndCountsTheRest) {
  struct Case {
    std::size_t head, tail;
    int pushes;
    std::vector<int> kept;
    std::uint64_t omitted;
  };
  const Case cases[] = {
      {3, 2, 0, {}, 0},                   // nothing pushed
      {3, 2, 4, {0, 1, 2, 3}, 0},         // head full, tail not
      {3, 2, 5, {0, 1, 2, 3, 4}, 0},      // exactly at the bounds: everything kept
      {3, 2, 6, {0, 1, 2, 4, 5}, 1},      // one over: the oldest of the tail goes
      {3, 2, 12, {0, 1, 2, 10, 11}, 7},   // the ring wraps more than once
      {0, 3, 7, {4, 5, 6}, 4},            // no head: the newest only
      {2, 0, 5, {0, 1, 4}, 2},            // no tail asked for: the last entry is kept all the same
  };
  for (const Case& c : cases) {
    sim::BoundedLog<int> log(c.head, c.tail);
    for (int i = 0; i < c.pushes; ++i) log.push(i);
    EXPECT_EQ(kept(log), c.kept) << c.head << "/" << c.tail << " after " << c.pushes;
    EXPECT_EQ(log.total(), static_cast<std::uint64_t>(c.pushes));
    EXPECT_EQ(log.omitted(), c.omitted);
    if (c.pushes > 0) EXPECT_EQ(log.back(), c.pushes - 1);
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], c.kept[i]);
  }
}

}  // namespace
