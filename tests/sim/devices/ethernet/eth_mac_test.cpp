// The MAC model: descriptor rings, receive buffer unavailable, the receive FIFO, transmit
// descriptors running out, checksum insertion and checking, link and speed.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "devices/eth_frame.h"
#include "devices/eth_mac.h"
#include "frames.h"
#include "sim/cpu.h"

namespace {

constexpr int kIrq = 61;

struct MacRig : ::testing::Test {
  sim::Cpu cpu;
  std::array<std::uint32_t, 6 * 4> rx_words{}, tx_words{};
  std::array<std::array<std::uint8_t, 1536>, 8> buffers{};
  std::vector<dev::Frame> wire;
  std::unique_ptr<dev::EthMac> mac;

  void make(dev::Ksz8081Config phy = {}) {
    sim::bind_cpu(&cpu);
    phy.autoNegotiationTime = 1'000'000;  // 1 ms
    mac = std::make_unique<dev::EthMac>(cpu.events(), cpu.irq(kIrq), phy);
    mac->reset(rx_words.data(), tx_words.data(), 1536);
    mac->set_mac_config(true, true);
    mac->on_wire_transmit = [this](const dev::Frame& f) { wire.push_back(f); };
    mac->set_interrupt_enable(dev::EthMac::kRi | dev::EthMac::kTi | dev::EthMac::kRbu);
    mac->start();
    cpu.run_until(5 * sim::kMs);  // the link comes up
  }
  void SetUp() override { make(); }
  void TearDown() override { sim::bind_cpu(nullptr); }

  dev::Frame udp(std::size_t len) { return nettest::udp_frame({10, 0, 0, 1}, {10, 0, 0, 2}, 1000, 2000, len); }
};

TEST_F(MacRig, FramesFillArmedDescriptorsInRingOrderAndMirrorOwnership) {
  mac->rx_arm(0, buffers[0].data());
  mac->rx_arm(1, buffers[1].data());
  EXPECT_EQ(rx_words[3] & dev::EthMac::kOwn, dev::EthMac::kOwn);
  mac->wire_receive(udp(100));
  ASSERT_TRUE(mac->rx_ready(0));
  EXPECT_FALSE(mac->rx_ready(1));
  EXPECT_EQ(mac->rx_length(0), 14u + 20 + 8 + 100);
  EXPECT_EQ(rx_words[3] & 0x7FFF, 142u);
  EXPECT_EQ(rx_words[3] & dev::EthMac::kOwn, 0u);
  EXPECT_TRUE(mac->status() & dev::EthMac::kRi);
  EXPECT_TRUE(cpu.nvic_pending(kIrq));
}

TEST_F(MacRig, WithoutBuffersTheDmaReportsUnavailableKeepsWhatFitsTheFifoAndResumes) {
  // Nothing armed: the first frames wait in the 2 KiB FIFO, the rest is lost.
  for (int i = 0; i < 4; ++i) mac->wire_receive(udp(600));  // 642 bytes each: three fit
  EXPECT_TRUE(mac->status() & dev::EthMac::kRbu);
  EXPECT_EQ(mac->counters().rx_fifo_dropped, 1u);
  mac->clear_status(dev::EthMac::kRbu);
  for (unsigned i = 0; i < 4; ++i) mac->rx_arm(i, buffers[i].data());
  cpu.run_until(cpu.now() + sim::kMs);
  EXPECT_TRUE(mac->rx_ready(0));
  EXPECT_TRUE(mac->rx_ready(1));
  EXPECT_TRUE(mac->rx_ready(2));
  EXPECT_FALSE(mac->rx_ready(3));
  EXPECT_EQ(mac->counters().rx_frames, 3u);
}

TEST_F(MacRig, TransmitTakesADescriptorPerBufferAndIsBusyWhenTheyRunOut) {
  std::vector<std::uint8_t> a(60, 1);
  std::vector<dev::EthMac::TxPiece> three = {{a.data(), 20}, {a.data(), 20}, {a.data(), 20}};
  std::vector<dev::EthMac::TxPiece> two = {{a.data(), 30}, {a.data(), 30}};
  int p1 = 1, p2 = 2, p3 = 3;
  ASSERT_TRUE(mac->tx_submit(three, false, &p1));
  EXPECT_FALSE(mac->tx_submit(two, false, &p2)) << "one descriptor left for two buffers";
  cpu.run_until(cpu.now() + sim::kMs);
  ASSERT_EQ(wire.size(), 1u);
  // Sent packets keep their descriptors until released.
  EXPECT_FALSE(mac->tx_submit(two, false, &p2));
  std::vector<void*> released;
  mac->tx_release([&](void* p) { released.push_back(p); });
  EXPECT_EQ(released, std::vector<void*>{&p1});
  EXPECT_TRUE(mac->tx_submit(two, false, &p2));
  EXPECT_TRUE(mac->tx_submit(two, false, &p3));
  cpu.run_until(cpu.now() + sim::kMs);
  released.clear();
  mac->tx_release([&](void* p) { released.push_back(p); });
  EXPECT_EQ(released, (std::vector<void*>{&p2, &p3}));
  EXPECT_EQ(mac->tx_free(), 4u);
}

TEST_F(MacRig, ChecksumsAreInsertedOnSendAndCheckedOnReceive) {
  dev::Frame f = udp(40);
  // As the stack hands it over with checksum offload: both checksum fields zero.
  f[14 + 10] = f[14 + 11] = 0;
  f[34 + 6] = f[34 + 7] = 0;
  std::vector<dev::EthMac::TxPiece> one = {{f.data(), static_cast<std::uint32_t>(f.size())}};
  ASSERT_TRUE(mac->tx_submit(one, true, nullptr));
  cpu.run_until(cpu.now() + sim::kMs);
  ASSERT_EQ(wire.size(), 1u);
  EXPECT_TRUE(dev::checksums_valid(wire[0]));
  EXPECT_EQ(dev::inet_checksum(&wire[0][14], 20), 0);
  EXPECT_NE(dev::get16(&wire[0][34 + 6]), 0);

  mac->rx_arm(0, buffers[0].data());
  dev::Frame bad = wire[0];
  bad[50] ^= 0x01;  // a payload byte: the UDP checksum no longer holds
  mac->wire_receive(bad);
  EXPECT_EQ(mac->counters().rx_checksum_dropped, 1u);
  EXPECT_FALSE(mac->rx_ready(0));
  mac->wire_receive(wire[0]);
  EXPECT_TRUE(mac->rx_ready(0));
}

TEST_F(MacRig, NothingPassesWithoutLinkOrAtAnotherSpeed) {
  mac->rx_arm(0, buffers[0].data());
  mac->set_mac_config(false, true);  // the PHY runs at 100 Mbit/s
  mac->wire_receive(udp(10));
  EXPECT_EQ(mac->counters().rx_no_link_dropped, 1u);
  mac->set_mac_config(true, true);
  mac->phy().pullCable(cpu.now());
  mac->wire_receive(udp(10));
  EXPECT_EQ(mac->counters().rx_no_link_dropped, 2u);
  EXPECT_FALSE(mac->rx_ready(0));
}

TEST(EthFrame, ChecksumOffloadHandlesEachProtocolAndLeavesOtherFramesAlone) {
  dev::Frame icmp = nettest::echo_request({10, 0, 0, 2}, {10, 0, 0, 1}, 0xAFAF, 1);
  EXPECT_TRUE(dev::checksums_valid(icmp));
  icmp[14 + 20 + 2] ^= 0xFF;
  EXPECT_FALSE(dev::checksums_valid(icmp));
  dev::insert_checksums(icmp);
  EXPECT_TRUE(dev::checksums_valid(icmp));

  dev::Frame arp = nettest::arp_request({10, 0, 0, 2}, {10, 0, 0, 1});
  const dev::Frame before = arp;
  dev::insert_checksums(arp);
  EXPECT_EQ(arp, before);
  EXPECT_TRUE(dev::checksums_valid(arp));

  // An IPv4 header whose total length runs past the frame is refused, not read beyond it.
  dev::Frame cut = nettest::udp_frame({1, 2, 3, 4}, {5, 6, 7, 8}, 1, 2, 100);
  cut.resize(60);
  EXPECT_FALSE(dev::checksums_valid(cut));
  dev::insert_checksums(cut);  // must not touch bytes it does not have
}

}  // namespace

