// The ready threads' queues: the most urgent level leads whatever order the levels were first
// used in, each level is first-in first-out, and an emptied level gives the lead back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ready_queues.h"

namespace {

struct Named {
  char name;
};

// Takes the leading thread out until none is left: the order the scheduler would pick them in.
std::string drain(sim::ReadyQueues<Named>& q, const std::vector<std::pair<Named*, int>>& prio_of) {
  std::string order;
  while (Named* t = q.front()) {
    order += t->name;
    for (const auto& [n, p] : prio_of)
      if (n == t) q.remove(t, p);
  }
  return order;
}

TEST(ReadyQueues, TheMostUrgentLevelLeadsWhateverOrderItsLevelWasMadeIn) {
  Named a{'a'}, b{'b'}, c{'c'}, d{'d'}, e{'e'};
  // Levels made in the order 10, 40, 24, 1: each new one lands between the others, and the
  // levels already holding threads keep them.
  const std::vector<std::pair<Named*, int>> prio{{&a, 10}, {&b, 40}, {&c, 24}, {&d, 40}, {&e, 1}};
  sim::ReadyQueues<Named> q;
  for (const auto& [t, p] : prio) q.push_back(t, p);
  EXPECT_TRUE(q.any_above(24));
  EXPECT_FALSE(q.any_above(40));
  EXPECT_EQ(drain(q, prio), "bdcae");
  EXPECT_FALSE(q.any());
  EXPECT_EQ(q.front(), nullptr);
}

TEST(ReadyQueues, AnEmptiedLevelKeepsItsPlaceAndRotationStaysInsideALevel) {
  Named a{'a'}, b{'b'}, c{'c'};
  sim::ReadyQueues<Named> q;
  q.push_back(&a, 5);
  q.push_back(&b, 5);
  q.push_back(&c, 7);
  q.remove(&c, 7);  // level 7 empties but stays: a new level must still sort around it
  EXPECT_EQ(q.front(), &a);
  q.rotate(&b, 5);  // not at the front: nothing moves
  EXPECT_EQ(q.front(), &a);
  q.rotate(&a, 5);
  EXPECT_EQ(q.front(), &b);
  q.push_front(&c, 6);  // a level between two known ones, one of them empty
  EXPECT_EQ(q.front(), &c);
  EXPECT_TRUE(q.contains(&c, 6));
  EXPECT_FALSE(q.contains(&c, 7));
  q.remove(&c, 6);
  q.remove(&c, 99);  // a level never used: nothing to do
  EXPECT_EQ(q.front(), &b);
  EXPECT_FALSE(q.any_above(5));
}

}  // namespace
