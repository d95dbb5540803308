// The command given values it would otherwise misread, inputs that crashed it and outputs it cannot
// write: each is refused before the board starts (exit 2, named on stderr), never a signal.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "run_board.h"
#include "temp_dir.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

struct Refusal {
  std::string scenario;
  std::vector<std::string> args;
  std::string message;  // found on stderr
};

void expect_refused(const Refusal& c) {
  SCOPED_TRACE(c.scenario + (c.args.empty() ? "" : " " + c.args.back()));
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

TEST_F(HostileCard, AnAddressSpaceTooSmallForTheBoardIsAUsageErrorWhereverItRunsOut) {
  // Where the memory runs out depends on the build (libraries, windows, thread stacks): each limit
  // gives a run or a clear usage error, never an abort.
  for (const rlim_t kib : {30000, 45000, 60000, 75000}) {
    SCOPED_TRACE(kib);
    const std::string out = path("out"), err = path("err");
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{kib * 1024, kib * 1024};  // ulimit -v
      setrlimit(RLIMIT_AS, &limit);
      _exit(bt_test::exec_boardtest({"--until", "1", "--quiet"}, out, err));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(code == 1 || code == 2) << code << ": " << text;  // one board second: rows still running
    if (code == 2) {
      EXPECT_EQ(text.rfind("boardtest: ", 0), 0u) << text;
      EXPECT_NE(text.find("memory"), std::string::npos) << text;
    }
  }
}

TEST(HostileInput, APingTargetTheBoardWouldReadOtherwiseIsRefused) {
  const Refusal cases[] = {
      // The board would ping 8.1.1.1: with --net tap, real traffic to an address nobody wrote.
      {"", {"--ping-target", "010.1.1.1"}, "--ping-target must be an IPv4 address A.B.C.D"},
      {"", {"--ping-target", "4294967297.0.0.1"}, "--ping-target must be an IPv4 address A.B.C.D"},
      {"lan: {ping_target: ' 1.2.3.4'}\n", {}, ":1: key 'lan.ping_target': expected an IPv4 address"},
  };
  for (const Refusal& c : cases) expect_refused(c);
}

// Ten lists, each ten aliases of the one before: a few lines that stand for 10^10 values.
std::string alias_bomb() {
  std::string text = "l0: &l0 [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n";
  for (int i = 1; i < 10; ++i) {
    const std::string prev = "*l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) text += (j ? ", " : "") + prev;
    text += "]\n";
  }
  return text;
}

TEST(HostileInput, InputTheReaderWouldIgnoreIsRefusedWithFileLineAndKey) {
  const Refusal cases[] = {
      // The first of two equal keys used to win unseen.
      {"run:\n  until: 3\n  until: 5\n", {}, ":3: key 'run.until': given twice"},
      // Whole sections, and keys inside list items.
      {"can: {}\nrun: {until: 2}\ncan: {peer: silent}\n", {}, ":3: key 'can': given twice"},
      {"operator:\n  taps:\n    - {at_ms: 1, x: 1, x: 2, y: 3}\n", {}, ":3: key 'operator.taps[0].x': given twice"},
      // A second document was never read.
      {"run: {until: 2}\n---\ncan: {peer: silent}\n", {}, ":2: a second YAML document"},
      // A ',' outside any collection: the YAML library's LoadAll made empty documents of it without end.
      {"  run: {until: 2}\n,\n", {}, ":2: a second YAML document"},
      // Aliases that stand for more values than memory holds.
      {alias_bomb(), {}, "more than 1000000 values (aliases repeat them)"},
  };
  for (const Refusal& c : cases) expect_refused(c);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HostileOutput, EveryFailedWriteIsNamedWithExitTwoAndTheOtherOutputsAreStillWritten) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--junit", "/dev/full"}, "boardtest: --junit: cannot write /dev/full"},
      {{"--console", "/dev/full"}, "boardtest: --console: cannot write /dev/full"},
      {{"--audio-out", "/dev/full"}, "boardtest: cannot write the WAV file /dev/full"},
      {{"--screenshot", "/dev/full"}, "boardtest: --screenshot: cannot write /dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--until", "2", "--quiet"});
    const BoardRun r = run_board("", args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(r.report.is_null());
  }
}