namespace {

// The management bus under each fault, before and after the fault's time: what a read of the
// identifier gives (nothing: the frame never completed), whether the busy flag then stays set,
// and whether the link still carries frames.
TEST(EthMacMdio, EachBusFaultActsFromItsTimeOn) {
  using F = dev::EthMac::MdioFault;
  struct Case {
    const char* name;
    bool fitted;
    F fault;
    std::optional<std::uint16_t> before, after;
    bool busy_after, link_after;
  };
  const Case cases[] = {
      {"healthy", true, F::None, 0x0022, 0x0022, false, true},
      {"no PHY: the pull-up, never a link", false, F::None, 0xFFFF, 0xFFFF, false, false},
      {"line left floating: the PHY still links", true, F::Floating, 0x0022, 0xFFFF, false, true},
      {"line held low", true, F::Low, 0x0022, 0x0000, false, true},
      {"interface hung: no answer, busy for good", true, F::Stuck, 0x0022, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Cpu cpu;
    sim::bind_cpu(&cpu);
    dev::Ksz8081Config phy;
    phy.address = 3;
    phy.autoNegotiationTime = sim::kMs;
    dev::EthMac mac(cpu.events(), cpu.irq(kIrq), phy);
    mac.set_phy_fitted(c.fitted);
    mac.set_mdio_fault(c.fault, 10 * sim::kMs);
    mac.set_mac_config(true, true);
    mac.start();
    cpu.run_until(5 * sim::kMs);
    EXPECT_EQ(mac.mdio_read(3, 2), c.before);
    EXPECT_EQ(mac.mdio_busy(), false);
    cpu.run_until(10 * sim::kMs);
    EXPECT_EQ(mac.mdio_read(3, 2), c.after);
    EXPECT_EQ(mac.mdio_busy(), c.busy_after);
    // A stuck interface takes no further frame, writes included.
    EXPECT_EQ(mac.mdio_write(3, 0, 0x3100), !c.busy_after);
    dev::Frame f = nettest::udp_frame({10, 0, 0, 1}, {10, 0, 0, 2}, 1, 2, 20);
    mac.wire_receive(f);
    EXPECT_EQ(mac.counters().rx_no_link_dropped, c.link_after ? 0u : 1u);
    sim::bind_cpu(nullptr);
  }
}

TEST(EthMacMdio, AnotherChipAnswersItsOwnIdentifier) {
  sim::Cpu cpu;
  sim::bind_cpu(&cpu);
  dev::Ksz8081Config phy;
  phy.id1 = 0x0007;
  phy.id2 = 0xC131;
  dev::EthMac mac(cpu.events(), cpu.irq(kIrq), phy);
  EXPECT_EQ(mac.mdio_read(0, 2), std::optional<std::uint16_t>(0x0007));
  EXPECT_EQ(mac.mdio_read(0, 3), std::optional<std::uint16_t>(0xC131));
  sim::bind_cpu(nullptr);
}

}  // namespace
