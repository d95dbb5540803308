// The run's report: the contract of `boardtest --report` (JSON) and `--junit`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"

namespace report {

// A message of the GUI event queue, as the probe decodes it (see probe/probe.h): its kind and
// four words, at board time in milliseconds.
struct GuiEvent {
  double at_ms;
  std::uint8_t type;
  std::array<std::uint32_t, 4> data;
  bool dropped;
};

// The program's name of a kind ("Test", "Button", ...).
const char* event_type_name(std::uint8_t type);
// A message of the GUI event queue as the board recorded it; nullopt for one too short to be one.
std::optional<GuiEvent> gui_event(const sim::QueueRecord& put);
// The ones the board kept (all of them unless the run outgrew its record: see Board::queue_puts).
std::vector<GuiEvent> gui_events(const sim::Board& board);

struct Row {
  int index;
  std::string text;    // as drawn: label and result, e.g. "SDRAM.......OK"
  std::string result;  // "OK", "FAILED", "IN PROGRESS", "N/A"
  std::optional<double> at_ms;
};

// The results table from the Test events under the verdict rule (one verdict per row).
std::vector<Row> rows_from_events(const std::vector<GuiEvent>& events);

struct Run {
  std::vector<Row> rows;
  nlohmann::json json;
  bool halted = false;
  // Whether the panel showed the results table, and why not when it did not.
  bool table_drawn = false;
  std::string not_drawn_why;
  // 0: no halt and every row OK or N/A; 1: a row FAILED or IN PROGRESS, or a halt.
  int exit_code() const;
};

Run build(sim::Board& board, double wall_ms);
std::string junit(const Run& run);
// "RS485.......OK" rows as the simulator prints them on stderr at the end.
std::string table_text(const Run& run);

}  // namespace report
