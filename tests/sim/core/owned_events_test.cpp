// Events an object owns: run at their time, forgotten once run, cancelled with their owner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/cpu.h"
#include "sim/owned_events.h"

namespace {

TEST(OwnedEvents, RunEventsAreForgottenAndTheOwnersEndCancelsTheRest) {
  sim::Cpu cpu;
  std::vector<int> ran;
  auto events = std::make_unique<sim::OwnedEvents>(cpu.events());
  events->at(1 * sim::kMs, [&] { ran.push_back(1); });
  events->at(3 * sim::kMs, [&] { ran.push_back(3); });
  // One that schedules the next from inside its own run, as a periodic model does.
  events->after(2 * sim::kMs, [&] {
    ran.push_back(2);
    events->after(2 * sim::kMs, [&] { ran.push_back(4); });
  });
  EXPECT_EQ(events->pending(), 3u);
  cpu.run_until(3 * sim::kMs);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(events->pending(), 1u) << "only the event still to come is held";
  events.reset();
  cpu.run_until(10 * sim::kMs);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "the owner's end cancelled its last event";
}

}  // namespace
