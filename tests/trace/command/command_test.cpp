// `boardtest --trace DIR` as a user runs it: the files appear without changing a byte of what the
// board does, and a trace that cannot be written is an error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_board.h"
#include "temp_dir.h"

namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a trace log without its heading.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(read(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

class TraceCommand : public bt_test::TempDirTest {};

TEST_F(TraceCommand, WritesEveryFileAndLeavesTheRunAsItWas) {
  const auto plain = bt_test::run_board("", {"--until", "3"});
  const auto traced = bt_test::run_board("", {"--until", "3", "--trace", path("a/b")});
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  for (const char* f : {"pins.vcd", "eth.pcap", "can.log", "rs485.log"}) {
    EXPECT_GT(std::filesystem::file_size(path("a/b/") + f), 0u) << f;
  }
  EXPECT_EQ(traced.console, plain.console);
  auto a = plain.report, b = traced.report;
  a.erase("wall_time_ms");
  b.erase("wall_time_ms");
  EXPECT_EQ(a, b);
  // Who put which byte on the RS485 bus: the board's frame, then the peer's echo.
  const auto rs485 = lines(path("a/b/rs485.log"));
  ASSERT_EQ(rs485.size(), 20u);
  EXPECT_NE(rs485[0].find(" board 31 1"), std::string::npos) << rs485[0];
  EXPECT_NE(rs485[10].find(" peer  31 1"), std::string::npos) << rs485[10];
}

TEST_F(TraceCommand, AWriteThatFailsOrADirectoryThatCannotBeMadeExitsWithTwo) {
  // pins.vcd on a device that is always full.
  std::filesystem::create_directories(path("full"));
  std::filesystem::create_symlink("/dev/full", path("full/pins.vcd"));
  auto r = bt_test::run_board("", {"--until", "1", "--trace", path("full")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("boardtest: trace: cannot write " + path("full/pins.vcd") + ": No space left on device"),
            std::string::npos)
      << r.err;
  // A file where the directory should be: refused before the board starts.
  std::ofstream(path("file")) << "x";
  r = bt_test::run_board("", {"--until", "1", "--trace", path("file")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot make the trace directory " + path("file")), std::string::npos) << r.err;
  EXPECT_TRUE(r.console.empty());
}

}  // namespace
