// Tools that no one here wrote, used as oracles (sigrok-cli, tshark, can-utils): ./tools/setup.sh
// installs them, so a missing one fails the test that needs it rather than skipping it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace bt_test {

inline ::testing::AssertionResult have_tool(const std::string& name) {
  if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " is not installed (./tools/setup.sh installs it)";
}

}  // namespace bt_test
