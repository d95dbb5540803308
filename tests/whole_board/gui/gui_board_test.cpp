// The operator interface on the whole board, through the boardtest command: the results table as
// drawn, the screen section, the screenshot, the operator's taps, and the display's failures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>

#include "picture.h"
#include "run_board.h"

namespace {

using bt_test::Picture;
using bt_test::read_png;
using bt_test::run_board;

std::string temp_png() {
  char tmpl[] = "/tmp/bt-gui-XXXXXX";
  const char* d = mkdtemp(tmpl);
  return std::string(d != nullptr ? d : "/tmp") + "/screen.png";
}

// Pixels of the table's row `row` (its text line) that are of the kind `pred` picks.
template <class Pred>
int count_in_row(const Picture& p, int row, Pred pred) {
  // The table sits at (740, 70) on the screen; a row is 42 pixels high, its text 17 below its top.
  const int top = 72 + row * 42 + 15;
  int n = 0;
  for (int y = top; y < top + 12; ++y)
    for (int x = 750; x < 990; ++x)
      if (pred(p.at(x, y))) ++n;
  return n;
}
bool red(const unsigned char* c) { return c[0] > 200 && c[1] < 110 && c[2] < 110; }
bool green(const unsigned char* c) { return c[1] > 150 && c[0] < 120 && c[2] < 120; }

int dropped(const nlohmann::json& report) {
  int n = 0;
  for (const auto& e : report.at("events")) n += e.at("dropped").get<bool>() ? 1 : 0;
  return n;
}

// The bench: the screen exists, the rows come from the table as drawn with the time of their
// verdict, no event of the bench is lost, and the screenshot shows the CB Test tab with the
// verdicts in their colours; without a card the SD row is red.
TEST(GuiBoard, BenchScreenAndScreenshot) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* sd_text;
    bool sd_red;
  };
  for (const Case& c : {Case{"bench", {}, "SD..........OK", false},
                        Case{"no card", {"--sd-image", "none"}, "SD..........FAILED", true}}) {
    SCOPED_TRACE(c.name);
    const std::string png = temp_png();
    std::vector<std::string> args = {"--until", "6", "--quiet", "--screenshot", png};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_board("", args);
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_TRUE(r.report.at("halt").is_null());
    EXPECT_EQ(dropped(r.report), 0);
    const auto& screen = r.report.at("screen");
    EXPECT_EQ(screen.at("tab"), "CB Test");
    EXPECT_EQ(screen.at("drawn").at("table"), true);
    EXPECT_FALSE(screen.at("drawn").contains("why"));
    EXPECT_GT(screen.at("drawn").at("at_ms").get<double>(), 0.0);
    EXPECT_EQ(screen.at("backlight").at("enable"), 1);
    EXPECT_EQ(screen.at("backlight").at("bright"), 1);
    EXPECT_EQ(screen.at("ping").at("RS485"), "PING: 1");
    EXPECT_EQ(screen.at("ping").at("CAN"), "PING: 1");
    EXPECT_EQ(screen.at("ping").at("ETH").get<std::string>().rfind("PING: 1 [", 0), 0u);
    EXPECT_EQ(screen.at("led_groups").at("LED I.11"), "Blink");
    // The bench's sticks: distinct ids on each port.
    EXPECT_EQ(screen.at("usb").at("USB1"), nlohmann::json::array({"VID: 0x781", "PID: 0x5567"}));
    EXPECT_EQ(screen.at("usb").at("USB2"), nlohmann::json::array({"VID: 0x951", "PID: 0x1666"}));
    EXPECT_EQ(r.report.at("memory").at("lvgl_pool").at("size"), 131072);
    EXPECT_GT(r.report.at("memory").at("lvgl_pool").at("high_water").get<int>(), 0);
    const auto& sd = bt_test::row(r, 5);
    EXPECT_EQ(sd.at("text"), c.sd_text);
    EXPECT_FALSE(sd.at("at_ms").is_null());
    EXPECT_EQ(bt_test::row(r, 2).at("text"), "SDRAM.......OK");
    EXPECT_EQ(bt_test::row(r, 9).at("result"), "N/A");

    const Picture p = read_png(png);
    ASSERT_EQ(p.width, 1024);
    ASSERT_EQ(p.height, 600);
    ASSERT_EQ(p.bit_depth, 8);
    ASSERT_EQ(p.color_type, PNG_COLOR_TYPE_RGB);
    // The screen's background and the green buttons of the CB Test tab.
    EXPECT_GT(p.at(5, 590)[0], 230);
    EXPECT_TRUE(green(p.at(40, 100)));
    // SD row red without a card, green with it; the SDRAM row green; the N/A rows neither.
    EXPECT_EQ(count_in_row(p, 5, red) > 20, c.sd_red);
    EXPECT_EQ(count_in_row(p, 5, green) > 20, !c.sd_red);
    EXPECT_GT(count_in_row(p, 2, green), 20);
    EXPECT_EQ(count_in_row(p, 9, red) + count_in_row(p, 9, green), 0);
    EXPECT_GT(count_in_row(p, 9, [](const unsigned char* x) { return x[0] < 80 && x[1] < 80 && x[2] < 80; }), 20);
    std::remove(png.c_str());
  }
}

