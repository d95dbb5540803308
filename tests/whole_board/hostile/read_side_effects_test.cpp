#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// Reading a scenario writes nothing: its outputs are made only by a run that starts.
TEST_F(Relations, ReadingAScenarioMakesNoFile) {
  struct Row {
    std::string yaml;
    std::vector<std::string> args;
    int exit_code;
    const char* absent;  // never made
    const char* made;    // made by the run (or nullptr)
  };
  const Row rows[] = {
      // refused in the audio section itself, after the sink was named
      {"audio: {sink: a.wav, sine_hz: -1}\n", {}, 2, "a.wav", nullptr},
      // refused by a section read after it
      {"audio: {sink: b.wav}\nrun: {until: -1}\n", {}, 2, "b.wav", nullptr},
      // refused by the command line after the scenario was read
      {"audio: {sink: c.wav}\n", {"--report", path("folder-that-is-not/r.json")}, 2, "c.wav", nullptr},
      // --audio-out overrides the scenario's sink, which is never made
      {"audio: {sink: d.wav}\n", {"--audio-out", path("e.wav")}, 0, "d.wav", "e.wav"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.yaml);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--until", "0.1", "--quiet"});
    const BoardRun r = run(row.yaml, args);
    if (row.exit_code == 2) {
      EXPECT_EQ(r.exit_code, 2) << r.err;
    } else {
      EXPECT_LT(r.exit_code, 2) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path(row.absent)));
    if (row.made != nullptr) EXPECT_TRUE(std::filesystem::exists(path(row.made)));
  }
}

}  // namespace
