// The interrupt controller and handlers on the simulated CPU: which pending line runs when
// (priorities, enable bits, PRIMASK, BASEPRI), and what happens while a handler spends time
// (nesting by priority, pending until return, device events at their own time, the tick).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/cpu.h"

using sim::kMs;
using sim::kUs;
using sim::Time;

namespace {

// Handlers are plain functions, as in the vector table: they report to the test through this.
struct Trace {
  sim::Cpu* cpu = nullptr;
  std::vector<std::string> log;
  Time spend_in_line[8] = {};  // what the handler of line N spends
  void note(const std::string& what) { log.push_back(std::to_string(cpu->now() / kUs) + "us " + what); }
};
Trace* g_trace = nullptr;

template <int N>
void handler() {
  Trace& t = *g_trace;
  t.note("enter " + std::to_string(N) + " depth " + std::to_string(t.cpu->isr_depth()));
  if (t.spend_in_line[N] > 0) {
    t.cpu->spend(t.spend_in_line[N]);
    t.note("leave " + std::to_string(N));
  }
}

constexpr sim::Cpu::IrqHandler kHandlers[8] = {handler<0>, handler<1>, handler<2>, handler<3>,
                                              handler<4>, handler<5>, handler<6>, handler<7>};

class Interrupts : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  Trace trace;

  Interrupts() {
    trace.cpu = &cpu;
    g_trace = &trace;
    sim::bind_cpu(&cpu);
    for (int i = 0; i < 8; ++i) cpu.set_vector(i, kHandlers[i]);
  }
  ~Interrupts() override {
    sim::bind_cpu(nullptr);
    g_trace = nullptr;
  }

  void line(int irqn, std::uint32_t prio, bool enabled = true) {
    cpu.nvic_set_priority(irqn, prio);
    if (enabled) cpu.nvic_enable(irqn);
  }
};

// ---------------------------------------------------------------- masking and order

struct MaskCase {
  const char* name;
  std::vector<std::pair<int, std::uint32_t>> lines;  // (irqn, priority), all enabled
  std::vector<int> disabled;
  bool primask;
  std::uint32_t basepri;
  std::vector<int> expected;  // handlers that run, in order
};

