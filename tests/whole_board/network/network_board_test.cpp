// The network through whole-board runs: the bench, link partners at other speeds and duplex,
// no cable, a cable plugged later, no DHCP, and the ping client's edge cases on the simulated
// LAN. The console is matched line by line as the board prints it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "refused.h"
#include "run_board.h"

namespace {

using bt_test::run_board;

constexpr int kEthRow = 1;
// A reply of the far host (12 ms round trip): the time counts from after the send line, whose
// printing takes about 2 ms of the console's 115200 baud.
const std::string kRecvTarget = "ping: recv 8\\.8\\.8\\.8 (9|1[0-2]) ms";
// The receive time-out, as the HAL tick sees it.
const std::string kTimeout = "ping: recv - (99[89]|1000) ms - timeout";

// The console's lines without their "\r".
std::vector<std::string> lines(const std::string& console) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : console) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur.push_back(c);
    }
  }
  return out;
}

// Index of the first line matching `re` at or after `from`, or -1.
int find_line(const std::vector<std::string>& ls, const std::string& re, int from = 0) {
  const std::regex r(re);
  for (int i = from; i < static_cast<int>(ls.size()); ++i) {
    if (std::regex_match(ls[i], r)) return i;
  }
  return -1;
}

int count_lines(const std::vector<std::string>& ls, const std::string& re) {
  const std::regex r(re);
  int n = 0;
  for (const auto& l : ls) n += std::regex_match(l, r) ? 1 : 0;
  return n;
}

TEST(NetworkBoard, BenchShowsLinkLeaseAndASuccessfulPing) {
  const auto run = run_board("", {"--until", "8"});
  const auto ls = lines(run.console);
  const int link = find_line(ls, "ETH link UP 100M/FD");
  const int ip = find_line(ls, "DHCP IP address: 192\\.168\\.1\\.100");
  const int mask = find_line(ls, "DHCP Subnet mask: 255\\.255\\.255\\.0");
  const int gw = find_line(ls, "DHCP Default gateway: 192\\.168\\.1\\.1");
  const int send = find_line(ls, "ping: send 8\\.8\\.8\\.8");
  const int recv = find_line(ls, kRecvTarget);
  ASSERT_GE(link, 0) << run.console;
  EXPECT_EQ(ip, link + 1);
  EXPECT_EQ(mask, ip + 1);
  EXPECT_EQ(gw, mask + 1);
  EXPECT_GT(send, gw);
  EXPECT_EQ(recv, send + 1);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "OK");
  const auto eth = bt_test::events_of_type(run, "Eth");
  ASSERT_EQ(eth.size(), 1u);
  EXPECT_EQ(eth[0]["data"][0], 1);
  // pingMs is taken after the receive line was printed.
  EXPECT_GE(eth[0]["data"][1].get<int>(), 12);
  EXPECT_LE(eth[0]["data"][1].get<int>(), 15);
  // The stack's heap and pools are accounted.
  EXPECT_GT(run.report["memory"]["lwip_heap"]["high_water"].get<int>(), 0);
  EXPECT_EQ(run.report["memory"]["eth_rx_pool"]["size"], 12);
}

struct PartnerCase {
  const char* name;
  const char* yaml;
  const char* line;
};

void PrintTo(const PartnerCase& c, std::ostream* os) { *os << c.name; }

class NetworkPartner : public ::testing::TestWithParam<PartnerCase> {};

TEST_P(NetworkPartner, LinkLineShowsWhatTheMacRunsAt) {
  const auto run = run_board(GetParam().yaml, {"--until", "8"});
  const auto ls = lines(run.console);
  EXPECT_GE(find_line(ls, GetParam().line), 0) << run.console;
  EXPECT_EQ(count_lines(ls, "ETH link UP .*"), 1);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "OK");
}

