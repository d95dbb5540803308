// The report's pins: at the end of the run, or at the board time --pins-at names.
#include <gtest/gtest.h>

#include <string>

#include "run_board.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

const nlohmann::json& pin(const BoardRun& r, const std::string& name) {
  for (const auto& p : r.report.at("pins").at("pins")) {
    if (p.at("pin") == name) return p;
  }
  static const nlohmann::json none;
  ADD_FAILURE() << name << " is not in the report";
  return none;
}

TEST(PinsReport, TheEndShowsTheGpioTestsPinsAndAnEarlierTimeTheUart2Pins) {
  const BoardRun end = run_board("", {"--until", "1"});
  const BoardRun early = run_board("", {"--until", "1", "--pins-at", "0.01"});
  ASSERT_FALSE(end.report.is_null()) << end.err;
  ASSERT_FALSE(early.report.is_null()) << early.err;
  EXPECT_EQ(end.report.at("pins").at("at_ms"), 1000.0);
  EXPECT_EQ(early.report.at("pins").at("at_ms"), 10.0);
  // PD5 belongs to USART2 until the loopback test makes it a driving pin, left low.
  EXPECT_EQ(pin(early, "PD5"),
            (nlohmann::json{{"pin", "PD5"}, {"mode", "alternate"}, {"output_type", "push-pull"}, {"pull", "none"},
                            {"speed", "low"}, {"alternate", 7}, {"exti", nullptr}, {"level", 0}}));
  EXPECT_EQ(pin(end, "PD5"),
            (nlohmann::json{{"pin", "PD5"}, {"mode", "output"}, {"output_type", "push-pull"}, {"pull", "down"},
                            {"speed", "low"}, {"alternate", nullptr}, {"exti", nullptr}, {"level", 0}}));
  // The touch interrupt input and the PHY reset driven high.
  EXPECT_EQ(pin(end, "PB10").at("exti"), "falling");
  EXPECT_EQ(pin(end, "PH15").at("level"), 1);
  EXPECT_EQ(pin(end, "PH7").at("output_type"), "open-drain");
  EXPECT_EQ(end.report.at("pins").at("pins").size(), 154u);
}

// Pins past the run's end would be the end's, under another time: refused before the board starts.
TEST(PinsReport, ATimePastTheRunIsRefusedAndTheEndIsTaken) {
  const BoardRun past = run_board("", {"--until", "0.5", "--pins-at", "3"});
  EXPECT_EQ(past.exit_code, 2);
  EXPECT_NE(past.err.find("--pins-at: 3 s is after the run's end (0.5 s)"), std::string::npos) << past.err;
  const BoardRun end = run_board("", {"--until", "0.5", "--pins-at", "0.5"});
  ASSERT_FALSE(end.report.is_null()) << end.err;
  EXPECT_EQ(end.report.at("pins").at("at_ms"), 500.0);
}

}  // namespace
