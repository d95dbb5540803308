// Scenario files: the world around the board and what happens in it, in YAML. Everything has a
// default; an empty file is the bench. A bad file is refused with its file, line and key.
#pragma once

#include <optional>
#include <string>

#include "board/board.h"
#include "scenario/expect.h"
#include "scenario/reader.h"

namespace scenario {

struct Scenario {
  double until_s = 20.0;
  sim::BoardConfig board;
  // What the scenario says the board will do, when it says so.
  std::optional<Expect> expect;
};

// Reads a scenario file; throws Error with "FILE:LINE: key 'K': what is wrong".
Scenario load_file(const std::string& path);
// The same from text (`name` is used in messages).
Scenario load_text(const std::string& text, const std::string& name);

}  // namespace scenario