INSTANTIATE_TEST_SUITE_P(
    Partners, NetworkPartner,
    ::testing::Values(PartnerCase{"m10_full", "eth: {partner_speed: '10', partner_duplex: full}\n", "ETH link UP 10M/FD"},
                      PartnerCase{"m100_half", "eth: {partner_speed: '100', partner_duplex: half}\n", "ETH link UP 100M/HD"},
                      PartnerCase{"m10_half", "eth: {partner_speed: '10', partner_duplex: half}\n", "ETH link UP 10M/HD"},
                      PartnerCase{"at_power_on", "eth: {autonegotiation_ms: 5}\n", "ETH link UP 100M/FD"},
                      PartnerCase{"phy_at_address_7", "eth: {phy_address: 7}\n", "ETH link UP 100M/FD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkBoard, NoCableWaitsTenSecondsFailsTheFirstPingAndLaterPingsPassOnceItIsPlugged) {
  const auto run = run_board(
      "eth:\n"
      "  cable: unplugged\n"
      "  cable_events: [{at_ms: 13000, cable: plugged}]\n"
      "operator:\n"
      "  queue_pings: [{test: eth, at_ms: 18000}]\n",
      {"--until", "20"});
  const auto ls = lines(run.console);
  EXPECT_EQ(count_lines(ls, "ETH link UP .*"), 0);
  EXPECT_EQ(count_lines(ls, "DHCP .*"), 0);
  const int first_send = find_line(ls, "ping: send 8\\.8\\.8\\.8");
  ASSERT_GE(first_send, 0) << run.console;
  EXPECT_EQ(find_line(ls, kTimeout, first_send), first_send + 1);
  // The first verdict: after the two 5 s waits and the 1 s time-out.
  const auto& row = bt_test::row(run, kEthRow);
  EXPECT_EQ(row["result"], "FAILED");
  EXPECT_GE(row["at_ms"].get<double>(), 11000.0);
  EXPECT_LE(row["at_ms"].get<double>(), 11400.0);
  // The later ping passes; the row keeps its first verdict.
  const auto eth = bt_test::events_of_type(run, "Eth");
  ASSERT_EQ(eth.size(), 2u);
  EXPECT_EQ(eth[0]["data"][0], 0);
  EXPECT_EQ(eth[0]["data"][1], 0);
  EXPECT_EQ(eth[1]["data"][0], 1);
  EXPECT_GE(find_line(ls, kRecvTarget), 0);
  EXPECT_EQ(bt_test::events_of_type(run, "Test").size() > 0, true);
}

TEST(NetworkBoard, WithoutDhcpThePingCannotLeaveAndFails) {
  const auto run = run_board("lan: {dhcp: false}\n", {"--until", "14"});
  const auto ls = lines(run.console);
  EXPECT_GE(find_line(ls, "ETH link UP 100M/FD"), 0);
  EXPECT_EQ(count_lines(ls, "DHCP .*"), 0);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "FAILED");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(NetworkBoard, ALateReplyIsReceivedAndDroppedWhileTheNextPingWaits) {
  // Two triggers queued early: the second ping starts as soon as the first is reported, and the
  // first reply (1.5 s) arrives while the second (0.6 s) is awaited.
  const auto run = run_board(
      "lan: {late_requests: [1], late_ms: 1500, rtt_ms: 600}\n"
      "operator:\n"
      "  queue_pings: [{test: eth, at_ms: 500}]\n",
      {"--until", "12"});
  const auto ls = lines(run.console);
  const int timeout = find_line(ls, kTimeout);
  ASSERT_GE(timeout, 0) << run.console;
  const int second = find_line(ls, "ping: send 8\\.8\\.8\\.8", timeout);
  ASSERT_GT(second, timeout);
  // The late reply: its own recv line and a drop, then the current reply.
  const int late = find_line(ls, "ping: recv 8\\.8\\.8\\.8 \\d+ ms", second);
  EXPECT_EQ(late, second + 1);
  EXPECT_EQ(find_line(ls, "ping: drop", second), second + 2);
  EXPECT_EQ(find_line(ls, "ping: recv 8\\.8\\.8\\.8 (59[7-9]|600) ms", late + 1), second + 3);
  const auto eth = bt_test::events_of_type(run, "Eth");
  ASSERT_EQ(eth.size(), 2u);
  EXPECT_EQ(eth[0]["data"][0], 0);
  EXPECT_EQ(eth[1]["data"][0], 1);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "FAILED");
}

TEST(NetworkBoard, AReplyWithAnotherIdentifierIsDroppedAndThePingTimesOut) {
  const auto run = run_board("lan: {reply_identifier: 0x1234}\n", {"--until", "8"});
  const auto ls = lines(run.console);
  const int recv = find_line(ls, kRecvTarget);
  ASSERT_GE(recv, 0) << run.console;
  EXPECT_EQ(find_line(ls, "ping: drop", recv), recv + 1);
  EXPECT_EQ(find_line(ls, "ping: recv - \\d+ ms - timeout", recv), recv + 2);
  const auto eth = bt_test::events_of_type(run, "Eth");
  ASSERT_EQ(eth.size(), 1u);
  EXPECT_EQ(eth[0]["data"][0], 0);
  EXPECT_GE(eth[0]["data"][1].get<int>(), 12) << "pingMs is the time of the dropped packet";
}

TEST(NetworkBoard, AReplyWithIpOptionsIsMatchedBehindItsLongerHeader) {
  const auto run = run_board("lan: {reply_ip_options: true}\n", {"--until", "8"});
  const auto ls = lines(run.console);
  EXPECT_GE(find_line(ls, kRecvTarget), 0) << run.console;
  EXPECT_EQ(count_lines(ls, "ping: drop"), 0);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "OK");
}

