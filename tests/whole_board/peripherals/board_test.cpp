// The LED, button, RS485 and CAN tasks on a whole board running the program from its reset,
// in a world described by a scenario.
//
// The board program's variables belong to the process, as they belong to the chip: each test
// runs one board, and ctest runs every test case in its own process. Events are read as the
// tasks put them into the GUI event queue (whether the queue had room or not: that depends on
// the GUI task reading it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "parts/can.h"
#include "parts/core.h"
#include "parts/gpio.h"
#include "parts/serial.h"
#include "devices/uart.h"
#include "canTask.h"
#include "cmsis_os.h"
#include "guiTask.h"
#include "main.h"
#include "report/report.h"
#include "rs485Task.h"
#include "scenario/scenario.h"

// The QSPI flash image built with the program, when this build has one (as boardtest loads it).
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace {

using report::GuiEvent;

constexpr std::uint8_t kTest = 0, kButton = 1, kRs485 = 4, kCan = 5;
constexpr std::uint32_t kRowRs485 = 6, kRowCan = 7, kRowButton = 0;
constexpr std::uint32_t kOk = 0, kFailed = 1;

class OneBoard : public ::testing::Test {
 protected:
  static inline int boards = 0;
  std::unique_ptr<sim::Board> board;
  std::vector<std::pair<double, bool>> driver_enable;  // PD7: (ms, high)

  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
  }

  void make(const std::string& yaml) {
    sim::BoardConfig config = scenario::load_text(yaml, "test.yaml").board;
    if (&bt_qspi_image_size != nullptr && bt_qspi_image != nullptr) {
      config.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
    }
    board = std::make_unique<sim::Board>(std::move(config));
    board->part<sim::GpioPart>().gpio().watch(*dev::parse_pin("PD7"), [this](bool high) {
      driver_enable.emplace_back(double(board->cpu().now()) / 1e6, high);
    });
  }

  void run(const std::string& yaml, double seconds) {
    make(yaml);
    board->power_on();
    board->run_until(static_cast<sim::Time>(seconds * 1e9));
    ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  }

  std::vector<GuiEvent> events(std::uint8_t type) const {
    std::vector<GuiEvent> out;
    for (const GuiEvent& e : report::gui_events(*board)) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }
  std::vector<GuiEvent> verdicts(std::uint32_t row) const {
    std::vector<GuiEvent> out;
    for (const GuiEvent& e : events(kTest)) {
      if (e.data[0] == row) out.push_back(e);
    }
    return out;
  }
  // PD7 releases (high to low), in ms.
  std::vector<double> releases() const {
    std::vector<double> out;
    for (std::size_t i = 1; i < driver_enable.size(); ++i) {
      if (driver_enable[i - 1].second && !driver_enable[i].second) out.push_back(driver_enable[i].first);
    }
    return out;
  }
  // When the CAN controller started its n-th frame on the bus, in ms.
  double can_frame_start(std::size_t n) const {
    std::size_t seen = 0;
    for (const auto& r : board->part<sim::CanPart>().bus().history()) {
      if (r.frame.id == 0x123 && r.frame.dlc == 3 && seen++ == n) return double(r.start) / 1e6;
    }
    return -1;
  }
};

// ---------------------------------------------------------------- RS485

struct Rs485Case {
  const char* name;
  const char* yaml;
  std::uint32_t success;
  bool at_once;             // the result comes within the polling of the completed reception
  const char* console;      // the failure line, or "" when none is expected
};

class Rs485Peers : public OneBoard, public ::testing::WithParamInterface<Rs485Case> {};

