// The report's view of the screen (see screen_section.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "report/report.h"

namespace report {

// What the screen shows, read back from the widgets. Texts are as drawn; a widget the GUI has not
// built reads as empty text (and no ticked box, no lit indicator).
struct ScreenView {
  int active_tab = 0;
  std::array<std::string, 11> row_text;
  std::array<bool, 11> row_green{}, row_red{};  // the results table's colour marks
  std::array<std::string, 3> ping;              // RS485, CAN, ETH status lines
  std::array<std::string, 2> usb_vid, usb_pid;  // USB1, USB2
  std::array<int, 5> led_group{};               // ticked box per LED group: 1 Blink, 2 On, 3 Off, 0 none
  std::array<int, 4> indicators{};              // the CB Buttons LEDs: 1 lit
};

// Nothing until the GUI has built its results table.
std::optional<ScreenView> read_screen();

// Once the screen exists, replaces `rows` by the results table as drawn and adds `j["screen"]`.
// Returns whether the screen exists. `screen.drawn` (there even when the GUI built no screen)
// says whether the panel showed the results table: `{table, at_ms, why}` (see TableWatch).
bool add_screen(sim::Board& board, const std::vector<GuiEvent>& events, std::vector<Row>& rows, nlohmann::json& j);

// The widget library's 128 KiB pool: size and high-water mark.
void add_widget_memory(nlohmann::json& memory);

}  // namespace report
