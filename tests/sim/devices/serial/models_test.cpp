// The serial line, the RS485 bus, the CAN bus and the FDCAN controller on a bare simulated CPU.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devices/can_bus.h"
#include "devices/fdcan.h"
#include "devices/rs485.h"
#include "devices/serial.h"
#include "sim/cpu.h"
#include "world/can_peer.h"

namespace {

const std::vector<std::uint8_t> kPing = {'1', '2', ' ', '3', '4', ' ', '5', '6', '\n', 0};

// ---------------------------------------------------------------- serial line

struct RateCase {
  double tx_baud, rx_baud;
  bool readable;
};

class SerialRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(SerialRates, ReceiverReadsTheLineAtItsOwnRate) {
  sim::Cpu cpu;
  bool line = true;
  dev::SerialRx rx(cpu.events(), [&] { return line; });
  dev::SerialTx tx(cpu.events(), [&](bool high, sim::Time at) {
    if (high == line) return;
    line = high;
    rx.line_changed(high, at);
  });
  dev::CharFormat tf, rf;
  tf.baud = GetParam().tx_baud;
  rf.baud = GetParam().rx_baud;
  rx.set_format(rf);
  rx.enable(true);
  std::vector<std::uint8_t> got;
  int framing = 0;
  rx.on_char = [&](const dev::SerialRx::Char& c) {
    got.push_back(c.byte);
    framing += c.framing_error ? 1 : 0;
  };
  bool done = false;
  tx.send_all(kPing, tf, cpu.now(), [&](sim::Time) { done = true; });
  cpu.run_until(100 * sim::kMs);
  ASSERT_TRUE(done);
  if (GetParam().readable) {
    EXPECT_EQ(got, kPing);
    EXPECT_EQ(framing, 0);
  } else {
    EXPECT_NE(got, kPing);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialRates,
                         ::testing::Values(RateCase{9600, 9600, true},
                                           // The USART6 divider: 100 MHz / 10417 against a true 9600.
                                           RateCase{100e6 / 10417, 9600, true},
                                           RateCase{9600, 9600 * 1.03, true},   // inside the tolerance
                                           RateCase{19200, 9600, false}, RateCase{9600, 19200, false},
                                           RateCase{9600, 9600 * 1.10, false}));

TEST(SerialLine, TenCharactersAt9600Take10_4ms) {
  dev::CharFormat f;
  f.baud = 9600;
  EXPECT_EQ(f.frame_time() * 10, 10 * 1041667u);
}

// ---------------------------------------------------------------- RS485 bus

TEST(Rs485Bus, IdleIsMarkAndContentionReadsAsMark) {
  dev::Rs485Bus bus;
  const int a = bus.add_driver("a"), b = bus.add_driver("b");
  std::vector<std::pair<bool, sim::Time>> seen;
  bus.listen([&](bool high, sim::Time at) { seen.emplace_back(high, at); });
  EXPECT_TRUE(bus.level());
  bus.set_input(a, false, 1);
  EXPECT_TRUE(bus.level()) << "a disabled driver does not drive";
  bus.set_enabled(a, true, 2);
  EXPECT_FALSE(bus.level());
  bus.set_enabled(b, true, 3);  // b idles high: the two fight
  EXPECT_TRUE(bus.level());
  bus.set_input(b, false, 4);
  EXPECT_FALSE(bus.level());
  bus.set_enabled(a, false, 5);
  bus.set_enabled(b, false, 6);
  EXPECT_TRUE(bus.level());
  // Each change reaches the listeners with the time it was made at.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, sim::Time>>{{false, 2}, {true, 3}, {false, 4}, {true, 6}}));
}

// A burst of interference on the bus against one 0x55 character (9600 8N1) and the receiver's
// three samples per bit, 6.5 us apart around the middle.
struct BurstCase {
  const char* what;
  double bit;        // the burst's start, in bit times from the character's start bit
  double offset_us;  // plus this
  double width_us;
  std::vector<std::uint8_t> bytes;  // what the receiver reads
  bool noise, framing;              // the flags of the last character
};

class Rs485Bursts : public ::testing::TestWithParam<BurstCase> {};

TEST_P(Rs485Bursts, MajorityOfThreeSamplesDecidesAndDisagreementIsNoise) {
  const BurstCase& c = GetParam();
  sim::Cpu cpu;
  dev::Rs485Bus bus;
  const int station = bus.add_driver("station");
  bus.set_enabled(station, true, 0);
  dev::CharFormat f;
  f.baud = 9600;
  dev::SerialRx rx(cpu.events(), [&] { return bus.level(); });
  rx.set_format(f);
  rx.enable(true);
  bus.listen([&](bool high, sim::Time at) { rx.line_changed(high, at); });
  std::vector<dev::SerialRx::Char> got;
  rx.on_char = [&](const dev::SerialRx::Char& ch) { got.push_back(ch); };
  dev::SerialTx tx(cpu.events(), [&](bool high, sim::Time at) { bus.set_input(station, high, at); });
  const sim::Time start = 3 * sim::kMs;
  const auto from = static_cast<sim::Time>(start + c.bit * 1e9 / f.baud + c.offset_us * 1e3);
  const auto to = static_cast<sim::Time>(from + c.width_us * 1e3);
  cpu.at(from, [&] { bus.set_interference(true, from); });
  cpu.at(to, [&] { bus.set_interference(false, to); });
  cpu.at(start, [&] { tx.send(0x55, f, start); });
  cpu.run_until(10 * sim::kMs);
  std::vector<std::uint8_t> bytes;
  for (const auto& ch : got) bytes.push_back(ch.byte);
  EXPECT_EQ(bytes, c.bytes) << c.what;
  ASSERT_FALSE(got.empty()) << c.what;
  EXPECT_EQ(got.back().noise_error, c.noise) << c.what;
  EXPECT_EQ(got.back().framing_error, c.framing) << c.what;
}

// Data bit 0 of 0x55 is the character's second bit (a one); its middle lies 1.5 bits in.
INSTANTIATE_TEST_SUITE_P(
    Bursts, Rs485Bursts,
    ::testing::Values(
        // Over the middle sample only: outvoted, the character is flagged noisy.
        BurstCase{"middle sample", 1.5, -2, 4, {0x55}, true, false},
        // Over the middle and the late sample: the bit turns, and the samples disagree.
        BurstCase{"two samples", 1.5, -2, 10, {0x54}, true, false},
        // Over all three: the bit turns and nothing looks wrong.
        BurstCase{"all three samples", 1.5, -10, 20, {0x54}, false, false},
        // Past the late sample: not seen at all.
        BurstCase{"between the samples", 1.5, 8, 20, {0x55}, false, false},
        // Over the stop bit's samples: a framing error, the data as sent.
        BurstCase{"stop bit", 9.5, -10, 20, {0x55}, false, true},
        // On the idle line, shorter than half a bit: the start bit is not confirmed.
        BurstCase{"idle, short", -15, 0, 20, {0x55}, false, false},
        // On the idle line, longer than half a bit: a character of ones before the real one.
        BurstCase{"idle, long", -15, 0, 60, {0xFF, 0x55}, false, false}));

// ---------------------------------------------------------------- CAN frames and bus

TEST(CanFrame, StuffBitsFollowTheContent) {
  dev::CanFrame alternating{0x555, false, false, 8, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  dev::CanFrame zeros{0x000, false, false, 8, {}};
  // 44 bits of frame around 64 data bits, plus stuff bits.
  EXPECT_GE(dev::can_frame_bits(alternating), 108u);
  EXPECT_LE(dev::can_frame_bits(alternating), 112u);
  EXPECT_GE(dev::can_frame_bits(zeros), 108u + 64 / 4);
  dev::CanFrame ping{0x123, false, false, 3, {0x12, 0x34, 0x56}};
  EXPECT_GE(dev::can_frame_bits(ping), 68u);
  EXPECT_LE(dev::can_frame_bits(ping), 68u + 12);
}

TEST(CanFrame, Crc15OfAnEmptyMessageIsZeroAndOfOneBitThePolynomial) {
  EXPECT_EQ(dev::can_crc15({}), 0);
  EXPECT_EQ(dev::can_crc15({true}), 0x4599);
}

// The controller as the program sets it up: 80 MHz kernel clock, prescaler 2, 1 + 239 + 80 quanta.
dev::Fdcan::Config program_config() {
  dev::Fdcan::Config c;
  c.prescaler = 2;
  c.seg1 = 239;
  c.seg2 = 80;
  c.sjw = 1;
  c.auto_retransmission = false;
  c.std_filters = 1;
  c.rx_fifo0_elements = 1;
  c.tx_fifo_elements = 1;
  return c;
}

// A node at the program's bit rate that only sends what a test asks it to.
struct Sender : dev::CanNode {
  double bit_rate() const override { return 125000; }
  double tolerance() const override { return 0.005; }
  void frame_received(const dev::CanFrame&) override {}
  void frame_sent(const dev::CanFrame&, Sent) override {}
};

struct CanFixture : ::testing::Test {
  sim::Cpu cpu;
  dev::CanBus bus{cpu.events()};
  std::uint32_t clock = 80'000'000;
  int irq0 = 0;
  dev::Fdcan fdcan{cpu.events(), bus, [this] { return clock; }, cpu.irq(19), cpu.irq(21), [] { return true; }};

  void SetUp() override {
    fdcan.configure(program_config());
    dev::Fdcan::StdFilter f;
    f.type = dev::Fdcan::FilterType::Mask;
    f.action = dev::Fdcan::FilterAction::ToFifo0;
    f.id1 = 0;
    f.id2 = 0x7FF;
    fdcan.set_filter(0, f);
    fdcan.start();
  }
};

TEST_F(CanFixture, ProgramTimingGives125kbitAndAPeerAtThatRateEchoes) {
  EXPECT_DOUBLE_EQ(fdcan.bit_rate(), 125000.0);
  world::CanPeer peer(cpu.events(), bus, {world::CanPeerConfig::Kind::Echo, 1.0, 125000.0, 0x200, 0.0});
  dev::CanFrame ping{0x123, false, false, 3, {0x12, 0x34, 0x56}};
  ASSERT_TRUE(fdcan.add_tx(ping));
  cpu.run_until(10 * sim::kMs);
  ASSERT_EQ(bus.history().size(), 2u);
  EXPECT_TRUE(bus.history()[0].acknowledged);
  // Bit time 8 us.
  EXPECT_EQ(bus.history()[0].end - bus.history()[0].start, dev::can_frame_bits(ping) * 8 * sim::kUs);
  dev::Fdcan::RxElement e;
  ASSERT_TRUE(fdcan.pop_rx(e));
  EXPECT_EQ(e.frame, ping);
  EXPECT_EQ(e.filter_index, 127u) << "0x123 matches no element: the global filter stored it";
  EXPECT_NE(fdcan.ir() & dev::Fdcan::kRf0n, 0u);
}

struct TimingCase {
  const char* what;
  std::uint32_t clock, prescaler, seg1, seg2;
  bool heard;
};

class CanTimings : public ::testing::TestWithParam<TimingCase> {};

TEST_P(CanTimings, OnlyTheProgramsBitTimingGetsTheEchoBack) {
  sim::Cpu cpu;
  dev::CanBus bus{cpu.events()};
  const TimingCase& t = GetParam();
  dev::Fdcan fdcan{cpu.events(), bus, [&] { return t.clock; }, cpu.irq(19), cpu.irq(21), [] { return true; }};
  auto c = program_config();
  c.prescaler = t.prescaler;
  c.seg1 = t.seg1;
  c.seg2 = t.seg2;
  fdcan.configure(c);
  fdcan.start();
  world::CanPeer peer(cpu.events(), bus, {world::CanPeerConfig::Kind::Echo, 1.0, 125000.0, 0x200, 0.0});
  ASSERT_TRUE(fdcan.add_tx({0x123, false, false, 3, {0x12, 0x34, 0x56}}));
  cpu.run_until(20 * sim::kMs);
  // Only at the program's timing does the echo reach Rx FIFO 0. (At a rate off by less than the
  // peer's tolerance the peer still hears the board, but the board, whose one-quantum jump width
  // allows 0.016 %, does not hear the peer.)
  EXPECT_EQ(fdcan.rx_fill(), t.heard ? 1u : 0u) << t.what;
  if (t.heard) {
    ASSERT_EQ(bus.history().size(), 2u);
    EXPECT_TRUE(bus.history()[0].acknowledged);
    EXPECT_TRUE(bus.history()[1].acknowledged);
  }
}

INSTANTIATE_TEST_SUITE_P(Timings, CanTimings,
                         ::testing::Values(TimingCase{"the program's", 80'000'000, 2, 239, 80, true},
                                           TimingCase{"prescaler 4", 80'000'000, 4, 239, 80, false},
                                           TimingCase{"one quantum more", 80'000'000, 2, 240, 80, false},
                                           TimingCase{"kernel clock 100 MHz", 100'000'000, 2, 239, 80, false},
                                           TimingCase{"no kernel clock", 0, 2, 239, 80, false}));

TEST_F(CanFixture, FilterElementZeroTakesIdentifierZeroAndTheFifoHoldsOneFrame) {
  world::CanPeer other(cpu.events(), bus, {world::CanPeerConfig::Kind::Silent, 1.0, 125000.0, 0x200, 0.0});
  // Frames from the other node.
  Sender sender;
  bus.attach(&sender);
  bus.request(&sender, {0x000, false, false, 1, {0xAA}});
  cpu.run_until(2 * sim::kMs);
  bus.request(&sender, {0x123, false, false, 1, {0xBB}});
  cpu.run_until(4 * sim::kMs);
  ASSERT_EQ(fdcan.rx_fill(), 1u);
  EXPECT_NE(fdcan.ir() & dev::Fdcan::kRf0l, 0u) << "the second frame found the FIFO full";
  dev::Fdcan::RxElement e;
  ASSERT_TRUE(fdcan.pop_rx(e));
  EXPECT_EQ(e.frame.id, 0x000u);
  EXPECT_EQ(e.filter_index, 0u);
  // With the global filter set to reject, a frame that matches no element is dropped.
  fdcan.set_global_filter(dev::Fdcan::NonMatching::Reject, dev::Fdcan::NonMatching::Reject);
  bus.request(&sender, {0x123, false, false, 1, {0xCC}});
  cpu.run_until(6 * sim::kMs);
  EXPECT_EQ(fdcan.rx_fill(), 0u);
}

TEST_F(CanFixture, RemoteFramesStoreNoDataAndExtendedFramesPassTheResetGlobalFilter) {
  Sender sender;
  bus.attach(&sender);
  bus.request(&sender, {0x123, false, true, 3, {0x12, 0x34, 0x56}});
  cpu.run_until(2 * sim::kMs);
  dev::Fdcan::RxElement e;
  ASSERT_TRUE(fdcan.pop_rx(e));
  EXPECT_TRUE(e.frame.remote);
  EXPECT_EQ(e.frame.dlc, 3u);
  EXPECT_EQ(e.frame.data, (std::array<std::uint8_t, 8>{})) << "a remote frame has no data field";
  bus.request(&sender, {0x123, true, false, 3, {0x12, 0x34, 0x56}});
  cpu.run_until(4 * sim::kMs);
  ASSERT_TRUE(fdcan.pop_rx(e));
  EXPECT_TRUE(e.frame.extended);
  EXPECT_EQ(e.frame.id, 0x123u);
  EXPECT_EQ(e.filter_index, 127u);
}

// Fault confinement of the program's single-shot controller, one ping every 10 ms.
struct ConfinementCase {
  const char* what;
  bool peer;        // a node that acknowledges is on the bus
  int destroyed;    // pings destroyed by error frames before the bus is quiet
  int then_sent;    // pings sent on the quiet bus afterwards
  std::uint32_t tec;
  bool passive, bus_off, last_acknowledged;
};

class CanConfinement : public ::testing::TestWithParam<ConfinementCase> {};

TEST_P(CanConfinement, ErrorCountsDecideErrorPassiveAndBusOff) {
  const ConfinementCase& c = GetParam();
  sim::Cpu cpu;
  dev::CanBus bus{cpu.events()};
  dev::Fdcan fdcan{cpu.events(), bus, [] { return 80'000'000u; }, cpu.irq(19), cpu.irq(21), [] { return true; }};
  fdcan.configure(program_config());
  fdcan.start();
  std::unique_ptr<world::CanPeer> peer;
  if (c.peer) peer = std::make_unique<world::CanPeer>(cpu.events(), bus, world::CanPeerConfig{world::CanPeerConfig::Kind::Silent});
  const sim::Time quiet = c.destroyed * 10 * sim::kMs;
  bus.disturb(0, quiet);
  const int pings = c.destroyed + c.then_sent;
  for (int i = 0; i < pings; ++i) {
    cpu.run_until(i * 10 * sim::kMs + sim::kMs);
    fdcan.add_tx({0x123, false, false, 3, {0x12, 0x34, 0x56}});
    cpu.run_until(i * 10 * sim::kMs + 5 * sim::kMs);
    while (fdcan.rx_fill() > 0) {
      dev::Fdcan::RxElement e;
      fdcan.pop_rx(e);
    }
  }
  EXPECT_EQ(fdcan.tx_error_count(), c.tec) << c.what;
  EXPECT_EQ(fdcan.error_passive(), c.passive) << c.what;
  EXPECT_EQ(fdcan.bus_off(), c.bus_off) << c.what;
  ASSERT_FALSE(bus.history().empty()) << c.what;
  EXPECT_EQ(bus.history().back().acknowledged, c.last_acknowledged) << c.what;
  if (c.bus_off) {
    EXPECT_EQ(fdcan.bit_rate(), 0.0) << "a bus-off controller takes no part in bus traffic";
    EXPECT_EQ(bus.history().size(), 32u) << "nothing goes out after the 32nd destroyed frame";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CanConfinement,
    ::testing::Values(
        // Fifteen destroyed frames: 120, still error-active.
        ConfinementCase{"15 destroyed", true, 15, 0, 120, false, false, false},
        // The sixteenth makes 128: error-passive, yet the next ping goes out and counts one off.
        ConfinementCase{"16 destroyed, then one good", true, 16, 1, 127, false, false, true},
        ConfinementCase{"16 destroyed", true, 16, 0, 128, true, false, false},
        // The thirty-second makes 256: bus-off, and a quiet bus brings nothing back.
        ConfinementCase{"32 destroyed, then three", true, 32, 3, 256, true, true, false},
        // Alone on the bus: ACK errors count only while error-active, so it never goes bus-off.
        ConfinementCase{"40 unacknowledged", false, 0, 40, 128, true, false, false}));

TEST_F(CanFixture, WithRetransmissionOnAnUnacknowledgedFrameGoesOutAgainAndAgain) {
  auto c = program_config();
  c.auto_retransmission = true;
  fdcan.configure(c);
  fdcan.start();
  ASSERT_TRUE(fdcan.add_tx({0x123, false, false, 3, {0x12, 0x34, 0x56}}));
  EXPECT_FALSE(fdcan.add_tx({0x124, false, false, 0, {}})) << "the Tx FIFO queue has one element";
  cpu.run_until(10 * sim::kMs);
  EXPECT_GT(bus.history().size(), 5u);
  for (const auto& r : bus.history()) EXPECT_FALSE(r.acknowledged);
}

}  // namespace
