// The CPU's event table: events run in (time, scheduling) order, and an id stays bound to its
// own event when the table reuses the place of one that ran or was cancelled.
#include <gtest/gtest.h>

#include <string>

#include "sim/cpu.h"

namespace {

TEST(Events, SameTimeRunsInSchedulingOrderAndCancelledOnesNever) {
  sim::Cpu cpu;
  std::string ran;
  cpu.at(2 * sim::kMs, [&] { ran += 'c'; });
  const auto b = cpu.at(1 * sim::kMs, [&] { ran += 'b'; });
  cpu.at(1 * sim::kMs, [&] { ran += 'x'; });
  cpu.at(0, [&] { ran += 'a'; });
  cpu.cancel(b);
  cpu.cancel(b);  // twice is harmless
  cpu.run_until(3 * sim::kMs);
  EXPECT_EQ(ran, "axc");
}

TEST(Events, AnOldIdNeverCancelsTheEventThatTookItsPlace) {
  sim::Cpu cpu;
  std::string ran;
  const auto done = cpu.at(1 * sim::kMs, [&] { ran += 'a'; });
  const auto dropped = cpu.at(1 * sim::kMs, [&] { ran += '!'; });
  cpu.cancel(dropped);
  cpu.run_until(1 * sim::kMs);
  // Both places are free again; the next events take them.
  const auto later1 = cpu.at(2 * sim::kMs, [&] { ran += 'b'; });
  const auto later2 = cpu.at(2 * sim::kMs, [&] { ran += 'c'; });
  EXPECT_NE(later1, done);
  EXPECT_NE(later2, dropped);
  cpu.cancel(done);     // ran already
  cpu.cancel(dropped);  // cancelled already
  cpu.cancel(0);        // "no event", as models keep it
  cpu.run_until(3 * sim::kMs);
  EXPECT_EQ(ran, "abc");
}

TEST(Events, AnEventMayScheduleAndCancelOthersWhileItRuns) {
  sim::Cpu cpu;
  std::string ran;
  std::uint64_t victim = 0;
  cpu.at(1 * sim::kMs, [&] {
    ran += 'a';
    // Enough new events to move the table while this callback runs.
    for (int i = 0; i < 100; ++i) cpu.at(2 * sim::kMs, [&] { ran += '.'; });
    cpu.cancel(victim);
    cpu.at(1 * sim::kMs, [&] { ran += 'b'; });  // due now: runs before the clock moves on
  });
  victim = cpu.at(1 * sim::kMs, [&] { ran += '!'; });
  cpu.run_until(2 * sim::kMs);
  EXPECT_EQ(ran, "ab" + std::string(100, '.'));
}

}  // namespace
