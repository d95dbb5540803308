// A scenario that states what the board will do: the run's exit status says whether it did, and
// each expectation that did not hold is named by file, line and key with what the run showed.
#include <gtest/gtest.h>

#include <string>

#include "run_board.h"

namespace {

// The board without a card: the SD row fails, the rest pass.
const std::string kNoCard = "sd:\n  card: absent\n";

TEST(Expectations, MetExpectationsMakeTheRunPassEvenWhenTheBoardFails) {
  const bt_test::BoardRun r = bt_test::run_board(kNoCard +
                                                 "expect:\n"
                                                 "  exit: 1\n"
                                                 "  halt: none\n"
                                                 "  rows: {SD: FAILED, others: OK}\n"
                                                 "  console: {has: [SD mount FAILED], lacks: [SD file content]}\n"
                                                 "  screen: {tab: CB Test, has: [SD..........FAILED, Backlight ON/OFF]}\n"
                                                 "  leds: {LED A.0: blinking, LED E.5: blinking}\n",
                                                 {"--until", "12"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.report["expect"], (nlohmann::json{{"met", true}, {"differences", nlohmann::json::array()}}));
  EXPECT_EQ(r.report["rows"][5]["result"], "FAILED") << "the board's own verdicts stay in the report";
}

struct Miss {
  const char* expect;   // one expectation that does not hold for the no-card board
  const char* message;  // what boardtest says about it, after "FILE:LINE: "
};
void PrintTo(const Miss& m, std::ostream* os) { *os << m.expect; }

class MissedExpectation : public ::testing::TestWithParam<Miss> {};

TEST_P(MissedExpectation, FailsTheRunNamingTheKeyAndWhatTheRunShowed) {
  const bt_test::BoardRun r =
      bt_test::run_board(kNoCard + "expect:\n  " + GetParam().expect + "\n", {"--until", "12"});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_TRUE(r.report.contains("expect"));
  EXPECT_EQ(r.report["expect"]["met"], false);
  ASSERT_EQ(r.report["expect"]["differences"].size(), 1u) << r.report["expect"].dump();
  const std::string d = r.report["expect"]["differences"][0];
  EXPECT_NE(d.find(":4: " + std::string(GetParam().message)), std::string::npos) << d;
  EXPECT_NE(r.err.find("not as expected: " + d), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissedExpectation,
    ::testing::Values(
        // The board's own status is 1 (the SD row failed).
        Miss{"exit: 0", "expect.exit: the board's exit status is 1, expected 0"},
        // No halt happened.
        Miss{"halt: any", "expect.halt: the board did not halt"},
        Miss{"halt: {kind: fault}", "expect.halt.kind: no halt, expected a halt by fault"},
        // A named row, and a row covered by `others`.
        Miss{"rows: {SD: OK}", "expect.rows.SD: the row shows \"SD..........FAILED\", expected OK"},
        Miss{"rows: {others: OK}", "expect.rows.others: the row shows \"SD..........FAILED\", expected OK"},
        // Console texts, by substring.
        Miss{"console: {has: [SD file content]}", "expect.console.has[0]: the console never showed \"SD file content\""},
        Miss{"console: {lacks: [SD mount]}", "expect.console.lacks[0]: the console showed \"SD mount\""},
        // The screen: the active tab and the widgets' texts on every tab.
        Miss{"screen: {tab: Ping}", "expect.screen.tab: the screen shows the tab \"CB Test\""},
        Miss{"screen: {has: [SD..........OK]}", "expect.screen.has[0]: no widget shows \"SD..........OK\""},
        Miss{"screen: {lacks: [PING]}", "expect.screen.lacks[0]: a widget shows \"PING\""},
        // The LEDs over the run's last 2 s: the bench leaves every LED blinking.
        Miss{"leds: {LED A.0: dark}", "expect.leds.LED A.0: the LED was blinking, expected dark"}));

}  // namespace