// A tap on the RS485 "Ping" button by its text: "PING: ..." until the result, then the count;
// "On" in the "LED I.11" group lights PI11 steadily within about a second.
TEST(GuiBoard, TapsByTextPingAndSetAnLed) {
  const std::string yaml = R"(operator:
  taps:
    - {at_ms: 2000, tab: "Ping", text: "Ping", index: 0, hold_ms: 100}
    - {at_ms: 4000, tab: "LEDs", text: "On", index: 2, hold_ms: 100}
)";
  auto r = run_board(yaml, {"--until", "6", "--quiet"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_TRUE(r.report.at("halt").is_null());
  EXPECT_EQ(r.report.at("screen").at("ping").at("RS485"), "PING: 2");
  EXPECT_EQ(r.report.at("screen").at("tab"), "LEDs");
  EXPECT_EQ(r.report.at("screen").at("led_groups").at("LED I.11"), "On");
  EXPECT_EQ(r.report.at("screen").at("led_groups").at("LED A.5"), "Blink");
  const auto rs485 = bt_test::events_of_type(r, "Rs485");
  ASSERT_EQ(rs485.size(), 2u);

  // Until the tap's ping reports, the label reads "PING: ...".
  char until[32];
  std::snprintf(until, sizeof until, "%.3f", rs485[1].at("at_ms").get<double>() / 1000.0);
  auto early = run_board(yaml, {"--until", until, "--quiet"});
  ASSERT_FALSE(early.report.is_null()) << early.err;
  EXPECT_EQ(early.report.at("screen").at("tab"), "Ping");
  EXPECT_EQ(early.report.at("screen").at("ping").at("RS485"), "PING: ...");

  // PI11 (LED 2) blinks until the tap; its last change is to lit, within about a second of the
  // tap, and it stays lit.
  const auto& changes = r.report.at("leds").at(2).at("changes");
  ASSERT_FALSE(changes.empty());
  const auto& last = changes.back();
  EXPECT_TRUE(last.at(1).get<bool>());
  EXPECT_GT(last.at(0).get<double>(), 4000.0);
  EXPECT_LT(last.at(0).get<double>(), 5300.0);
  bool blinked_before = false;
  for (const auto& ch : changes) blinked_before |= ch.at(0).get<double>() > 3000 && ch.at(0).get<double>() < 4000;
  EXPECT_TRUE(blinked_before);
}

// The backlight buttons: MIN/MAX dims the picture (the brightness line low), ON/OFF blacks it.
TEST(GuiBoard, BacklightButtonsDimAndDarkenThePicture) {
  struct Case {
    const char* button;
    int enable, bright;
    int min_bg, max_bg;  // red of the screen's background
  };
  for (const Case& c : {Case{"Backlight MIN/MAX", 1, 0, 100, 140}, Case{"Backlight ON/OFF", 0, 1, 0, 0}}) {
    SCOPED_TRACE(c.button);
    const std::string png = temp_png();
    auto r = run_board(std::string("operator:\n  taps:\n    - {at_ms: 1000, tab: \"CB Test\", text: \"") + c.button +
                           "\"}\n",
                       {"--until", "2", "--quiet", "--screenshot", png});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_EQ(r.report.at("screen").at("backlight").at("enable"), c.enable);
    EXPECT_EQ(r.report.at("screen").at("backlight").at("bright"), c.bright);
    const Picture p = read_png(png);
    ASSERT_EQ(p.width, 1024);
    EXPECT_GE(p.at(5, 590)[0], c.min_bg);
    EXPECT_LE(p.at(5, 590)[0], c.max_bg);
    std::remove(png.c_str());
  }
}

// Display failures. A panel that refuses a DSI write stops the GUI task in Error_Handler after the
// other tasks have started (their verdicts are in); a touch controller that never signals leaves
// the screen without touch, the rest unaffected; without the QSPI mapping the GUI draws nothing
// (no fault) and still takes the events, so none is lost.
TEST(GuiBoard, DisplayFailuresStayContained) {
  const std::string png = temp_png();
  auto panel = run_board("display: {panel_refuses_write: 3}\n", {"--until", "3", "--quiet", "--screenshot", png});
  ASSERT_FALSE(panel.report.is_null()) << panel.err;
  ASSERT_FALSE(panel.report.at("halt").is_null());
  EXPECT_EQ(panel.report.at("halt").at("kind"), "Error_Handler");
  EXPECT_EQ(panel.report.at("halt").at("where"), "lvgl_display_init");
  EXPECT_EQ(bt_test::row(panel, 7).at("result"), "OK");  // CAN ran before the halt
  // The GUI stopped before it built a screen: the report says only that nothing was drawn.
  EXPECT_EQ(panel.report.at("screen"), nlohmann::json::parse(
      R"({"drawn": {"table": false, "at_ms": null, "why": "the GUI built no results table"}})"));
  EXPECT_EQ(panel.exit_code, 1);
  Picture p = read_png(png);
  ASSERT_EQ(p.width, 1024);
  EXPECT_EQ(p.at(500, 300)[0] + p.at(500, 300)[1] + p.at(500, 300)[2], 0);

  auto silent = run_board(
      "display: {touch: silent}\noperator:\n  taps:\n    - {at_ms: 1000, tab: \"Ping\", text: \"Ping\"}\n",
      {"--until", "3", "--quiet"});
  ASSERT_FALSE(silent.report.is_null()) << silent.err;
  EXPECT_TRUE(silent.report.at("halt").is_null());
  EXPECT_EQ(silent.report.at("screen").at("tab"), "CB Test");
  EXPECT_EQ(silent.report.at("screen").at("ping").at("RS485"), "PING: 1");

  const std::string xml = png + ".xml";
  auto qspi = run_board("qspi: {refuse_mapping: true}\n", {"--until", "4", "--quiet", "--screenshot", png, "--junit", xml});
  ASSERT_FALSE(qspi.report.is_null()) << qspi.err;
  EXPECT_TRUE(qspi.report.at("halt").is_null());
  EXPECT_NE(qspi.console.find("QSPI Flash mapping FAILED"), std::string::npos);
  EXPECT_EQ(qspi.report.at("screen"), nlohmann::json::parse(
      R"({"drawn": {"table": false, "at_ms": null, "why": "the GUI built no results table"}})"));
  EXPECT_EQ(dropped(qspi.report), 0);
  EXPECT_EQ(bt_test::row(qspi, 7).at("text"), "CAN.........OK");
  p = read_png(png);
  ASSERT_EQ(p.width, 1024);
  EXPECT_EQ(p.at(500, 300)[0], 0);
  std::remove(png.c_str());
  // Every row OK and a black screen: the JUnit file says the table was not drawn, and a scenario
  // that expects it drawn fails.
  std::ifstream junit(xml);
  const std::string j((std::istreambuf_iterator<char>(junit)), std::istreambuf_iterator<char>());
  std::remove(xml.c_str());
  EXPECT_NE(j.find("<property name=\"screen.table_drawn\" value=\"false\"/>"), std::string::npos) << j;
  EXPECT_NE(j.find("<system-err>the results table was not drawn: the GUI built no results table</system-err>"),
            std::string::npos) << j;
  EXPECT_NE(j.find("failures=\"0\" errors=\"0\""), std::string::npos) << j;
  auto expected = run_board("qspi: {refuse_mapping: true}\nexpect: {rows: {others: OK}, screen: {drawn: true}}\n",
                            {"--until", "4", "--quiet"});
  EXPECT_EQ(expected.exit_code, 1);
  EXPECT_NE(expected.err.find("expect.screen.drawn: the results table was not drawn: the GUI built no results table"),
            std::string::npos) << expected.err;
}

}  // namespace

