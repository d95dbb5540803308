// The port's glue that needs no running kernel: failed checks of the stack.
#include <gtest/gtest.h>

#include <regex>

#include "board_fixture.h"
#include "bt_lwip_budget.h"
#include "lwip/memp.h"
#include "lwip/pbuf.h"

// A pool declared outside the stack, as a driver declares its receive pool.
LWIP_MEMPOOL_DECLARE(TEST_POOL, 3, 100, "test pool")

namespace {

// Each pool declared with LWIP_MEMPOOL_DECLARE is known to the port by its name from the start,
// before anything initialises it (the report reads the pools of a board that stopped early); the
// stack's own pools too.
TEST(LwipPort, DeclaredPoolsAreFoundByNameBeforeTheirFirstUse) {
  const memp_desc* pool = bt_lwip_pool_named("TEST_POOL");
  ASSERT_EQ(pool, &memp_TEST_POOL);
  bt_lwip_budget_t b{};
  bt_lwip_pool_budget(pool, &b);
  EXPECT_STREQ(b.name, "test pool");
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_EQ(b.unit_size, LWIP_MEM_ALIGN_SIZE(100));
  EXPECT_EQ(b.high_water, 0u);
  EXPECT_EQ(bt_lwip_pool_named("PBUF_POOL"), memp_pools[MEMP_PBUF_POOL]);
  EXPECT_EQ(bt_lwip_pool_named("NO_SUCH_POOL"), nullptr);
}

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
