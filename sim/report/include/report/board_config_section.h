// The report's view of the board's configuration as the chip ran it: the clock tree and the
// memory map with its protection (see board_config_section.cpp).
#pragma once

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

}  // namespace report
