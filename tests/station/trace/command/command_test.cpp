// `boardtest --trace DIR` as a user runs it: the files appear without changing a byte of what the
// board does, a trace that cannot be written is an error, and a run that outgrows the report's
// record keeps the first and last entries with the counts while the trace keeps every one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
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
  for (const char* f : {"pins.vcd", "eth.pcap", "usb.pcap", "can.log", "rs485.log", "events.log", "leds.log"}) {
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

// Past the record's bounds (1000 first and 1000 last entries): the camera posts two events a
// second and the LEDs blink about twice a second.
TEST_F(TraceCommand, ALongRunKeepsTheEndsOfItsRecordsWithTheCountsAndTheTraceKeepsAll) {
  const auto r = bt_test::run_board("", {"--until", "1100", "--trace", path("t")});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  const auto events = lines(path("t/events.log"));
  const auto& reported = r.report.at("events");
  ASSERT_EQ(reported.size(), 2000u);
  EXPECT_EQ(r.report.at("events_total").get<std::size_t>(), events.size());
  EXPECT_EQ(r.report.at("events_omitted").get<std::size_t>(), events.size() - 2000);
  // The head and the tail are the first and last lines of the whole record.
  auto same = [](const nlohmann::json& e, const std::string& line) {
    std::istringstream in(line);
    std::string at, type;
    unsigned d[4];
    in >> at >> type >> d[0] >> d[1] >> d[2] >> d[3];
    return std::stod(at) == e.at("at_ms").get<double>() && type == e.at("type") && e.at("data")[0] == d[0] &&
           e.at("data")[1] == d[1] && (line.find("dropped") != std::string::npos) == e.at("dropped").get<bool>();
  };
  for (std::size_t i = 0; i < 1000; ++i) {
    EXPECT_TRUE(same(reported[i], events[i])) << i;
    EXPECT_TRUE(same(reported[1000 + i], events[events.size() - 1000 + i])) << i;
  }
  // The rows follow from the whole record: each row's first verdict that reached the queue.
  std::map<int, std::pair<double, int>> first;
  for (const auto& line : events) {
    std::istringstream in(line);
    std::string at, type;
    int index = 0, result = 0;
    in >> at >> type >> index >> result;
    if (type == "Test" && line.find("dropped") == std::string::npos && !first.count(index)) {
      first[index] = {std::stod(at), result};
    }
  }
  const char* results[] = {"OK", "FAILED", "IN PROGRESS", "N/A"};
  for (const auto& row : r.report.at("rows")) {
    const int i = row.at("index");
    ASSERT_TRUE(first.count(i)) << i;
    EXPECT_EQ(row.at("result"), results[first[i].second]) << i;
    EXPECT_EQ(row.at("at_ms").get<double>(), first[i].first) << i;
  }

  // Each LED: the same head and tail against leds.log, its count and its blink intervals.
  const auto changes = lines(path("t/leds.log"));
  for (const auto& led : r.report.at("leds")) {
    std::vector<std::pair<double, int>> mine;
    for (const auto& line : changes) {
      std::istringstream in(line);
      std::string at, pin;
      int lit = 0;
      in >> at >> pin >> lit;
      if (pin == led.at("pin")) mine.emplace_back(std::stod(at), lit);
    }
    ASSERT_GT(mine.size(), 2000u) << led.at("name");
    EXPECT_EQ(led.at("changes_total").get<std::size_t>(), mine.size());
    EXPECT_EQ(led.at("changes_omitted").get<std::size_t>(), mine.size() - 2000);
    const auto& kept = led.at("changes");
    ASSERT_EQ(kept.size(), 2000u);
    EXPECT_EQ(kept[999][0].get<double>(), mine[999].first);
    EXPECT_EQ(kept[1000][0].get<double>(), mine[mine.size() - 1000].first);
    EXPECT_EQ(kept[1999][1].get<bool>(), mine.back().second == 1);
    double shortest = 1e18, longest = 0;
    for (std::size_t i = 2; i < mine.size(); ++i) {
      shortest = std::min(shortest, mine[i].first - mine[i - 1].first);
      longest = std::max(longest, mine[i].first - mine[i - 1].first);
    }
    EXPECT_NEAR(led.at("shortest_interval_ms").get<double>(), shortest, 0.002) << led.at("name");
    EXPECT_NEAR(led.at("longest_interval_ms").get<double>(), longest, 0.002) << led.at("name");
  }
}

}  // namespace