class MaskTable : public Interrupts, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTable, PendingLinesRunInPriorityOrderUnlessMasked) {
  const MaskCase& c = GetParam();
  for (auto [irqn, prio] : c.lines) line(irqn, prio);
  for (int irqn : c.disabled) cpu.nvic_disable(irqn);
  cpu.set_primask(c.primask);
  cpu.set_basepri(c.basepri);
  for (auto [irqn, prio] : c.lines) cpu.nvic_set_pending(irqn);
  cpu.run_until(1 * kMs);
  std::vector<int> ran;
  for (const std::string& l : trace.log) ran.push_back(l[l.find("enter ") + 6] - '0');
  EXPECT_EQ(ran, c.expected);
  // Whatever was held back is still pending and runs once the mask or the enable bit allows it.
  for (int irqn : c.disabled) cpu.nvic_enable(irqn);
  cpu.set_primask(false);
  cpu.set_basepri(0);
  cpu.run_until(2 * kMs);
  EXPECT_EQ(trace.log.size(), c.lines.size()) << "a held-back line was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Nvic, MaskTable,
    ::testing::Values(
        // The most urgent (lowest number) first, whatever order they became pending in.
        MaskCase{"ByPriority", {{3, 7}, {1, 2}, {2, 5}}, {}, false, 0, {1, 2, 3}},
        // Equal priorities: the lower interrupt number first.
        MaskCase{"EqualPriorityLowerNumberFirst", {{4, 5}, {2, 5}, {3, 5}}, {}, false, 0, {2, 3, 4}},
        // A disabled line stays pending and does not block the others.
        MaskCase{"DisabledLineStaysPending", {{1, 2}, {2, 5}}, {1}, false, 0, {2}},
        // PRIMASK holds every configurable line back.
        MaskCase{"PrimaskHoldsAll", {{1, 0}, {2, 15}}, {}, true, 0, {}},
        // BASEPRI 5 holds back priorities 5 and less urgent; 4 and more urgent still run.
        MaskCase{"BasepriHoldsLevelAndBelow", {{1, 4}, {2, 5}, {3, 9}}, {}, false, 5, {1}},
        // BASEPRI 0 masks nothing.
        MaskCase{"BasepriZeroMasksNothing", {{1, 15}, {2, 0}}, {}, false, 0, {2, 1}}),
    [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- finding the line to run

// Lines spread over the whole range (exceptions, and device lines on both sides of every 64-line
// boundary), changed in every way the controller allows while they pend.
template <int N>
void numbered_handler() {
  g_trace->log.push_back(std::to_string(N));
}

constexpr int kSpread[] = {-5, -1, 0, 63, 64, 100, 127, 128, 149};
constexpr sim::Cpu::IrqHandler kSpreadHandlers[] = {
    numbered_handler<-5>, numbered_handler<-1>,  numbered_handler<0>,   numbered_handler<63>, numbered_handler<64>,
    numbered_handler<100>, numbered_handler<127>, numbered_handler<128>, numbered_handler<149>};

struct Step {
  enum Op { Prio, Pend, Clear, Enable, Disable } op;
  int irqn;
  std::uint32_t prio = 0;
};

struct LookupCase {
  const char* name;
  std::vector<Step> steps;  // applied in order before the CPU runs; every line starts enabled at 8
  std::vector<std::string> expected;
};

class LookupTable : public Interrupts, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTable, TheMostUrgentPendingLineRunsWhateverChangedWhilePending) {
  for (std::size_t i = 0; i < std::size(kSpread); ++i) {
    cpu.set_vector(kSpread[i], kSpreadHandlers[i]);
    line(kSpread[i], 8);
  }
  for (const Step& s : GetParam().steps) {
    switch (s.op) {
      case Step::Prio: cpu.nvic_set_priority(s.irqn, s.prio); break;
      case Step::Pend: cpu.nvic_set_pending(s.irqn); break;
      case Step::Clear: cpu.nvic_clear_pending(s.irqn); break;
      case Step::Enable: cpu.nvic_enable(s.irqn); break;
      case Step::Disable: cpu.nvic_disable(s.irqn); break;
    }
  }
  cpu.run_until(1 * kMs);
  EXPECT_EQ(trace.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Nvic, LookupTable,
    ::testing::Values(
        // One level, lines in every word of the set: the lowest number first, exceptions included.
        LookupCase{"LowestNumberAcrossTheRange",
                   {{Step::Pend, 149}, {Step::Pend, 64}, {Step::Pend, 63}, {Step::Pend, 0}, {Step::Pend, -5}},
                   {"-5", "0", "63", "64", "149"}},
        // Made more urgent while pending: it leaves its old level and runs first.
        LookupCase{"RaisedWhilePendingRunsFirst",
                   {{Step::Pend, 100}, {Step::Pend, 128}, {Step::Prio, 128, 6}, {Step::Prio, 100, 2}},
                   {"100", "128"}},
        // Made less urgent while pending: it waits behind the others; its old level is empty.
        LookupCase{"LoweredWhilePendingRunsLast",
                   {{Step::Prio, 0, 1}, {Step::Pend, 0}, {Step::Pend, 149}, {Step::Prio, 0, 12}},
                   {"149", "0"}},
        // Cleared before it could run: never runs, the other line of its level still does.
        LookupCase{"ClearedLineNeverRuns",
                   {{Step::Pend, 64}, {Step::Pend, 128}, {Step::Clear, 64}},
                   {"128"}},
        // Disabled while pending, then a priority change, then enabled again: runs at its new level.
        LookupCase{"ReenabledAfterAPriorityChangeRunsAtTheNewLevel",
                   {{Step::Pend, 127}, {Step::Disable, 127}, {Step::Prio, 127, 0}, {Step::Pend, -1},
                    {Step::Prio, -1, 4}, {Step::Enable, 127}},
                   {"127", "-1"}},
        // Enabled only after it became pending, at a level of its own: runs then.
        LookupCase{"PendingBeforeEnabledRunsOnceEnabled",
                   {{Step::Disable, 63}, {Step::Prio, 63, 15}, {Step::Pend, 63}, {Step::Enable, 63}},
                   {"63"}}),
    [](const ::testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- a handler that spends time

struct NestCase {
  const char* name;
  std::uint32_t second_prio;  // the line that becomes pending 1 ms into a 5 ms handler at 5
  std::vector<std::string> expected;
};

class NestTable : public Interrupts, public ::testing::WithParamInterface<NestCase> {};

TEST_P(NestTable, ALineThatPendsDuringALongHandlerNestsOnlyIfMoreUrgent) {
  const NestCase& c = GetParam();
  line(1, 5);
  line(2, c.second_prio);
  trace.spend_in_line[1] = 5 * kMs;
  trace.spend_in_line[2] = 100 * kUs;
  cpu.at(0, [&] { cpu.nvic_set_pending(1); });
  cpu.at(1 * kMs, [&] { cpu.nvic_set_pending(2); });
  cpu.run_until(10 * kMs);
  EXPECT_EQ(trace.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, NestTable,
    ::testing::Values(
        // More urgent: preempts the running handler at once, which then finishes 100 us later.
        NestCase{"MoreUrgentPreempts", 2,
                 {"0us enter 1 depth 1", "1000us enter 2 depth 2", "1100us leave 2", "5100us leave 1"}},
        // Equal priority: pends until the first handler returns.
        NestCase{"EqualPends", 5,
                 {"0us enter 1 depth 1", "5000us leave 1", "5000us enter 2 depth 1", "5100us leave 2"}},
        // Less urgent: likewise.
        NestCase{"LessUrgentPends", 9,
                 {"0us enter 1 depth 1", "5000us leave 1", "5000us enter 2 depth 1", "5100us leave 2"}}),
    [](const ::testing::TestParamInfo<NestCase>& i) { return std::string(i.param.name); });

// BASEPRI and PRIMASK raised by a handler (a critical section inside it) hold a more urgent line
// back until they are lowered, even though it would otherwise nest.
void masking_handler() {
  Trace& t = *g_trace;
  t.note("enter masking");
  t.cpu->set_basepri(3);
  t.cpu->spend(2 * kMs);
  t.note("basepri lowered");
  t.cpu->set_basepri(0);
  t.cpu->spend(1 * kMs);  // the held line nests here
  t.cpu->set_primask(true);
  t.cpu->spend(2 * kMs);
  t.note("primask cleared");
  t.cpu->set_primask(false);
  t.cpu->spend(1 * kMs);
  t.note("leave masking");
}

TEST_F(Interrupts, MasksRaisedInsideAHandlerHoldMoreUrgentLinesBack) {
  cpu.set_vector(6, &masking_handler);
  line(6, 8);
  line(2, 4);  // more urgent than the handler (8), but not than BASEPRI 3
  line(3, 4);
  cpu.at(0, [&] { cpu.nvic_set_pending(6); });
  cpu.at(500 * kUs, [&] { cpu.nvic_set_pending(2); });
  cpu.at(3500 * kUs, [&] { cpu.nvic_set_pending(3); });
  cpu.run_until(10 * kMs);
  EXPECT_EQ(trace.log, (std::vector<std::string>{"0us enter masking", "2000us basepri lowered",
                                                 "2000us enter 2 depth 2", "5000us primask cleared",
                                                 "5000us enter 3 depth 2", "6000us leave masking"}));
}

TEST_F(Interrupts, DeviceEventsFallDueAtTheirOwnTimeWhileAHandlerSpends) {
  // A receiver that completes a character every 1.04 ms (9600 baud) while a handler of equal
  // priority spends 5 ms: the characters are taken at their times; their own line pends.
  line(1, 5);
  line(2, 5);
  trace.spend_in_line[1] = 5 * kMs;
  std::vector<Time> arrivals;
  cpu.at(0, [&] { cpu.nvic_set_pending(1); });
  for (int i = 1; i <= 4; ++i) {
    cpu.at(static_cast<Time>(i) * 1042 * kUs, [&] {
      arrivals.push_back(cpu.now());
      cpu.nvic_set_pending(2);
    });
  }
  cpu.run_until(10 * kMs);
  EXPECT_EQ(arrivals, (std::vector<Time>{1042 * kUs, 2084 * kUs, 3126 * kUs, 4168 * kUs}));
  // The receive line pended once (one pending bit) and ran after the long handler returned.
  EXPECT_EQ(trace.log, (std::vector<std::string>{"0us enter 1 depth 1", "5000us leave 1",
                                                 "5000us enter 2 depth 1"}));
}

void tick_handler() { g_trace->note("tick"); }

TEST_F(Interrupts, TheTickPendsDuringALongHandlerAndRunsOnceAfterIt) {
  cpu.set_vector(sim::kSysTickIrq, &tick_handler);
  cpu.nvic_set_priority(sim::kSysTickIrq, 15);
  cpu.nvic_enable(sim::kSysTickIrq);
  line(1, 5);
  trace.spend_in_line[1] = 3500 * kUs;
  for (int ms = 1; ms <= 5; ++ms) cpu.at(static_cast<Time>(ms) * kMs, [&] { cpu.nvic_set_pending(sim::kSysTickIrq); });
  cpu.at(500 * kUs, [&] { cpu.nvic_set_pending(1); });
  cpu.run_until(6 * kMs);
  // Ticks at 1, 2 and 3 ms fall into the handler: one pending bit, so one tick at its return.
  EXPECT_EQ(trace.log, (std::vector<std::string>{"500us enter 1 depth 1", "4000us leave 1", "4000us tick",
                                                 "5000us tick"}));
}

TEST_F(Interrupts, AThreadResumesOnlyAfterTheNestedHandlersReturn) {
  line(1, 9);
  line(2, 2);
  trace.spend_in_line[1] = 2 * kMs;
  trace.spend_in_line[2] = 1 * kMs;
  std::vector<Time> thread_steps;
  sim::Thread* t = cpu.create_thread("worker", 8, [&] {
    for (int i = 0; i < 6; ++i) {
      cpu.spend(1 * kMs);
      thread_steps.push_back(cpu.now());
    }
    for (;;) cpu.block();
  });
  cpu.start_thread(t);
  cpu.at(1500 * kUs, [&] { cpu.nvic_set_pending(1); });
  cpu.at(2 * kMs, [&] { cpu.nvic_set_pending(2); });
  cpu.run_until(20 * kMs);
  EXPECT_EQ(trace.log, (std::vector<std::string>{"1500us enter 1 depth 1", "2000us enter 2 depth 2",
                                                 "3000us leave 2", "4500us leave 1"}));
  // The busy thread lost the 3 ms the handlers took: its steps move by exactly that much.
  EXPECT_EQ(thread_steps, (std::vector<Time>{1 * kMs, 5 * kMs, 6 * kMs, 7 * kMs, 8 * kMs, 9 * kMs}));
}

TEST_F(Interrupts, PollingUntilABoardTimeEndsAtThatTimeDespitePreemption) {
  line(1, 5);
  trace.spend_in_line[1] = 1 * kMs;
  std::vector<Time> woke;
  sim::Thread* t = cpu.create_thread("poller", 8, [&] {
    cpu.spend_until(3 * kMs);
    woke.push_back(cpu.now());
    cpu.spend_until(5 * kMs);  // a handler runs across this deadline: resume right after it
    woke.push_back(cpu.now());
    for (;;) cpu.block();
  });
  cpu.start_thread(t);
  cpu.at(1 * kMs, [&] { cpu.nvic_set_pending(1); });
  cpu.at(4500 * kUs, [&] { cpu.nvic_set_pending(1); });
  cpu.run_until(20 * kMs);
  EXPECT_EQ(woke, (std::vector<Time>{3 * kMs, 5500 * kUs}));
}

// ---------------------------------------------------------------- lines as a model holds them

// A model keeps the lines its part gave it and raises them; it never sees the controller.
struct TwoLineModel {
  sim::IrqLine done;
  sim::IrqLine error;
  void finish(bool failed) { (failed ? error : done).raise(); }
};

TEST_F(Interrupts, ARaisedLinePendsItsNumberAndADisabledOneWaits) {
  line(3, 5);
  line(4, 5, /*enabled=*/false);
  TwoLineModel model{cpu.irq(3), cpu.irq(4)};
  EXPECT_EQ(model.done.number(), 3);
  cpu.at(1 * kMs, [&] { model.finish(false); });
  cpu.at(2 * kMs, [&] { model.finish(true); });
  cpu.run_until(3 * kMs);
  EXPECT_EQ(trace.log, (std::vector<std::string>{"1000us enter 3 depth 1"}));
  EXPECT_TRUE(cpu.nvic_pending(4));
  cpu.nvic_enable(4);
  cpu.run_until(4 * kMs);
  EXPECT_EQ(trace.log.back(), "3000us enter 4 depth 1");

  // A line wired to nothing (a peripheral whose interrupt the board does not use) pends nothing.
  TwoLineModel unwired;
  EXPECT_FALSE(unwired.done.connected());
  unwired.finish(false);
  EXPECT_FALSE(cpu.interrupts().any_pending());
  EXPECT_THROW(cpu.irq(sim::kNumIrqs), std::out_of_range);
  EXPECT_THROW(cpu.irq(-17), std::out_of_range);
}

struct Watcher : sim::IrqObserver {
  std::vector<std::string> seen;
  void entered(int irqn, Time at) override { seen.push_back(std::to_string(at / kUs) + "us in " + std::to_string(irqn)); }
  void returned(int irqn, Time at) override { seen.push_back(std::to_string(at / kUs) + "us out " + std::to_string(irqn)); }
};

TEST_F(Interrupts, AnObserverSeesItsLinesHandlersComeAndGoNestedAtTheirBoardTimes) {
  Watcher watcher;
  line(1, 5);
  line(2, 2);
  line(3, 9);
  cpu.interrupts().observe(1, &watcher);
  cpu.interrupts().observe(2, &watcher);  // line 3 is not watched
  trace.spend_in_line[1] = 5 * kMs;
  trace.spend_in_line[2] = 100 * kUs;
  trace.spend_in_line[3] = 200 * kUs;
  cpu.at(0, [&] { cpu.nvic_set_pending(1); });
  cpu.at(1 * kMs, [&] { cpu.nvic_set_pending(2); });
  cpu.at(2 * kMs, [&] { cpu.nvic_set_pending(3); });
  cpu.run_until(10 * kMs);
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"0us in 1", "1000us in 2", "1100us out 2", "5100us out 1"}));
  EXPECT_EQ(trace.log.back(), "5300us leave 3");  // ran, unwatched, after line 1 returned

  // No longer watched: nothing more is heard.
  cpu.interrupts().observe(2, nullptr);
  cpu.at(11 * kMs, [&] { cpu.nvic_set_pending(2); });
  cpu.run_until(12 * kMs);
  EXPECT_EQ(watcher.seen.size(), 4u);
  EXPECT_EQ(trace.log.back(), "11100us leave 2");
}

TEST_F(Interrupts, AHandlerLeftByAHaltIsSeenToReturnAtTheHalt) {
  Watcher watcher;
  cpu.set_vector(7, [] {
    g_trace->cpu->spend(300 * kUs);
    g_trace->cpu->halt(sim::HaltKind::ErrorHandler, "handler");
  });
  line(7, 5);
  cpu.interrupts().observe(7, &watcher);
  cpu.at(1 * kMs, [&] { cpu.nvic_set_pending(7); });
  cpu.run_until(5 * kMs);
  ASSERT_TRUE(cpu.halted());
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"1000us in 7", "1300us out 7"}));
}

}  // namespace
