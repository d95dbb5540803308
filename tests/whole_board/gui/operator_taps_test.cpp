// The operator's taps on the whole board: one finger, so taps that overlap in time land one after
// the other, in order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run_board.h"

namespace {

using bt_test::run_board;

TEST(OperatorTaps, OverlappingTapsLandOneAfterTheOtherInOrder) {
  // The first tap shows the LEDs tab (its title, then the widget 330 ms later); the second comes
  // while the first finger is still on the glass.
  struct Case {
    const char* name;
    double second_at_ms;
  };
  for (const Case& c : {Case{"while the tab title is held", 2050}, Case{"while the first widget is held", 2300},
                        Case{"after the first tap", 3000}}) {
    SCOPED_TRACE(c.name);
    const auto r = run_board("operator:\n  taps:\n"
                             "    - {at_ms: 2000, tab: LEDs, text: \"On\", index: 2, hold_ms: 100}\n"
                             "    - {at_ms: " + std::to_string(c.second_at_ms) +
                             ", tab: LEDs, text: \"Off\", index: 0, hold_ms: 100}\n"
                             "run:\n  until: 5\n");
    ASSERT_TRUE(r.report.is_object()) << r.err;
    const auto& groups = r.report.at("screen").at("led_groups");
    EXPECT_EQ(groups.at("LED I.11"), "On");
    EXPECT_EQ(groups.at("LED A.0"), "Off");
  }
}

TEST(OperatorTaps, ATapThatCannotLandIsReportedAndTheNextOneStillLands) {
  const auto r = run_board("operator:\n  taps:\n"
                           "    - {at_ms: 2000, tab: LEDs, text: \"Onn\"}\n"
                           "    - {at_ms: 2100, tab: LEDs, text: \"On\", index: 2}\n"
                           "run:\n  until: 4\n");
  ASSERT_TRUE(r.report.is_object()) << r.err;
  ASSERT_EQ(r.report.at("missed_taps").size(), 1u);
  EXPECT_EQ(r.report.at("missed_taps").at(0).at("tap"), "LEDs/Onn#0");
  EXPECT_NE(r.err.find("the tap on LEDs/Onn#0 at "), std::string::npos) << r.err;
  EXPECT_EQ(r.report.at("screen").at("led_groups").at("LED I.11"), "On");
}

}  // namespace

namespace {

// Input recorded at the window (boardtest --window --record) replayed without one: the finger on
// the Ping tab's title, then a button key held for 200 ms.
const char* const kRecorded = "operator:\n  recorded:\n"
                              "    - {at_ms: 2000, do: down, x: 895, y: 25}\n"
                              "    - {at_ms: 2050, do: lift}\n"
                              "    - {at_ms: 3000, do: button, button: 1, held: true}\n"
                              "    - {at_ms: 3200, do: button, button: 1, held: false}\n"
                              "run:\n  until: 5\n";

TEST(RecordedInput, ReplaysAtItsBoardTimesAndTwiceToTheSameReport) {
  const auto r = run_board(kRecorded);
  ASSERT_TRUE(r.report.is_object()) << r.err;
  EXPECT_EQ(r.report.at("screen").at("tab"), "Ping");
  // Button 1's press and release, each seen by the button task after it happened.
  std::vector<std::pair<double, std::uint32_t>> button1;
  for (const auto& e : bt_test::events_of_type(r, "Button")) {
    if (e.at("data").at(0) == 1 && e.at("at_ms").get<double>() > 2900) {
      button1.emplace_back(e.at("at_ms").get<double>(), e.at("data").at(1).get<std::uint32_t>());
    }
  }
  ASSERT_EQ(button1.size(), 2u);
  EXPECT_EQ(button1[0].second, 1u);
  EXPECT_GE(button1[0].first, 3000.0);
  EXPECT_EQ(button1[1].second, 0u);
  EXPECT_GE(button1[1].first, 3200.0);
  auto again = run_board(kRecorded).report;
  auto first = r.report;
  first.erase("wall_time_ms");
  again.erase("wall_time_ms");
  EXPECT_EQ(again, first);
}

TEST(RecordedInput, InputOffTheSlicesOrOutOfOrderIsAScenarioError) {
  struct Case {
    const char* entries;
    const char* message;
  };
  const Case cases[] = {
      {"    - {at_ms: 2005, do: lift}\n", "key 'operator.recorded[0].at_ms': must be a multiple of 10"},
      {"    - {at_ms: 2000, do: lift}\n    - {at_ms: 1990, do: lift}\n",
       "key 'operator.recorded[1].at_ms': must not be earlier than the input before it"},
      {"    - {at_ms: 2000, do: down, x: 10}\n", "key 'operator.recorded[0].x': a finger goes down or moves to a point"},
      {"    - {at_ms: 2000, do: button, button: 4, held: true}\n", "key 'operator.recorded[0].button': must be 0 to 3"},
      {"    - {at_ms: 2000, do: wave}\n", "key 'operator.recorded[0].do': unknown value 'wave'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    const auto r = run_board(std::string("operator:\n  recorded:\n") + c.entries);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(RecordedInput, RecordingNeedsTheWindow) {
  const auto r = run_board("", {"--record", "/tmp/never-written.yaml"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("give --window too"), std::string::npos) << r.err;
}

}  // namespace
