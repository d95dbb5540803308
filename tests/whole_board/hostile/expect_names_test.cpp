#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// Names an expectation gives (an LED, a tab) are the board's, checked before the run; a number out
// of range is told the bound it crossed.
TEST_F(Relations, ExpectationNamesAndBoundsAreCheckedBeforeTheRun) {
  struct Row {
    std::string yaml;
    std::string message;
  };
  const Row rows[] = {
      // an LED the board does not have: was found after the run (exit 1)
      {"expect:\n  leds: {LED Z.9: lit}\n", ":2: key 'expect.leds.LED Z.9': the board has no LED named 'LED Z.9' (it has: LED A.0"},
      // a tab the GUI does not have
      {"expect:\n  screen: {tab: Settings}\n", ":2: key 'expect.screen.tab': the board has no tab named 'Settings' (it has: CB Test, LEDs, USB, Ping)"},
      // past the upper bound of a key whose text named the lower one only
      {"lan: {dhcp_stops_at_ms: 1e9}\n", ":1: key 'lan.dhcp_stops_at_ms': must be 0 or more; at most 86400000"},
      {"usb: {usb1: {timeline: [{at_ms: 1e12, do: plug}]}}\n", "must be 0 or more; at most 86400000"},
      // below the lower bound of a key whose text names both: said once
      {"can: {bitrate: 5}\n", ":1: key 'can.bitrate': must be 10000 to 1000000 bit/s (classic CAN)"},
  };
  for (const Row& row : rows) {
    expect_refused(row.yaml, {"--until", "0.1"}, row.message);
    EXPECT_EQ(run(row.yaml, {"--until", "0.1"}).err.find("; at least"), std::string::npos);
  }
  // The board's own names pass the reader (and are then checked against the run).
  const BoardRun r = run("expect:\n  leds: {LED A.0: dark}\n  screen: {tab: CB Test}\n", {"--until", "0.1", "--quiet"});
  EXPECT_LT(r.exit_code, 2) << r.err;
}

}  // namespace
