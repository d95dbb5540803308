// A scenario the board must refuse before it starts: exit 2, the message (with its file:line:key)
// on stderr, and neither console nor report.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "run_board.h"

namespace bt_test {

inline void expect_refused(const std::string& scenario_yaml, const std::string& message) {
  SCOPED_TRACE(scenario_yaml);
  const BoardRun r = run_board(scenario_yaml);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(r.report.is_null());
}

}  // namespace bt_test
