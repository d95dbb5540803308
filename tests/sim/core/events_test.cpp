// The CPU's event table: events run in (time, scheduling) order, and an id stays bound to its
// own event when the table reuses the place of one that ran or was cancelled.
#include <gtest/gtest.h>

#include <functional>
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

TEST(Events, APeriodicEventRunsInTheOrderOfOneThatSchedulesItselfAgain) {
  // A ticker, periodic or rescheduling itself as the last thing it does: on its first run it
  // schedules z for its own next time, and a one-off x was scheduled for its second time before
  // anything ran. The order is the same either way.
  for (const bool periodic : {true, false}) {
    sim::Cpu cpu;
    std::string ran;
    const auto tick = [&] {
      ran += 'r';
      if (ran == "r") cpu.after(sim::kMs, [&] { ran += 'z'; });
    };
    std::function<void()> again = [&] {
      tick();
      cpu.after(sim::kMs, again);
    };
    if (periodic) {
      cpu.every(sim::kMs, tick);
    } else {
      cpu.after(sim::kMs, again);
    }
    cpu.at(2 * sim::kMs, [&] { ran += 'x'; });
    cpu.run_until(3 * sim::kMs);
    // 1 ms: r. 2 ms: x (scheduled first), z (scheduled by the ticker before its next time), r.
    // 3 ms: r.
    EXPECT_EQ(ran, "rxzrr") << (periodic ? "periodic" : "rescheduling");
  }
}

TEST(Events, APeriodicEventStopsWhenCancelledFromOutsideOrByItself) {
  sim::Cpu cpu;
  int outside = 0, itself = 0;
  const auto a = cpu.every(sim::kMs, [&] { ++outside; });
  std::uint64_t b = 0;
  b = cpu.every(sim::kMs, [&] {
    if (++itself == 3) {
      cpu.cancel(b);
      // Its place is not handed out while it runs: this event keeps its own.
      cpu.after(sim::kMs, [&] { itself += 100; });
    }
  });
  cpu.run_until(5 * sim::kMs);
  cpu.cancel(a);
  cpu.run_until(10 * sim::kMs);
  EXPECT_EQ(outside, 5);
  EXPECT_EQ(itself, 103);
}

}  // namespace
