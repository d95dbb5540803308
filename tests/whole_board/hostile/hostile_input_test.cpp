// The command given values it would otherwise misread, inputs that crashed it and outputs it cannot
// write: each is refused before the board starts (exit 2, named on stderr), never a signal.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_board.h"
#include "temp_dir.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

struct Refusal {
  const char* scenario;
  std::vector<std::string> args;
  const char* message;  // found on stderr
};

void expect_refused(const Refusal& c) {
  SCOPED_TRACE(std::string(c.scenario) + (c.args.empty() ? "" : " " + c.args.back()));
  const BoardRun r = run_board(c.scenario, c.args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.console, "");
  EXPECT_TRUE(r.report.is_null());
}

TEST(HostileInput, NumbersThatAreNotFiniteOrOutOfRangeAreRefusedByName) {
  const Refusal cases[] = {
      // .nan compares false with both bounds: the run would never end.
      {"run: {until: .nan}\n", {}, ":1: key 'run.until': '.nan' is not a finite number"},
      // A button held for ever.
      {"operator:\n  presses:\n    - {button: 0, at_ms: 10, hold_ms: .NaN}\n", {},
       ":3: key 'operator.presses[0].hold_ms': '.NaN' is not a finite number"},
      // A bit rate that fails CAN rather than the scenario.
      {"can: {bitrate: .nan}\n", {}, ":1: key 'can.bitrate': '.nan' is not a finite number"},
      // Infinities of either sign, also where the range check stands apart from the reader.
      {"run: {until: .inf}\n", {}, ":1: key 'run.until': '.inf' is not a finite number"},
      {"fixture:\n  faults:\n    - {pair: 3, fault: analog, volts: -.inf}\n", {},
       ":3: key 'fixture.faults[0].volts': '-.inf' is not a finite number"},
      // The command line: the same checks, the option named.
      {"", {"--until", "nan"}, "--until: 'nan' must be a number more than 0 and at most 86400 seconds"},
      {"", {"--until", "inf"}, "--until: 'inf' must be"},
      // Overflowed board time and ran 0 ms.
      {"", {"--until", "1e308"}, "--until: '1e308' must be"},
      // Capped like run.until.
      {"", {"--until", "1e6"}, "--until: '1e6' must be"},
      {"", {"--until", "0"}, "--until: '0' must be"},
      {"", {"--until", "-2"}, "--until: '-2' must be"},
      {"", {"--until", "3s"}, "--until: cannot read '3s' as a number of seconds"},
  };
  for (const Refusal& c : cases) expect_refused(c);
}

TEST(HostileInput, UntilTakesFractionsUpToTheCap) {
  const BoardRun r = run_board("", {"--until", "0.25", "--quiet"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("board_time_ms"), 250);
}

TEST(HostileInput, ShapesThatCrashedTheReaderAreRefusedByName) {
  const Refusal cases[] = {
      // A set-up routine given as a list, not a name.
      {"setup:\n  fail: [[MX_GPIO_Init]]\n", {}, ":2: key 'setup.fail': expected a set-up routine's name"},
      // Complex keys, at the top and inside a section.
      {"? [a, b]\n: 1\n", {}, ":1: key '?': a key must be a name"},
      {"run:\n  ? {until: 3}\n  : 2\n", {}, ":2: key 'run.?': a key must be a name"},
      // A card image path whose status cannot be read: a name over the length limit.
      {"", {"--sd-image", std::string(5000, 'a') + ".img"}, "cannot read the SD card image"},
  };
  for (const Refusal& c : cases) expect_refused(c);
}

class HostileCard : public bt_test::TempDirTest {};

TEST_F(HostileCard, ASixtyFourGibibyteSparseImageIsACardThatWorks) {
  // An ordinary 64 GB card dump: more than a private mapping of the whole file may take.
  const std::string image = path("card.img");
  std::ofstream(image).close();
  ASSERT_EQ(::truncate(image.c_str(), 64ll << 30), 0);
  const BoardRun r = run_board("", {"--sd-image", image, "--until", "6", "--quiet"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  ASSERT_FALSE(r.report.is_null()) << r.err;
  // The card answers and is read: blank, it holds no file system.
  EXPECT_EQ(bt_test::row(r, 5).at("result"), "FAILED");
  EXPECT_NE(r.console.find("SD mount FAILED"), std::string::npos);
}

TEST_F(HostileCard, AnAddressSpaceTooSmallForTheMemoryWindowsIsAUsageError) {
  const std::string out = path("out"), err = path("err");
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{60000 * 1024, 60000 * 1024};  // ulimit -v 60000
    setrlimit(RLIMIT_AS, &limit);
    _exit(bt_test::exec_boardtest({"--until", "1", "--quiet"}, out, err));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("boardtest: cannot build the board: cannot map the board memory window"), std::string::npos) << text;
}

}  // namespace
