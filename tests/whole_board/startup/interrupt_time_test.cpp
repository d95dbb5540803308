// Time inside interrupt handlers on the whole board: a finger resting on the screen (the touch
// handler reads the controller over I2C for about 1.7 ms every 10 ms) and a flood of unrelated
// echo replies (the Ethernet receive interrupt) leave every task running at its own pace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "run_board.h"

namespace {

using bt_test::read_png;
using bt_test::row;
using bt_test::run_board;

// Level changes of LED `index` within (from_ms, to_ms).
int led_changes_between(const bt_test::BoardRun& r, int index, double from_ms, double to_ms) {
  int n = 0;
  for (const auto& c : r.report.at("leds").at(index).at("changes")) {
    const double at = c.at(0).get<double>();
    if (at > from_ms && at < to_ms) ++n;
  }
  return n;
}

TEST(InterruptTime, AFingerRestingOnTheScreenDoesNotFreezeTheBoard) {
  const auto r = run_board(
      "operator:\n"
      "  taps:\n"
      "    - {at_ms: 1000, x: 1000, y: 590, hold_ms: 3000}\n"  // an empty spot of the CB Test tab
      "run:\n"
      "  until: 6\n");
  ASSERT_TRUE(r.report.is_object()) << r.err;
  EXPECT_TRUE(r.report.at("halt").is_null());
  // LED PA0 keeps blinking while the finger rests (it blinks once a second).
  EXPECT_GE(led_changes_between(r, 0, 130, 4010), 4);
  // The bench's button presses (1.5 to 2.5 s) are seen, and Ethernet gets its verdict in time.
  EXPECT_EQ(row(r, 0).at("text"), "BUTTON......OK");
  EXPECT_EQ(row(r, 1).at("text"), "ETH.........OK");
  EXPECT_LT(row(r, 1).at("at_ms").get<double>(), 3000.0);
}

TEST(InterruptTime, AHeldButtonShowsItsPressedLook) {
  // The RS485 Ping button held from 1 s; the screenshot is taken 1 s into the hold.
  char tmpl[] = "/tmp/bt-held-XXXXXX";
  const std::string png = std::string(mkdtemp(tmpl)) + "/screen.png";
  const auto r = run_board(
      "operator:\n"
      "  taps:\n"
      "    - {at_ms: 1000, tab: Ping, text: Ping, index: 0, hold_ms: 3000}\n"
      "run:\n"
      "  until: 2\n",
      {"--screenshot", png});
  const bt_test::Picture p = read_png(png);
  std::remove(png.c_str());
  ASSERT_EQ(p.width, 1024) << r.err;
  // The same spot of the RS485 (held) and the CAN (idle) button, clear of their labels.
  const unsigned char* held = p.at(190, 190);
  const unsigned char* idle = p.at(455, 190);
  EXPECT_LT(held[1] + 20, idle[1]) << "the held button is not darker than the idle one";
}

TEST(InterruptTime, AnUnrelatedEchoReplyEveryMillisecondDoesNotStallTheBoard) {
  // The receive interrupt and the stack keep up with a reply every millisecond: the lease comes
  // and the screen keeps taking taps. (The ping thread itself then spends its time printing and
  // dropping the flood at its own priority, which is the program's doing, not the board's.)
  const auto r = run_board(
      "lan:\n"
      "  unrelated_icmp_ms: 1\n"
      "operator:\n"
      "  taps:\n"
      "    - {at_ms: 4000, tab: LEDs, text: \"On\", index: 2}\n"
      "run:\n"
      "  until: 6\n");
  ASSERT_TRUE(r.report.is_object()) << r.err;
  EXPECT_TRUE(r.report.at("halt").is_null());
  EXPECT_NE(r.console.find("DHCP IP address: 192.168.1.100"), std::string::npos);
  EXPECT_NE(r.console.find("ping: drop"), std::string::npos);
  EXPECT_EQ(r.report.at("screen").at("led_groups").at("LED I.11"), "On");
}

// A touch during an RS485 exchange: the touch handler keeps the receive interrupt (same priority)
// waiting for about 1.7 ms, so a character can be lost by overrun; the bytes that were received
// are the ones that were on the line.
TEST(InterruptTime, ATouchDuringAnRs485ExchangeCanLoseCharactersButNeverChangesThem) {
  const std::vector<int> sent_and_echoed = {0x31, 0x32, 0x20, 0x33, 0x34, 0x20, 0x35, 0x36, 0x0a, 0x00,
                                            0x31, 0x32, 0x20, 0x33, 0x34, 0x20, 0x35, 0x36, 0x0a, 0x00};
  for (int delay_ms : {0, 10, 20, 40}) {
    SCOPED_TRACE("touch " + std::to_string(delay_ms) + " ms after the ping");
    const auto r = run_board("operator:\n"
                             "  queue_pings:\n"
                             "    - {test: rs485, at_ms: 3000}\n"
                             "  taps:\n"
                             "    - {at_ms: " + std::to_string(3000 + delay_ms) + ", x: 1000, y: 590, hold_ms: 50}\n"
                             "run:\n"
                             "  until: 6\n");
    ASSERT_TRUE(r.report.is_object()) << r.err;
    const std::string tag = "RS485 ERROR: [";
    const auto at = r.console.find(tag);
    if (at == std::string::npos) continue;  // the exchange got through
    std::istringstream bytes(r.console.substr(at + tag.size(), r.console.find(']', at) - at - tag.size()));
    std::vector<int> got;
    for (std::string b; bytes >> b;) got.push_back(std::stoi(b, nullptr, 16));
    ASSERT_EQ(got.size(), sent_and_echoed.size());
    // What arrived is the start of the exchange; after the first lost character nothing was stored.
    std::size_t n = 0;
    while (n < got.size() && got[n] == sent_and_echoed[n]) ++n;
    for (std::size_t i = n; i < got.size(); ++i) EXPECT_EQ(got[i], 0) << "byte " << i << " was changed";
  }
}

}  // namespace