namespace {

// Bad taps and display keys are refused before the board starts, with their line and key.
TEST(GuiBoard, BadTapsAndDisplayKeysAreRefused) {
  struct Case {
    const char* yaml;
    const char* where;
  };
  for (const Case& c : {Case{"operator:\n  taps:\n    - {at_ms: 100, text: \"Ping\"}\n", ":3: key 'operator.taps[0].tab'"},
                        Case{"operator:\n  taps:\n    - {at_ms: 100, x: 5}\n", ":3: key 'operator.taps[0].x'"},
                        Case{"operator:\n  taps:\n    - {at_ms: 100, x: 5, y: 600}\n", ":3: key 'operator.taps[0].y'"},
                        Case{"operator:\n  taps:\n    - {at_ms: 1, tab: \"Ping\", text: \"Ping\", x: 1, y: 1}\n",
                             ":3: key 'operator.taps[0].x'"},
                        Case{"display: {touch: maybe}\n", ":1: key 'display.touch'"},
                        Case{"display: {panel_refuses_write: -1}\n", ":1: key 'display.panel_refuses_write'"}}) {
    SCOPED_TRACE(c.yaml);
    auto r = run_board(c.yaml, {"--quiet"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    EXPECT_TRUE(r.console.empty());
  }
}

}  // namespace
