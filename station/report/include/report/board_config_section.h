// The report's view of the board's configuration as the chip ran it: the clock tree, the memory
// map with its protection, and the pins (see board_config_section.cpp).
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "board/board.h"

namespace report {

// Bus clocks, PLL outputs, each peripheral's kernel clock (0 when its source is off) and the
// display's frame rate that follows from the pixel clock.
nlohmann::json clocks_section(sim::Board& board);
// Each memory of the board with its owner and what it holds, and the protection region that
// decides there as the program configured the unit (null: the default map).
nlohmann::json memory_map(sim::Board& board);
// The protection unit's enabled regions as the program configured them.
nlohmann::json mpu_section(sim::Board& board);

// Every configured pin of ports A to K (a pin left in its reset state, analog, is not listed) with
// its mode, output type, pull, speed, alternate function, interrupt edge and level, at board time
// `at` (the run's end when taken there).
nlohmann::json pins_section(sim::Board& board);

// The interrupt controller as the run left it: the priority grouping the program set and each
// enabled line (exceptions included) in number order with its device-header name, pre-emption
// priority and sub-priority, how often its handler ran and its longest run in board time
// (`longest_us`, from entry to return, more urgent handlers in between included).
nlohmann::json interrupts_section(sim::Board& board);

// The pins taken at another board time than the run's end: an event at `at` records them.
class PinsAt {
 public:
  PinsAt(sim::Board& board, sim::Time at);
  PinsAt(const PinsAt&) = delete;
  PinsAt& operator=(const PinsAt&) = delete;
  // Null until the run has reached the time.
  const std::optional<nlohmann::json>& taken() const { return taken_; }

 private:
  std::optional<nlohmann::json> taken_;
};

}  // namespace report