TEST_P(Rs485Peers, PingResultFollowsThePeer) {
  const Rs485Case& c = GetParam();
  run(c.yaml, 3.0);
  const auto results = events(kRs485);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].data, (std::array<std::uint32_t, 4>{c.success, 0, 0, 0}));
  const auto verdict = verdicts(kRowRs485);
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_EQ(verdict[0].data[1], c.success == 1 ? kOk : kFailed);
  ASSERT_EQ(releases().size(), 1u);
  const double after_release = results[0].at_ms - releases()[0];
  if (c.at_once) {
    EXPECT_LT(after_release, 200.0);
  } else {
    EXPECT_GT(after_release, 2000.0);
  }
  const std::string& console = board->console();
  if (*c.console == '\0') {
    EXPECT_EQ(console.find("RS485 ERROR"), std::string::npos) << console;
  } else {
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, Rs485Peers,
    ::testing::Values(
        Rs485Case{"echo", "", 1, true, ""},
        Rs485Case{"other10th", "rs485: {peer: other-10th, tenth_byte: 0x58}", 1, true, ""},
        Rs485Case{"changed", "rs485: {peer: changed-byte, changed_index: 3}", 0, true,
                  "RS485 ERROR: [ 31 32 20 33 34 20 35 36 a 0 31 32 20 34 34 20 35 36 a 0]\r\n"},
        Rs485Case{"short", "rs485: {peer: short, short_bytes: 5}", 0, false,
                  "RS485 ERROR: [ 31 32 20 33 34 20 35 36 a 0 31 32 20 33 34 0 0 0 0 0]\r\n"},
        Rs485Case{"intoDriver", "rs485: {peer: echo, turnaround_ms: 5}", 0, false,
                  "RS485 ERROR: [ 31 32 20 33 34 20 35 36 a 0 0 0 0 0 0 0 0 0 0 0]\r\n"},
        Rs485Case{"peerAt19200", "rs485: {peer: echo, baud: 19200}", 0, false, "RS485 ERROR: [ 31 32 20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OneBoard, SilentRs485PeerFailsTwoSecondsAfterTheBusIsReleasedWithTheOwnBytesOnTheConsole) {
  run("rs485: {peer: silent}", 3.0);
  const std::string line = "RS485 ERROR: [ 31 32 20 33 34 20 35 36 a 0 0 0 0 0 0 0 0 0 0 0]\r\n";
  const std::string& console = board->console();
  EXPECT_NE(console.find(line), std::string::npos) << console;
  const auto results = events(kRs485);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].data[0], 0u);
  ASSERT_EQ(releases().size(), 1u);
  // The line goes out before the event: take its time on the console (115200 8N1) off.
  const double line_ms = line.size() * 10.0 / 115200.0 * 1000.0;
  const double waited = results[0].at_ms - releases()[0] - line_ms;
  EXPECT_GE(waited, 2000.0 - 0.1);
  // The two USB tasks wake every 100 ms at the same priority: a wake can hand the rest of a tick
  // to the next task of the round.
  EXPECT_LE(waited, 2020.0 + 2.0);
  // PD7 was high from 20 ticks before until 20 ticks after the 10.4 ms frame: a delay of 20 ticks
  // started between two ticks lasts more than 19 ms, and the time slices of the other
  // low-priority tasks after each delay add to it.
  double raised = -1;
  for (const auto& [at, high] : driver_enable) {
    if (high && raised < 0) raised = at;
  }
  const double held = releases()[0] - raised;
  EXPECT_GE(held, 19 + 10.4 + 19);
  EXPECT_LE(held, 70.0);
  ASSERT_EQ(verdicts(kRowRs485).size(), 1u);
  EXPECT_EQ(verdicts(kRowRs485)[0].data[1], kFailed);
}

// The RS485 and CAN tasks share their priority and poll without end, so the RS485 task is sliced
// out for a millisecond now and then in the middle of its frame. The USART's data register and
// shift register keep the line busy meanwhile: the frame lasts about ten character times. Only
// when the round of the other tasks (the Ethernet test's slice, the link thread) keeps the RS485
// task away for longer than a character does the line idle, as it would on the chip.
TEST_F(OneBoard, Rs485FrameLastsTenCharacterTimesWhileTheTaskIsSlicedOut) {
  // A ping after start-up: during the first 400 ms the USB tasks busy-wait for their ports'
  // supply at the same priority and take slices of their own.
  make("operator: {queue_pings: [{test: rs485, at_ms: 3000}]}");
  std::vector<std::pair<sim::Time, bool>> bus;
  board->part<sim::SerialPart>().rs485_bus().listen([&](bool high, sim::Time at) { bus.emplace_back(at, high); });
  board->power_on();
  board->run_until(3150 * sim::kMs);
  ASSERT_FALSE(board->cpu().halt_info().has_value());
  ASSERT_EQ(events(kRs485).size(), 2u);
  ASSERT_EQ(events(kRs485)[1].data[0], 1u) << "the peer echoed the frame";
  ASSERT_EQ(releases().size(), 2u);
  // The board's own frame: the bus edges before its driver is released (the peer answers later).
  const sim::Time released = static_cast<sim::Time>(releases()[1] * 1e6);
  sim::Time first_start = sim::kNever, last_rise = 0;
  for (const auto& [at, high] : bus) {
    if (at < 3000 * sim::kMs) continue;
    if (at > released) break;
    if (!high && first_start == sim::kNever) first_start = at;
    if (high) last_rise = at;
  }
  ASSERT_NE(first_start, sim::kNever);
  const sim::Time frame = board->devices().get<dev::Uart>("USART6").frame_time();
  // The last character is the zero byte: its line rises at its stop bit, one bit before its end.
  const sim::Time on_the_bus = last_rise + frame / 10 - first_start;
  EXPECT_GE(on_the_bus + sim::kUs, 10 * frame);
  EXPECT_LT(on_the_bus, 11 * frame) << "frame took " << double(on_the_bus) / 1e6 << " ms";
}