TEST(NetworkBoard, ALostRequestTimesOutAndTheNextOnePasses) {
  const auto run = run_board(
      "lan: {lost_requests: [1]}\n"
      "operator:\n"
      "  queue_pings: [{test: eth, at_ms: 500}]\n",
      {"--until", "10"});
  const auto eth = bt_test::events_of_type(run, "Eth");
  ASSERT_EQ(eth.size(), 2u) << run.console;
  EXPECT_EQ(eth[0]["data"][0], 0);
  EXPECT_EQ(eth[1]["data"][0], 1);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "FAILED");
}

TEST(NetworkBoard, UnrelatedIcmpTrafficIsDroppedAndTheMatchingReplyStillCounts) {
  const auto run = run_board("lan: {unrelated_icmp_ms: 5, rtt_ms: 30}\n", {"--until", "8"});
  const auto ls = lines(run.console);
  EXPECT_GE(count_lines(ls, "ping: drop"), 1) << run.console;
  // A reply that comes while the ping thread prints the lines of an unrelated packet (some 3.5 ms
  // of console) is read once they are out: the time may exceed the round trip by as much.
  EXPECT_GE(find_line(ls, "ping: recv 8\\.8\\.8\\.8 (2[7-9]|3[0-3]) ms"), 0);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "OK");
}

TEST(NetworkBoard, PingTargetOptionOverridesTheScenarioAndTheBuild) {
  const auto run = run_board("lan: {ping_target: 9.9.9.9}\n", {"--until", "8", "--ping-target", "1.0.0.1"});
  const auto ls = lines(run.console);
  EXPECT_GE(find_line(ls, "ping: send 1\\.0\\.0\\.1"), 0) << run.console;
  EXPECT_GE(find_line(ls, "ping: recv 1\\.0\\.0\\.1 (9|1[0-2]) ms"), 0);
  EXPECT_EQ(bt_test::row(run, kEthRow)["result"], "OK");
}

TEST(NetworkBoard, RunsAreByteForByteTheSame) {
  const auto a = run_board("lan: {unrelated_icmp_ms: 7}\n", {"--until", "6"});
  const auto b = run_board("lan: {unrelated_icmp_ms: 7}\n", {"--until", "6"});
  EXPECT_EQ(a.console, b.console);
  auto ra = a.report, rb = b.report;
  ra.erase("wall_time_ms");
  rb.erase("wall_time_ms");
  EXPECT_EQ(ra, rb);
}

TEST(NetworkBoard, BadFaultKeysAreRefusedWithTheirPlace) {
  struct Case {
    const char* scenario;
    const char* message;
  };
  const Case cases[] = {
      {"eth:\n  phy: missing\n", ":2: key 'eth.phy': unknown value 'missing'"},
      {"eth:\n  phy_id1: 0x10000\n", ":2: key 'eth.phy_id1': must be 0 to 0xFFFF"},
      {"eth:\n  mdio_fault: open\n", ":2: key 'eth.mdio_fault': unknown value 'open'"},
      // The flood is a mapping of its own, checked key by key.
      {"lan:\n  flood: {frames: 5, kind: storm}\n", ":2: key 'lan.flood.kind': unknown value 'storm'"},
      {"lan:\n  flood:\n    count: 5\n", ":3: key 'lan.flood.count': unknown key"},
      {"lan:\n  flood: 5\n", ":2: key 'lan.flood': expected a mapping"},
  };
  for (const Case& c : cases) bt_test::expect_refused(c.scenario, c.message);
}

}  // namespace
