// What a scenario says the board will do: the `expect:` section. boardtest checks it after the run
// and names each expectation that did not hold by its file, line and key, so that the scenario
// files are a regression suite of the board test program:
//
//   expect:
//     exit: 1                           # the board's own exit status (0 pass, 1 fail or halt)
//     halt: none                        # or {kind: Error_Handler, where: MX_SDMMC1_SD_Init}
//     rows: {SD: FAILED, others: OK}    # row label (without dots): OK, FAILED, IN PROGRESS, N/A;
//                                       # `others` is every row not named (OK there takes N/A too)
//     console: {has: ["SD mount FAILED"], lacks: ["SD file content"]}
//     screen: {tab: "CB Test", has: ["PING: OK"], lacks: [...], drawn: true}
//                                       # drawn: the panel showed the results table
//     leds: {LED E.5: blinking, LED A.0: lit}   # over the run's last 2 s: blinking, lit or dark
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "probe/probe.h"
#include "scenario/reader.h"

namespace scenario {

// Where an expectation was written: "FILE:LINE: expect.KEY".
struct Place {
  std::string file;
  int line = 0;
  std::string key;
  std::string text() const { return file + ":" + std::to_string(line) + ": " + key; }
};

template <typename T>
struct Expected {
  T value;
  Place at;
};

struct Expect {
  std::optional<Expected<int>> exit;
  // Halt: false for `none`; kind and where are checked when given.
  std::optional<Expected<bool>> halt;
  std::optional<Expected<std::string>> halt_kind;
  std::optional<Expected<std::string>> halt_where;
  std::vector<Expected<std::pair<std::string, std::string>>> rows;  // label, result
  std::optional<Expected<std::string>> other_rows;
  std::vector<Expected<std::string>> console_has, console_lacks;
  std::optional<Expected<std::string>> tab;
  std::vector<Expected<std::string>> screen_has, screen_lacks;
  std::optional<Expected<bool>> screen_drawn;
  std::vector<Expected<std::pair<std::string, std::string>>> leds;  // LED name, blinking | lit | dark
};

// The labels of the results table, in row order, as the expectations name them: the program's
// own row labels without the dots that pad them.
inline const std::vector<std::string>& row_labels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> v;
    for (int row = 0; row < probe::row_count(); ++row) {
      std::string label = probe::row_label(row);
      label.erase(label.find_last_not_of('.') + 1);
      v.push_back(std::move(label));
    }
    return v;
  }();
  return labels;
}

// Reads the `expect` section; throws Error with file, line and key.
Expect read_expect(Reader& r);

}  // namespace scenario
