// Whole-board tests run the boardtest command as a user would: one board per process, a scenario
// file, stdout as the console, the JSON report.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bt_test {

struct BoardRun {
  int exit_code = -1;
  std::string console;  // stdout: the board's console bytes
  std::string err;      // stderr
  nlohmann::json report;
};

// Runs boardtest with `args`, its stdout and stderr into those files; the exit status (128 + signal
// when it was killed).
int exec_boardtest(std::vector<std::string> args, const std::string& stdout_path, const std::string& stderr_path);

// Runs `boardtest --scenario <yaml> --report ... <extra args>`; an empty yaml runs the bench.
BoardRun run_board(const std::string& scenario_yaml, const std::vector<std::string>& extra_args = {});

// Helpers over a report.
const nlohmann::json& row(const BoardRun& r, int index);
std::vector<nlohmann::json> events_of_type(const BoardRun& r, const std::string& type);

}  // namespace bt_test
