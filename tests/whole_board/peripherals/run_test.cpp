// The bench through the boardtest command: what a user sees of the LED, button, RS485 and CAN
// tests, and that two runs give the same bytes.
#include <gtest/gtest.h>

#include "run_board.h"

namespace {

TEST(Bench, PingsPassWithinTheFirstSecondAndTheButtonsAfterThePresses) {
  const auto r = bt_test::run_board("", {"--until", "3"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  for (const char* type : {"Rs485", "Can"}) {
    const auto results = bt_test::events_of_type(r, type);
    ASSERT_EQ(results.size(), 1u) << type;
    EXPECT_EQ(results[0].at("data")[0], 1) << type;
    EXPECT_LT(results[0].at("at_ms").get<double>(), 1000.0) << type;
  }
  EXPECT_EQ(bt_test::row(r, 6).at("result"), "OK");
  EXPECT_EQ(bt_test::row(r, 7).at("result"), "OK");
  EXPECT_LT(bt_test::row(r, 6).at("at_ms").get<double>(), 1000.0);
  EXPECT_LT(bt_test::row(r, 7).at("at_ms").get<double>(), 1000.0);
  // The Button verdict after the last of the four presses. Whether the queue had room for it
  // depends on the GUI task reading the queue; the task put it either way.
  bool verdict = false;
  double last_press = 0;
  for (const auto& e : bt_test::events_of_type(r, "Button")) last_press = e.at("at_ms").get<double>();
  for (const auto& e : bt_test::events_of_type(r, "Test")) {
    if (e.at("data")[0] == 0) {
      verdict = true;
      EXPECT_EQ(e.at("data")[1], 0);
      EXPECT_GT(e.at("at_ms").get<double>(), 800.0);
      EXPECT_LE(e.at("at_ms").get<double>(), last_press);
    }
  }
  EXPECT_TRUE(verdict);
  // Every event's unused words are zero, so reports compare byte for byte.
  for (const auto& e : r.report.at("events")) {
    if (e.at("type") == "Rs485" || e.at("type") == "Can") {
      EXPECT_EQ(e.at("data")[1], 0);
      EXPECT_EQ(e.at("data")[2], 0);
    }
  }
}

TEST(Bench, TwoRunsGiveTheSameReport) {
  auto a = bt_test::run_board("", {"--until", "5"});
  auto b = bt_test::run_board("", {"--until", "5"});
  a.report.erase("wall_time_ms");
  b.report.erase("wall_time_ms");
  EXPECT_EQ(a.report, b.report);
  EXPECT_EQ(a.console, b.console);
}

TEST(Scenario, BadPeerKeysAreRefusedWithTheirLine) {
  const auto r = bt_test::run_board("rs485:\n  peer: loud\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(":2: key 'rs485.peer'"), std::string::npos) << r.err;
  const auto c = bt_test::run_board("can:\n  peer: echo\n  bitrate: 2000000\n");
  EXPECT_EQ(c.exit_code, 2);
  EXPECT_NE(c.err.find(":3: key 'can.bitrate'"), std::string::npos) << c.err;
  const auto o = bt_test::run_board("operator:\n  presses:\n    - {button: 4, at_ms: 10}\n");
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("operator.presses[0].button"), std::string::npos) << o.err;
}

}  // namespace