class HostileOutputFiles : public bt_test::TempDirTest {};

TEST_F(HostileOutputFiles, AnOutputThatCannotBeWrittenOrIsAnInputIsRefusedBeforeTheBoardStarts) {
  const std::string card = path("card.img");
  std::ofstream(card) << std::string(1 << 20, '\0');
  // Another name for the card image: the same file by device and inode.
  ASSERT_EQ(::link(card.c_str(), path("alias.img").c_str()), 0);
  // A picture the camera looks at, read with the scenario.
  const std::string picture = path("scene.png");
  const unsigned char grey[4 * 3] = {};
  ASSERT_TRUE(bt_test::write_png(picture, 2, 2, PNG_FORMAT_RGB, grey));
  const std::string picture_bytes = read_file(picture);
  const Refusal cases[] = {
      {"", {"--screenshot", path("no/such/dir/s.png")}, "--screenshot: cannot write"},
      {"", {"--junit", dir.string()}, "--junit: cannot write " + dir.string() + ": it is a directory"},
      {"", {"--sd-image", card, "--console", path("alias.img")}, "--console: cannot write " + path("alias.img") + ": it is an input of this run"},
      {"", {"--sd-image", card, "--audio-out", card}, "--audio-out: cannot write " + card + ": it is an input"},
      {"camera: {images: [" + picture + "]}\n", {"--screenshot", picture}, "--screenshot: cannot write " + picture + ": it is an input"},
  };
  for (const Refusal& c : cases) expect_refused(c);
  EXPECT_EQ(read_file(card), std::string(1 << 20, '\0'));
  EXPECT_EQ(read_file(picture), picture_bytes);
}

class HostileScenarioFile : public bt_test::TempDirTest {
 protected:
  BoardRun run_file(const std::string& file) {
    BoardRun r;
    r.exit_code = bt_test::exec_boardtest({"--scenario", file, "--until", "0.05", "--quiet"}, path("out"), path("err"));
    r.err = read_file(path("err"));
    return r;
  }
};

TEST_F(HostileScenarioFile, OnlyARegularFileWithinTheSizeLimitIsRead) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const std::string limit = path("limit.yaml"), over = path("over.yaml");
  // Comment lines up to the limit exactly, then one byte more.
  std::string text = "run: {until: 1}\n";
  while (text.size() < 256 * 1024) text += std::string(std::min<std::size_t>(63, 256 * 1024 - text.size() - 1), '#') + "\n";
  ASSERT_EQ(text.size(), 256u * 1024u);
  std::ofstream(limit) << text;
  std::ofstream(over) << text << "\n";
  struct Case {
    std::string file;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {path("fifo"), 2, "not a regular file"},  // blocked for ever on open
      {"/dev/zero", 2, "not a regular file"},   // grew without bound
      {over, 2, "over.yaml: larger than 256 KiB"},
      {limit, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const BoardRun r = run_file(c.file);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(HostileOutputFiles, AClosedStdoutEndsTheConsoleAndTheReportIsStillWritten) {
  // boardtest --report r.json | head -c 20
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const std::string report = path("r.json");
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(p[0]);
    _exit(bt_test::exec_boardtest({"--report", report, "--until", "3", "--quiet"}, "/proc/self/fd/" + std::to_string(p[1]),
                                  path("err")));
  }
  ::close(p[1]);
  char head[20];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(p[0], head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, sizeof head);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LT(WEXITSTATUS(status), 2) << read_file(path("err"));
  const std::string json = read_file(report);
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(nlohmann::json::parse(json).at("board_time_ms"), 3000);
}

}  // namespace
