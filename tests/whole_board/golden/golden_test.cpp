// Runs each file of scenarios/ as a user would and compares what it produced with the kept copy.
// With BT_GOLDEN_REFRESH=1 in the environment it writes the kept copies instead (see
// tools/refresh-golden.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_board.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool refreshing() {
  const char* v = std::getenv("BT_GOLDEN_REFRESH");
  return v != nullptr && std::string(v) == "1";
}

std::vector<std::string> scenario_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(BT_SCENARIOS_DIR)) {
    if (e.path().extension() == ".yaml") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Outputs {
  int exit_code = -1;
  std::string console, report, junit, screenshot;
};

// The run's outputs as they are kept: the report without its wall time, pretty-printed so that a
// difference reads as a line in a diff.
Outputs run_scenario(const std::string& name) {
  char tmpl[] = "/tmp/bt-golden-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path scenario = fs::path(BT_SCENARIOS_DIR) / (name + ".yaml");
  const std::vector<std::string> args = {"--scenario", scenario.string(),
                                         "--report", (dir / "report.json").string(),
                                         "--junit", (dir / "junit.xml").string(),
                                         "--screenshot", (dir / "screen.png").string(),
                                         "--quiet"};
  Outputs o;
  o.exit_code = bt_test::exec_boardtest(args, dir / "stdout", dir / "stderr");
  o.console = read_all(dir / "stdout");
  o.junit = read_all(dir / "junit.xml");
  o.screenshot = read_all(dir / "screen.png");
  const std::string json = read_all(dir / "report.json");
  if (!json.empty()) {
    nlohmann::json r = nlohmann::json::parse(json);
    r.erase("wall_time_ms");
    o.report = r.dump(1) + "\n";
  }
  if (o.exit_code != 0 && o.exit_code != 1) {
    ADD_FAILURE() << name << ": exit status " << o.exit_code << "\n" << read_all(dir / "stderr");
  }
  fs::remove_all(dir);
  return o;
}

// Where two texts first differ, with a little context, so a failure says what moved.
std::string first_difference(const std::string& want, const std::string& got) {
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  const std::size_t line = static_cast<std::size_t>(std::count(want.begin(), want.begin() + i, '\n')) + 1;
  const std::size_t from = i >= 40 ? i - 40 : 0;
  std::ostringstream s;
  s << "first difference at byte " << i << " (line " << line << ")\n  kept: ..."
    << want.substr(from, 100) << "\n  now:  ..." << got.substr(from, 100);
  return s.str();
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ExpectationsHoldAndOutputsMatchTheKeptCopy) {
  const std::string name = GetParam();
  const Outputs o = run_scenario(name);
  const fs::path kept = fs::path(BT_GOLDEN_DIR) / name;
  const std::vector<std::pair<const char*, const std::string*>> files = {
      {"console.txt", &o.console}, {"report.json", &o.report}, {"junit.xml", &o.junit}, {"screen.png", &o.screenshot}};
  if (refreshing()) {
    fs::create_directories(kept);
    for (const auto& [file, bytes] : files) write_all(kept / file, *bytes);
    write_all(kept / "exit_status", std::to_string(o.exit_code) + "\n");
    return;
  }
  // Every example states what the board does with it, and the board does it.
  const nlohmann::json report = nlohmann::json::parse(o.report.empty() ? "{}" : o.report);
  ASSERT_TRUE(report.contains("expect")) << name << ".yaml has no expect: section (tools/draft-expect.py drafts one)";
  EXPECT_TRUE(report["expect"]["met"] == true) << name << ": " << report["expect"]["differences"].dump(1);
  ASSERT_TRUE(fs::exists(kept)) << "no kept outputs for " << name << ": run tools/refresh-golden.sh";
  EXPECT_EQ(read_all(kept / "exit_status"), std::to_string(o.exit_code) + "\n") << name;
  for (const auto& [file, bytes] : files) {
    const std::string want = read_all(kept / file);
    if (std::string(file) == "screen.png") {
      EXPECT_TRUE(want == *bytes) << name << ": the screenshot differs";
    } else {
      EXPECT_TRUE(want == *bytes) << name << "/" << file << ": " << first_difference(want, *bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, ::testing::ValuesIn(scenario_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
