// The operator's taps on the whole board: one finger, so taps that overlap in time land one after
// the other, in order.
#include <gtest/gtest.h>

#include <string>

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
