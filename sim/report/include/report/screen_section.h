// The report's view of the screen (see screen_section.cpp).
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "report/report.h"

namespace report {

// Once the screen exists, replaces `rows` by the results table as drawn and adds `j["screen"]`.
// Returns whether the screen exists.
bool add_screen(sim::Board& board, const std::vector<GuiEvent>& events, std::vector<Row>& rows, nlohmann::json& j);

// The widget library's 128 KiB pool: size and high-water mark.
void add_widget_memory(nlohmann::json& memory);

}  // namespace report
