// Time inside interrupt handlers on the whole board: a finger resting on the screen (the touch
// handler reads the controller over I2C for about 1.7 ms every 10 ms) and a flood of unrelated
// echo replies (the Ethernet receive interrupt) leave every task running at its own pace.
#include <gtest/gtest.h>

#include <map>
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

// The interrupt controller after start-up, as the report's `interrupts` section gives it: the
// lines the start-up code enables with the levels the chip's configuration gives them (every
// peripheral at 5, the HAL time base at 15, the kernel's tick at 15), no other line, all
// sub-priorities 0 under priority group 4; the handlers that must have run did, the touch handler
// for as long as its I2C read takes.
TEST(InterruptTime, TheReportGivesEachEnabledLineItsConfiguredPriorityCountAndLongestRun) {
  const auto r = run_board(
      "operator:\n"
      "  taps:\n"
      "    - {at_ms: 1000, x: 1000, y: 590, hold_ms: 500}\n"
      "run:\n"
      "  until: 4\n");
  ASSERT_TRUE(r.report.is_object()) << r.err;
  const auto& irqs = r.report.at("interrupts");
  EXPECT_EQ(irqs.at("priority_group"), 4);
  struct Line {
    int irq;
    const char* name;
    int priority;
  };
  const std::vector<Line> want = {
      {-1, "SysTick_IRQn", 15},       {11, "DMA1_Stream0_IRQn", 5}, {12, "DMA1_Stream1_IRQn", 5},
      {13, "DMA1_Stream2_IRQn", 5},   {14, "DMA1_Stream3_IRQn", 5}, {15, "DMA1_Stream4_IRQn", 5},
      {19, "FDCAN1_IT0_IRQn", 5},     {21, "FDCAN1_IT1_IRQn", 5},   {36, "SPI2_IRQn", 5},
      {38, "USART2_IRQn", 5},         {40, "EXTI15_10_IRQn", 5},    {49, "SDMMC1_IRQn", 5},
      {61, "ETH_IRQn", 5},            {71, "USART6_IRQn", 5},       {77, "OTG_HS_IRQn", 5},
      {78, "DCMI_IRQn", 5},           {93, "LPTIM1_IRQn", 5},       {101, "OTG_FS_IRQn", 5},
      {116, "TIM15_IRQn", 15},
  };
  const auto& lines = irqs.at("lines");
  ASSERT_EQ(lines.size(), want.size()) << lines.dump(1);
  std::map<std::string, nlohmann::json> by_name;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(lines[i].at("irq"), want[i].irq);
    EXPECT_EQ(lines[i].at("name"), want[i].name);
    EXPECT_EQ(lines[i].at("priority"), want[i].priority);
    EXPECT_EQ(lines[i].at("sub_priority"), 0);
    by_name[want[i].name] = lines[i];
  }
  // The time base and the kernel's tick once a millisecond (the tick from the kernel's start), less
  // the ticks that fell due while the touch handler ran: they wait behind it and merge.
  EXPECT_NEAR(by_name["TIM15_IRQn"].at("count").get<double>(), 3950.0, 50.0);
  EXPECT_NEAR(by_name["SysTick_IRQn"].at("count").get<double>(), 3920.0, 60.0);
  // The RS485 echo (a receive interrupt per byte), the CAN answer, the Ethernet frames ran.
  EXPECT_GE(by_name["USART6_IRQn"].at("count").get<int>(), 10);
  EXPECT_GE(by_name["FDCAN1_IT0_IRQn"].at("count").get<int>(), 1);
  EXPECT_GE(by_name["ETH_IRQn"].at("count").get<int>(), 4);
  // Nothing starts USART2, its DMA streams or LPTIM1.
  for (const char* idle : {"USART2_IRQn", "DMA1_Stream3_IRQn", "DMA1_Stream4_IRQn", "LPTIM1_IRQn"}) {
    EXPECT_EQ(by_name[idle].at("count"), 0) << idle;
    EXPECT_EQ(by_name[idle].at("longest_us"), 0.0) << idle;
  }
  // The touch handler reads the 16-byte report over I2C3 in interrupt context: about 1.7 ms.
  EXPECT_GE(by_name["EXTI15_10_IRQn"].at("count").get<int>(), 20);
  EXPECT_GT(by_name["EXTI15_10_IRQn"].at("longest_us").get<double>(), 1500.0);
  EXPECT_LT(by_name["EXTI15_10_IRQn"].at("longest_us").get<double>(), 2500.0);
  // The time base's handler only counts.
  EXPECT_LT(by_name["TIM15_IRQn"].at("longest_us").get<double>(), 100.0);
}

}  // namespace
