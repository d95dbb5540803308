// The value change dump: changes that come out of order within the horizon are written in time
// order, repeated levels are left out, and a file that cannot be written says so.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "formats/vcd.h"

namespace {

using sim::kMs;

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The part after the header and the levels at time 0.
std::string body(const std::string& vcd) { return vcd.substr(vcd.find("$end\n", vcd.find("$dumpvars")) + 5); }

class VcdTest : public bt_test::TempDirTest {};

TEST_F(VcdTest, WritesChangesInTimeOrderWithoutRepeatedLevels) {
  {
    trace::Sink sink(path("t.vcd"));
    trace::Vcd vcd(sink);
    const int a = vcd.add("a", false), b = vcd.add("b", true);
    vcd.start();
    // A character's edges reported ahead of time, and a change reported after a later one.
    vcd.change(a, 5 * kMs, true, 1 * kMs);
    vcd.change(a, 7 * kMs, false, 1 * kMs);
    vcd.change(b, 6 * kMs, false, 6 * kMs);
    vcd.change(b, 6 * kMs + 1, false, 6 * kMs);  // the level it already has
    vcd.change(b, 2 * kMs, true, 6 * kMs);       // already high: left out
    vcd.change(a, 3 * kMs, false, 6 * kMs);      // already low: left out
    vcd.finish();
    EXPECT_EQ(vcd.late(), 0u);
    sink.close();
    EXPECT_EQ(sink.error(), "");
  }
  const std::string text = read(path("t.vcd"));
  EXPECT_NE(text.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 ! a $end"), std::string::npos);
  EXPECT_NE(text.find("$dumpvars\n0!\n1\"\n$end\n"), std::string::npos);
  EXPECT_EQ(body(text), "#5000000\n1!\n#6000000\n0\"\n#7000000\n0!\n");
}

TEST_F(VcdTest, ReleasesOnlyWhatTheHorizonLeftBehindAndCountsLateChanges) {
  trace::Sink sink(path("t.vcd"));
  trace::Vcd vcd(sink);
  const int a = vcd.add("a", false);
  vcd.start();
  const sim::Time h = trace::TimeOrder<int>::kHorizon;
  vcd.change(a, 10 * kMs, true, 10 * kMs);
  vcd.change(a, 10 * kMs + h, false, 10 * kMs + h);  // lets the first one out
  vcd.change(a, 2 * h + 20 * kMs, true, 2 * h + 20 * kMs);  // lets the second one out
  EXPECT_EQ(vcd.late(), 0u);
  vcd.change(a, 5 * kMs, false, 2 * h + 20 * kMs);  // older than what is out: written late
  vcd.finish();
  EXPECT_EQ(vcd.late(), 1u);
  sink.close();
  EXPECT_EQ(body(read(path("t.vcd"))),
            "#10000000\n1!\n#" + std::to_string(10 * kMs + h) + "\n0!\n#" + std::to_string(2 * h + 20 * kMs) + "\n1!\n");
}

TEST_F(VcdTest, AFullDeviceIsAnErrorNamingTheFile) {
  trace::Sink sink("/dev/full");
  const std::string block(1 << 17, 'x');  // more than the buffer: the write itself fails
  sink.write(block);
  sink.close();
  EXPECT_EQ(sink.error(), "cannot write /dev/full: No space left on device");
  EXPECT_THROW(trace::Sink(path("no/such/dir/t.vcd")), trace::Error);
}

}  // namespace