TEST_F(OneBoard, FiveQuickRs485TriggersGiveFiveCyclesBackToBack) {
  run(R"(operator:
  queue_pings:
    - {test: rs485, at_ms: 3000}
    - {test: rs485, at_ms: 3001}
    - {test: rs485, at_ms: 3002}
    - {test: rs485, at_ms: 3003}
    - {test: rs485, at_ms: 3004}
)", 4.0);
  const auto results = events(kRs485);
  ASSERT_EQ(results.size(), 6u);  // the start-up ping and five more
  for (const auto& e : results) EXPECT_EQ(e.data[0], 1u);
  for (std::size_t i = 2; i < results.size(); ++i) {
    const double gap = results[i].at_ms - results[i - 1].at_ms;
    EXPECT_GT(gap, 60.0);   // a whole cycle each: 20 + 10.4 + 20 ms of driving, then the answer
    EXPECT_LT(gap, 120.0);  // and no waiting in between
  }
  EXPECT_EQ(verdicts(kRowRs485).size(), 1u) << "only the first cycle sets the row";
}

// The pending reception of a failed cycle is aborted before the next one: the next cycle's bytes
// land at the start of the buffer, so a peer that wakes up later passes.
TEST_F(OneBoard, FailedFirstRs485CycleThenAGoodOneGivesOneFailedVerdictAndThenASuccess) {
  run("rs485: {peer: echo, power_on_ms: 2500}\noperator: {queue_pings: [{test: rs485, at_ms: 3000}]}", 3.5);
  const auto results = events(kRs485);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].data[0], 0u);
  EXPECT_EQ(results[1].data[0], 1u);
  const auto verdict = verdicts(kRowRs485);
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_EQ(verdict[0].data[1], kFailed);
  EXPECT_LT(verdict[0].at_ms, results[1].at_ms);
}

// ---------------------------------------------------------------- CAN

struct CanCase {
  const char* name;
  const char* yaml;
  std::uint32_t success;
  bool at_once;
};

class CanPeers : public OneBoard, public ::testing::WithParamInterface<CanCase> {};

