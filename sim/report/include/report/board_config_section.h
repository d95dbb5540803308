// The report's view of the board's configuration as the chip ran it (see board_config_section.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include "board/board.h"

namespace report {

// Bus clocks, PLL outputs, each peripheral's kernel clock (0 when its source is off) and the
// display's frame rate that follows from the pixel clock.
nlohmann::json clocks_section(sim::Board& board);

}  // namespace report
