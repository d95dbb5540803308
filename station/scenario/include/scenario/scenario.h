// Scenario files: the world around the board and what happens in it, in YAML. Everything has a
// default; an empty file is the bench. A bad file is refused with its file, line and key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "scenario/expect.h"
#include "scenario/reader.h"

namespace scenario {

struct Scenario {
  double until_s = 20.0;
  sim::BoardConfig board;
  // What the scenario says the board will do, when it says so.
  std::optional<Expect> expect;
  // Every file the scenario names for reading (no output may be one of them).
  std::vector<std::string> inputs;
  // The files it names relative to its own folder: the key that names each and the path.
  std::vector<std::pair<std::string, std::string>> relative_files;
};

// The largest scenario file: its tree of values takes about a hundred times its size in memory.
inline constexpr std::size_t kMaxFileBytes = 256 * 1024;

// Reads a scenario file (a regular file of at most kMaxFileBytes); throws Error with "FILE:LINE: key 'K': what is wrong".
Scenario load_file(const std::string& path);
// The same from text (`name` is used in messages).
Scenario load_text(const std::string& text, const std::string& name);

}  // namespace scenario