TEST_P(CanPeers, PingResultFollowsThePeer) {
  const CanCase& c = GetParam();
  run(c.yaml, 3.0);
  const auto results = events(kCan);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].data, (std::array<std::uint32_t, 4>{c.success, 0, 0, 0}));
  const auto verdict = verdicts(kRowCan);
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_EQ(verdict[0].data[1], c.success == 1 ? kOk : kFailed);
  const double sent = can_frame_start(0);
  ASSERT_GE(sent, 0.0);
  const double waited = results[0].at_ms - sent;
  if (c.at_once) {
    EXPECT_LE(waited, 60.0) << "noticed at a 20 ms check, long before the time-out";
  } else {
    EXPECT_GE(waited, 2000.0);
    EXPECT_LE(waited, 2020.0 + 0.1);
  }
  EXPECT_EQ(board->console().find("CAN"), std::string::npos) << "the CAN test prints nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, CanPeers,
    ::testing::Values(CanCase{"echo", "", 1, true}, CanCase{"longer", "can: {peer: longer}", 1, true},
                      // Two bytes back: the third position keeps zero, not 0x56.
                      CanCase{"shorter", "can: {peer: shorter}", 0, true},
                      CanCase{"wrongId", "can: {peer: wrong-id}", 0, true},
                      CanCase{"wrongData", "can: {peer: wrong-data}", 0, true},
                      CanCase{"otherNodeFirst", "can: {peer: other-node, delay_ms: 50}", 0, true},
                      CanCase{"silent", "can: {peer: silent}", 0, false},
                      CanCase{"none", "can: {peer: none}", 0, false},
                      CanCase{"peerAt250k", "can: {peer: echo, bitrate: 250000}", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OneBoard, CanFrameNobodyAcknowledgesIsSentOnce) {
  run("can: {peer: none}", 3.0);
  const auto& history = board->part<sim::CanPart>().bus().history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_FALSE(history[0].acknowledged);
}

TEST_F(OneBoard, FailedFirstCanCycleThenAGoodOneGivesOneFailedVerdictAndThenASuccess) {
  run("can: {peer: echo, power_on_ms: 2500}\noperator: {queue_pings: [{test: can, at_ms: 3000}]}", 3.5);
  const auto results = events(kCan);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].data[0], 0u);
  EXPECT_EQ(results[1].data[0], 1u);
  const auto verdict = verdicts(kRowCan);
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_EQ(verdict[0].data[1], kFailed);
}

// ---------------------------------------------------------------- buttons

TEST_F(OneBoard, EachButtonPressedOnceGivesPressAndReleaseEventsThenTheVerdict) {
  run("operator: {presses: [{button: 0, at_ms: 1000, hold_ms: 120}, {button: 1, at_ms: 1200, hold_ms: 120},"
      " {button: 2, at_ms: 1400, hold_ms: 120}, {button: 3, at_ms: 1600, hold_ms: 120}]}", 2.0);
  const auto changes = events(kButton);
  ASSERT_EQ(changes.size(), 8u);
  for (std::uint32_t b = 0; b < 4; ++b) {
    EXPECT_EQ(changes[2 * b].data, (std::array<std::uint32_t, 4>{b, 1, 0, 0}));
    EXPECT_EQ(changes[2 * b + 1].data, (std::array<std::uint32_t, 4>{b, 0, 0, 0}));
  }
  const auto verdict = verdicts(kRowButton);
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_EQ(verdict[0].data[1], kOk);
  EXPECT_EQ(verdict[0].at_ms, changes[6].at_ms) << "the fourth button's press completes the test";
}

TEST_F(OneBoard, TwoPressesWithinOneSamplingPeriodComeInIndexOrder) {
  run("operator: {presses: [{button: 3, at_ms: 300, hold_ms: 200}, {button: 1, at_ms: 305, hold_ms: 200}]}", 1.0);
  const auto changes = events(kButton);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].data[0], 1u);
  EXPECT_EQ(changes[1].data[0], 3u);
  EXPECT_EQ(changes[0].at_ms, changes[1].at_ms);
  EXPECT_TRUE(verdicts(kRowButton).empty()) << "buttons 0 and 2 never moved";
}

TEST_F(OneBoard, PressesShorterThanASamplingPeriodMayBeMissedLongerOnesNever) {
  // Ten 10 ms presses of button 2 at phases spread over the 50 ms period, then one of 120 ms.
  std::string yaml = "operator:\n  presses:\n";
  for (int i = 0; i < 10; ++i) {
    yaml += "    - {button: 2, at_ms: " + std::to_string(300 + i * 207) + ", hold_ms: 10}\n";
  }
  yaml += "    - {button: 2, at_ms: 3000, hold_ms: 120}\n";
  run(yaml, 3.5);
  const auto changes = events(kButton);
  std::size_t short_ones = 0;
  for (const auto& e : changes) short_ones += e.at_ms < 2900 ? 1 : 0;
  EXPECT_LT(short_ones, 20u) << "some short presses fall between two samples";
  EXPECT_EQ(short_ones % 2, 0u) << "a press seen is also seen released";
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[changes.size() - 2].data, (std::array<std::uint32_t, 4>{2, 1, 0, 0}));
  EXPECT_EQ(changes.back().data, (std::array<std::uint32_t, 4>{2, 0, 0, 0}));
  EXPECT_GT(changes[changes.size() - 2].at_ms, 3000.0);
}

