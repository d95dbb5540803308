// Tests of the board program on a board of their own. The board program's variables belong to the
// process, as they belong to the chip: each test runs one board, and ctest runs every test case in
// its own process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"

namespace bt_test {

class OneBoardTest : public ::testing::Test {
 protected:
  static inline int boards = 0;
  std::unique_ptr<sim::Board> board;

  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
    board = std::make_unique<sim::Board>(sim::BoardConfig{});
  }
};

}  // namespace bt_test
