// The simulated LAN: DHCP server, ARP for the router, the far host's echo replies and the
// scenario's disturbances (loss, late replies, another identifier, IP options, no DHCP).
#include <gtest/gtest.h>

#include <vector>

#include "devices/eth_frame.h"
#include "frames.h"
#include "sim/cpu.h"
#include "world/lan.h"

namespace {

// Runs a Lan on its own simulated CPU clock and records each frame the Lan sends together with its
// sending time. The callback captures this, so a rig must stay where it was built, and cpu and out
// are declared before lan because lan is constructed from cpu.events() and writes into out.
struct LanRig {
  sim::Cpu cpu;
  std::vector<std::pair<sim::Time, dev::Frame>> out;
  world::Lan lan;
  explicit LanRig(world::LanConfig c)
      : lan(cpu.events(), c, [this](dev::Frame f) { out.emplace_back(cpu.now(), std::move(f)); }) {}
  // sim::Time counts nanoseconds, so 10 ms advances the clock by 10,000,000.
  void run_ms(double ms) { cpu.run_until(cpu.now() + static_cast<sim::Time>(ms * 1e6)); }
};

const world::Ipv4 kBoard = {192, 168, 1, 100};
const world::Ipv4 kTarget = {8, 8, 8, 8};

TEST(Lan, AddressesAreFourPlainDecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
    world::Ipv4 want;
  };
  const Case cases[] = {
      {"10.0.0.1", true, {10, 0, 0, 1}},
      {"255.255.255.255", true, {255, 255, 255, 255}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {" 1.2.3.4", false, {}},          // a leading space (sscanf skipped it)
      {"1.2.3.4 ", false, {}},          // a trailing one
      {"+1.2.3.4", false, {}},          // a sign
      {"1.-2.3.4", false, {}},
      {"4294967297.0.0.1", false, {}},  // wrapped to 1 by %u, 0.0.0.1 for the board
      {"010.1.1.1", false, {}},         // octal 8 for the board's ip4addr_aton
      {"0x1.2.3.4", false, {}},         // hex for it
      {"1.2.3.256", false, {}},
      {"1.2.3", false, {}},             // a packed number for it
      {"1.2.3.4.5", false, {}},
      {"1..3.4", false, {}},
      {"1.2.3.", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    world::Ipv4 got{9, 9, 9, 9};
    EXPECT_EQ(world::parse_ipv4(c.text, got), c.ok);
    const world::Ipv4 untouched = {9, 9, 9, 9};
    EXPECT_EQ(got, c.ok ? c.want : untouched);
  }
}

TEST(Lan, DhcpOffersAndAcknowledgesTheConfiguredLease) {
  world::LanConfig c;
  c.offer = {10, 1, 2, 3};
  c.netmask = {255, 255, 0, 0};
  c.gateway = {10, 1, 0, 1};
  c.lease_s = 120;
  LanRig rig(c);
  rig.lan.receive(nettest::dhcp_message(1));
  rig.run_ms(10);
  ASSERT_EQ(rig.out.size(), 1u);
  // This reference points into rig.out, which may reallocate when later replies arrive, so the
  // offer is checked before the next request is sent.
  const dev::Frame& offer = rig.out[0].second;
  EXPECT_TRUE(dev::checksums_valid(offer));
  EXPECT_EQ(nettest::dhcp_option(offer, 53), std::vector<std::uint8_t>{2});
  // The BOOTP part starts at 14 + 20 + 8 = 42, and its bytes 16 to 19 hold the address given to
  // the client.
  EXPECT_EQ(std::vector<std::uint8_t>(offer.begin() + 42 + 16, offer.begin() + 42 + 20),
            (std::vector<std::uint8_t>{10, 1, 2, 3}));
  EXPECT_EQ(nettest::dhcp_option(offer, 1), (std::vector<std::uint8_t>{255, 255, 0, 0}));
  EXPECT_EQ(nettest::dhcp_option(offer, 3), (std::vector<std::uint8_t>{10, 1, 0, 1}));
  EXPECT_EQ(nettest::dhcp_option(offer, 51), (std::vector<std::uint8_t>{0, 0, 0, 120}));
  // The transaction id comes back.
  EXPECT_EQ(offer[42 + 4], 0x12);

  const world::Ipv4 good = c.offer, other = {10, 1, 2, 4};
  // Two REQUESTs (type 3) in one go: the offered address must get ACK (5) and the neighbouring one
  // NAK (6), in the order asked.
  rig.lan.receive(nettest::dhcp_message(3, &good));
  rig.lan.receive(nettest::dhcp_message(3, &other));
  rig.run_ms(10);
  ASSERT_EQ(rig.out.size(), 3u);
  EXPECT_EQ(nettest::dhcp_option(rig.out[1].second, 53), std::vector<std::uint8_t>{5});
  EXPECT_EQ(nettest::dhcp_option(rig.out[2].second, 53), std::vector<std::uint8_t>{6});
}

TEST(Lan, WithoutDhcpNobodyAnswersAndArpIsAnsweredOnlyForTheRouter) {
  world::LanConfig c;
  c.dhcp = false;
  LanRig rig(c);
  rig.lan.receive(nettest::dhcp_message(1));
  rig.lan.receive(nettest::arp_request(kBoard, {192, 168, 1, 77}));
  rig.run_ms(5);
  EXPECT_TRUE(rig.out.empty());
  rig.lan.receive(nettest::arp_request(kBoard, c.gateway));
  rig.run_ms(5);
  ASSERT_EQ(rig.out.size(), 1u);
  const dev::Frame& r = rig.out[0].second;
  EXPECT_EQ(dev::get16(&r[14 + 6]), 2);  // reply
  // In the ARP body, which starts at byte 14, offset 8 is the sender's MAC and offset 24 the
  // target's IPv4 address.
  EXPECT_TRUE(std::equal(world::Lan::kRouterMac.begin(), world::Lan::kRouterMac.end(), r.begin() + 14 + 8));
  EXPECT_TRUE(std::equal(kBoard.begin(), kBoard.end(), r.begin() + 14 + 24));
}

struct EchoCase {
  const char* name;
  world::LanConfig config;
  std::vector<double> reply_after_ms;  // per request 1, 2, 3; < 0: no reply
  int identifier;
  // IPv4 header length of the reply in bytes: 20 plain, 24 with options.
  std::size_t ihl;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class LanEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(LanEcho, FarHostAnswersAsConfigured) {
  const EchoCase& tc = GetParam();
  LanRig rig(tc.config);
  // Each request gets its own 3000 ms window, longer than the largest configured delay of 1500 ms,
  // so a late reply is still counted for the request that caused it.
  for (std::uint16_t seq = 1; seq <= 3; ++seq) {
    const sim::Time sent = rig.cpu.now();
    rig.out.clear();
    rig.lan.receive(nettest::echo_request(kBoard, kTarget, 0xAFAF, seq));
    rig.run_ms(3000);
    const double want = tc.reply_after_ms[seq - 1];
    if (want < 0) {
      EXPECT_TRUE(rig.out.empty()) << "request " << seq;
      continue;
    }
    ASSERT_EQ(rig.out.size(), 1u) << "request " << seq;
    const dev::Frame& r = rig.out[0].second;
    EXPECT_NEAR(static_cast<double>(rig.out[0].first - sent) / 1e6, want, 1e-6);
    EXPECT_TRUE(dev::checksums_valid(r));
    // The low nibble counts 32-bit words: 5 gives 20 bytes, 6 gives 24.
    const std::size_t ihl = static_cast<std::size_t>(r[14] & 0x0F) * 4;
    EXPECT_EQ(ihl, tc.ihl);
    EXPECT_TRUE(std::equal(kTarget.begin(), kTarget.end(), r.begin() + 14 + 12));
    const std::uint8_t* icmp = &r[14 + ihl];
    EXPECT_EQ(icmp[0], 0);
    EXPECT_EQ(dev::get16(icmp + 4), tc.identifier);
    EXPECT_EQ(dev::get16(icmp + 6), seq);
    // The request's payload counts up from 0 to 31, so its last byte shows that the data came back
    // to the end.
    EXPECT_EQ(icmp[8 + 31], 31);
  }
  // Requests configured as lost are recorded too, so the count is 3 even where only two replies
  // came.
  EXPECT_EQ(rig.lan.echo_requests().size(), 3u);
}

// Starts from the default configuration, so each row below states only what it changes.
world::LanConfig with(std::function<void(world::LanConfig&)> f) {
  world::LanConfig c;
  f(c);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanEcho,
    ::testing::Values(
        EchoCase{"plain", {}, {12, 12, 12}, 0xAFAF, 20},
        EchoCase{"rtt", with([](auto& c) { c.rtt_ms = 40; }), {40, 40, 40}, 0xAFAF, 20},
        EchoCase{"lost", with([](auto& c) { c.lost_requests = {2}; }), {12, -1, 12}, 0xAFAF, 20},
        EchoCase{"late", with([](auto& c) { c.late_requests = {1}; c.late_ms = 1500; }), {1500, 12, 12}, 0xAFAF, 20},
        EchoCase{"other_id", with([](auto& c) { c.reply_identifier = 0x1234; }), {12, 12, 12}, 0x1234, 20},
        EchoCase{"ip_options", with([](auto& c) { c.reply_ip_options = true; }), {12, 12, 12}, 0xAFAF, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lan, MalformedFramesAreCountedAndIgnored) {
  LanRig rig({});
  rig.lan.receive(dev::Frame(5, 0));
  dev::Frame f = nettest::echo_request(kBoard, kTarget, 0xAFAF, 1);
  // The real length is 20 + 8 + 32 = 60 (0x003C); the new high byte makes it 0xFF3C, or 65340.
  f[14 + 2] = 0xFF;  // total length beyond the frame
  rig.lan.receive(f);
  dev::Frame g = nettest::echo_request(kBoard, kTarget, 0xAFAF, 1);
  // Byte 9 of the ICMP message is payload; the IP header stays valid, so only the ICMP checksum
  // can reject this frame.
  g[14 + 20 + 9] ^= 0xFF;  // the echo's own checksum is wrong
  rig.lan.receive(g);
  rig.run_ms(100);
  EXPECT_TRUE(rig.out.empty());
  EXPECT_EQ(rig.lan.counters().malformed, 3u);
}

// The network's faults, each alone: what the DHCP server answers a request for the offered
// address before and after 1 s, and who answers ARP for the router and for the offered address.
TEST(Lan, NetworkFaultsChangeOnlyTheirOwnAnswers) {
  struct Case {
    const char* name;
    void (*set)(world::LanConfig&);
    std::uint8_t dhcp_early, dhcp_late;  // 5 ACK, 6 NAK, 0 nothing
    bool router_arp, duplicate_arp;
  };
  const Case cases[] = {
      {"healthy", [](world::LanConfig&) {}, 5, 5, true, false},
      {"server NAKs", [](world::LanConfig& c) { c.dhcp_naks = true; }, 6, 6, true, false},
      {"server gone at 1 s", [](world::LanConfig& c) { c.dhcp_stops_at_ms = 1000; }, 5, 0, true, false},
      {"gateway silent on ARP", [](world::LanConfig& c) { c.gateway_answers_arp = false; }, 5, 5, false, false},
      {"another host holds the address", [](world::LanConfig& c) { c.duplicate_address = true; }, 5, 5, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    world::LanConfig c;
    k.set(c);
    LanRig rig(c);
    // Sends a REQUEST for kBoard and gives the type of the newest reply, or 0 if none came within
    // 10 ms. A reply without option 53 makes at(0) throw and fails the test.
    auto dhcp_answer = [&rig] {
      const std::size_t before = rig.out.size();
      rig.lan.receive(nettest::dhcp_message(3, &kBoard));
      rig.run_ms(10);
      if (rig.out.size() == before) return std::uint8_t{0};
      return nettest::dhcp_option(rig.out.back().second, 53).at(0);
    };
    EXPECT_EQ(dhcp_answer(), k.dhcp_early);
    // Together with the first 10 ms this puts the second request at 1010 ms, past the 1000 ms at
    // which the stopping server goes quiet.
    rig.run_ms(1000);
    EXPECT_EQ(dhcp_answer(), k.dhcp_late);
    // The stack's address check asks from 0.0.0.0; its gateway lookup from its own address.
    auto arp_from = [&rig](const world::Ipv4& from, const world::Ipv4& who) {
      const std::size_t before = rig.out.size();
      rig.lan.receive(nettest::arp_request(from, who));
      rig.run_ms(1);
      std::vector<world::Mac> senders;
      // Only frames that arrived after this request count, and each one's sender is kept, so an
      // extra answer fails the comparison as surely as a missing one.
      for (std::size_t i = before; i < rig.out.size(); ++i) {
        const dev::Frame& f = rig.out[i].second;
        senders.push_back({f[22], f[23], f[24], f[25], f[26], f[27]});
      }
      return senders;
    };
    const auto router = arp_from(kBoard, c.gateway);
    EXPECT_EQ(router, k.router_arp ? std::vector<world::Mac>{world::Lan::kRouterMac} : std::vector<world::Mac>{});
    const auto probe = arp_from({0, 0, 0, 0}, kBoard);
    EXPECT_EQ(probe, k.duplicate_arp ? std::vector<world::Mac>{world::Lan::kOtherHostMac} : std::vector<world::Mac>{});
  }
}

TEST(Lan, AFragmentFloodComesBackToBackAsPartsOfOneDatagramNeverWhole) {
  world::LanConfig c;
  c.flood = {.at_ms = 5, .frames = 4, .kind = world::LanConfig::Flood::Kind::Fragments, .mbit100 = true};
  LanRig rig(c);
  // The four frames start at 5 ms and take under 0.5 ms in all, so this window leaves room for a
  // fifth to show up as an error.
  rig.run_ms(10);
  ASSERT_EQ(rig.out.size(), 4u);
  for (std::size_t i = 0; i < rig.out.size(); ++i) {
    SCOPED_TRACE(i);
    const dev::Frame& f = rig.out[i].second;
    ASSERT_EQ(f.size(), 14u + 20 + 1480);
    EXPECT_TRUE(dev::checksums_valid(f));
    EXPECT_EQ(dev::get16(&f[14 + 4]), 0x4D00);                      // one datagram
    // Offsets are in units of 8 bytes, so the fragments carry 0, 185, 370 and 555 under the
    // more-fragments flag 0x2000; the second field reads 0x20B9.
    EXPECT_EQ(dev::get16(&f[14 + 6]), 0x2000 | (i * 1480 / 8));    // more to come, each further on
    // 8 + 1514 + 4 + 12 bytes at 100 Mbit/s: 123.04 us apart.
    EXPECT_EQ(rig.out[i].first, 5 * sim::kMs + i * 123040);
  }
}

}  // namespace