TEST_F(OneBoard, AButtonHeldAtPowerOnCountsWhenReleased) {
  run("operator: {presses: [{button: 0, at_ms: 0, hold_ms: 1000}, {button: 1, at_ms: 1100, hold_ms: 100},"
      " {button: 2, at_ms: 1300, hold_ms: 100}, {button: 3, at_ms: 1500, hold_ms: 100}]}", 2.0);
  const auto changes = events(kButton);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].data, (std::array<std::uint32_t, 4>{0, 0, 0, 0})) << "its first change is the release";
  ASSERT_EQ(changes.size(), 7u);
  ASSERT_EQ(verdicts(kRowButton).size(), 1u);
}

// ---------------------------------------------------------------- host cost

// The RS485 and CAN tasks poll their empty trigger queues without end. The board keeps them
// busy without running each poll on the host: fibre switches follow what happens on the board
// (tasks waking, device events), not the polls.
TEST_F(OneBoard, IdlePollingTasksCostNoHostSwitchPerPoll) {
  run("operator: {presses: []}", 1.0);
  const std::uint64_t at_1s = board->cpu().switches();
  board->run_until(11 * sim::kSec);
  const std::uint64_t per_second = (board->cpu().switches() - at_1s) / 10;
  // A poll costs 250 ns of board time: a switch per poll would be millions a second. What is
  // left are the wakes of the other tasks (the LED task twice a second, the button task twenty
  // times, the screen's refresh), after each of which the polling tasks look at their queues
  // once more.
  EXPECT_LT(per_second, 1000u);
  EXPECT_GT(per_second, 20u);
}

// ---------------------------------------------------------------- LEDs

// Lit intervals of one LED after the start-up levels: (from, to) in ms.
std::vector<std::pair<double, double>> lit_intervals(const world::LedTrace& t) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 2; i + 1 < t.changes.size(); ++i) {
    if (t.changes[i].second) out.emplace_back(t.changes[i].first / 1e6, t.changes[i + 1].first / 1e6);
  }
  return out;
}

TEST_F(OneBoard, AllFiveLedsFlash100msOfEvery1000msInStep) {
  run("", 10.0);
  const auto& traces = board->part<sim::GpioPart>().leds().traces();
  const auto first = lit_intervals(traces[0]);
  ASSERT_GE(first.size(), 8u);
  // Each delay of the task ends a tick late: it wakes behind the two tasks that poll their
  // trigger queues at the same priority, as time slicing has it. Hence 101 ms and 1002 ms; a USB
  // task that wakes in the same tick checks its mailbox first (microseconds).
  constexpr double kSlack = 2.0 + 0.01;
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(first[i].second - first[i].first, 100.0, kSlack);
    if (i > 0) EXPECT_NEAR(first[i].first - first[i - 1].first, 1000.0, kSlack);
  }
  for (const auto& t : traces) {
    const auto lit = lit_intervals(t);
    ASSERT_EQ(lit.size(), first.size()) << t.name;
    for (std::size_t i = 0; i < lit.size(); ++i) {
      EXPECT_NEAR(lit[i].first, first[i].first, 0.01) << t.name;
      EXPECT_NEAR(lit[i].second, first[i].second, 0.01) << t.name;
    }
  }
}

struct LedCase {
  const char* name;
  const char* command;
  bool led2_stays_lit;
  std::size_t flashes_missed;  // by LED 2, before it flashes with the others again
};

class LedCommands : public OneBoard, public ::testing::WithParamInterface<LedCase> {};

