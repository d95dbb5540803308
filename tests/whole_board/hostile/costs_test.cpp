#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// A value is accepted only where what it costs the host per board second is bounded and where it
// keeps its meaning once rounded to board time.
TEST_F(Relations, ValuesWhoseCostOrRoundingIsUnboundedAreRefused) {
  struct Row {
    std::string yaml;
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      // a period that rounds to 0 ns: board time stopped
      {"lan: {unrelated_icmp_ms: 0.0000001}\n", {}, ":1: key 'lan.unrelated_icmp_ms': must be 0 (none) or 0.1 to 60000 ms"},
      // an ICMP every microsecond: faster than the wire carries them, seconds of host time per board second
      {"lan: {unrelated_icmp_ms: 0.001}\n", {}, ":1: key 'lan.unrelated_icmp_ms': must be 0 (none) or 0.1"},
      // a second RS485 station every 1.1 us at 10 Mbit/s: the line carries it, the host does not
      {"rs485: {talker: {text: 'A', every_ms: 0.0011, baud: 10000000}}\n", {}, ":1: key 'rs485.talker.every_ms': must be 0 (once) or 0.1"},
      // a message longer than the period at 9600 baud: the floor is the message's time on the line
      {"rs485: {talker: {text: '@07?', every_ms: 4, baud: 9600}}\n", {}, "or 4.166666667 to 86400000 ms (the message takes 4.166666667 ms on the line)"},
      // --pins-at beyond board time (was taken at 0 ms), not a number, negative, after the run's end
      {"", {"--pins-at", "1e300"}, "--pins-at: '1e300' must be a number from 0 and at most 86400 seconds"},
      {"", {"--pins-at", "nan"}, "--pins-at: 'nan' must be"},
      {"", {"--pins-at", "-1"}, "--pins-at: '-1' must be"},
      {"", {"--pins-at", "30"}, "--pins-at: 30 s is after the run's end (20 s)"},
      {"run: {until: 2}\n", {"--pins-at", "2.5"}, "--pins-at: 2.5 s is after the run's end (2 s)"},
  };
  for (const Row& row : rows) expect_refused(row.yaml, row.args, row.message);
  // The shortest accepted period and the last instant of the run are taken.
  const BoardRun r = run("lan: {unrelated_icmp_ms: 0.1}\n", {"--until", "0.2", "--pins-at", "0.2", "--quiet",
                                                            "--report", path("r.json")});
  EXPECT_LT(r.exit_code, 2) << r.err;
  EXPECT_TRUE(nlohmann::json::parse(read_file(path("r.json"))).contains("pins"));
}

}  // namespace
