// The port's glue that needs no running kernel: failed checks of the stack.
#include <gtest/gtest.h>

#include <regex>

#include "board_fixture.h"
#include "lwip/pbuf.h"

namespace {

TEST(LwipPort, FailedCheckPrintsTheBoardLineAndCarriesOn) {
  lwiptest::console().clear();
  // Freeing nothing is a failed check inside the stack; it must return, not stop.
  EXPECT_EQ(pbuf_free(nullptr), 0);
  const std::string& out = lwiptest::console();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, std::regex(R"(Assertion "p != NULL" failed at line (\d+) in (.*)\n)")))
      << out;
  EXPECT_GT(std::stoi(m[1]), 0);
  // The stack's own file name, not where this build tree keeps it.
  EXPECT_EQ(m[2], "src/core/pbuf.c");
}

}  // namespace
