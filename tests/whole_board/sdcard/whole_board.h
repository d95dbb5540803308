// The whole board (the program's own main) in this process, for tests that look at the models
// afterwards (the data cache, the card, the threads). One board per process: ctest runs every
// test case in a process of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "report/report.h"

namespace sd_test {

class WholeBoard {
 public:
  explicit WholeBoard(sim::BoardConfig config);
  void run_until(sim::Time t) { board_->run_until(t); }
  sim::Board& board() { return *board_; }
  const std::string& console() const { return board_->console(); }
  // The Test events of one row.
  std::vector<report::GuiEvent> row_events(int test_type) const;
  const sim::Thread* thread(const std::string& name) const;

 private:
  std::unique_ptr<sim::Board> board_;
};

}  // namespace sd_test