TEST_P(LedCommands, OnlyAValidCommandChangesAnLed) {
  run(std::string("operator: {queue_led_commands: [") + GetParam().command + "]}", 6.0);
  const auto& traces = board->part<sim::GpioPart>().leds().traces();
  const auto reference = lit_intervals(traces[0]);
  const auto led2 = lit_intervals(traces[2]);
  for (std::size_t i : {1u, 3u, 4u}) {
    EXPECT_EQ(lit_intervals(traces[i]).size(), reference.size()) << traces[i].name;
  }
  if (GetParam().led2_stays_lit) {
    // Lit within a second of the command and never dark again.
    ASSERT_FALSE(traces[2].changes.empty());
    EXPECT_TRUE(traces[2].changes.back().second);
    EXPECT_LT(traces[2].changes.back().first / 1e6, 3000.0 + 1100.0);
  } else {
    ASSERT_EQ(led2.size() + GetParam().flashes_missed, reference.size());
    // In step with the others (after the flashes it missed).
    const std::size_t skip = GetParam().flashes_missed;
    for (std::size_t i = 0; i < led2.size(); ++i) {
      const std::size_t j = i < 2 ? i : i + skip;  // the flash at 3 s is the one missed
      EXPECT_NEAR(led2[i].first, reference[j].first, 0.01) << i;
      EXPECT_NEAR(led2[i].second, reference[j].second, 0.01) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, LedCommands,
                         ::testing::Values(LedCase{"on", "{at_ms: 3000, led: 2, state: on}", true, 0},
                                           LedCase{"led5", "{at_ms: 3000, led: 5, state: on}", false, 0},
                                           LedCase{"state3", "{at_ms: 3000, led: 2, state: 3}", false, 0},
                                           // Off at the turn after 3 s, blink again one turn later.
                                           LedCase{"offThenBlink",
                                                   "{at_ms: 3000, led: 2, state: off}, {at_ms: 3200, led: 2, state: blink}",
                                                   false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the program's settings

// The program's set-up with one setting changed after its own set-up routine, then the task
// under test alone.
struct SettingCase {
  const char* name;
  void (*change)();
  std::uint8_t event_type;
  std::uint32_t success;
};

class Settings : public OneBoard, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, TheModelsFollowTheProgramsSettings) {
  make("");
  static void (*change)() = nullptr;
  change = GetParam().change;
  board->power_on([] {
    HAL_Init();
    SystemClock_Config();
    PeriphCommonClock_Config();
    MX_GPIO_Init();
    MX_USART1_UART_Init();
    MX_FDCAN1_Init();
    MX_USART6_UART_Init();
    change();
    osKernelInitialize();
    guiEventQueueHandle = osMessageQueueNew(10, sizeof(GuiEvent_t), &guiEventQueue_attributes);
    rs485QueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &rs485Queue_attributes);
    canQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &canQueue_attributes);
    uint8_t pingTrigger = 1;
    osMessageQueuePut(rs485QueueHandle, &pingTrigger, 0, 0);
    osMessageQueuePut(canQueueHandle, &pingTrigger, 0, 0);
    osThreadNew(rs485Task, NULL, &rs485Task_attributes);
    osThreadNew(canTask, NULL, &canTask_attributes);
    osKernelStart();
  });
  board->run_until(3 * sim::kSec);
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  const auto results = events(GetParam().event_type);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].data[0], GetParam().success);
}

void unchanged() {}
void baud19200() {
  huart6.Init.BaudRate = 19200;
  HAL_UART_Init(&huart6);
}
void twoStopBits() {
  huart6.Init.StopBits = UART_STOPBITS_2;
  HAL_UART_Init(&huart6);
}
void receiverOff() {
  huart6.Init.Mode = UART_MODE_TX;
  HAL_UART_Init(&huart6);
}
void canPrescaler4() {
  hfdcan1.Init.NominalPrescaler = 4;
  HAL_FDCAN_Init(&hfdcan1);
}
void canSeg1Plus10() {
  hfdcan1.Init.NominalTimeSeg1 = 249;
  HAL_FDCAN_Init(&hfdcan1);
}
void canNoFifo0() {
  hfdcan1.Init.RxFifo0ElmtsNbr = 0;
  HAL_FDCAN_Init(&hfdcan1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Settings,
    ::testing::Values(SettingCase{"rs485Unchanged", unchanged, kRs485, 1},
                      SettingCase{"rs485Baud19200", baud19200, kRs485, 0},
                      // The echo peer still reads a 2-stop-bit frame: the board's own framing
                      // is what the receiver accepts, the ping passes.
                      SettingCase{"rs485TwoStopBits", twoStopBits, kRs485, 1},
                      SettingCase{"rs485ReceiverOff", receiverOff, kRs485, 0},
                      SettingCase{"canUnchanged", unchanged, kCan, 1},
                      SettingCase{"canPrescaler4", canPrescaler4, kCan, 0},
                      SettingCase{"canSeg1Plus10", canSeg1Plus10, kCan, 0},
                      SettingCase{"canNoRxFifo0", canNoFifo0, kCan, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
