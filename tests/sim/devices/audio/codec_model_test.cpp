// The codec model on its control bus and its audio lines, and the serial audio port that clocks
// it, on a bare simulated CPU: register frames, reset, identity, when the codec records and plays,
// frame rate and blocks, DMA flags at their frames, underrun and overrun.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "devices/dma.h"
#include "devices/i2c.h"
#include "devices/i2s.h"
#include "devices/nau88c22.h"
#include "sim/cpu.h"

namespace {

using dev::I2cTransfer;
using dev::Nau88c22;

constexpr sim::Time kTimeout = 10 * sim::kMs;

// A ramp on the input (left n, right -n, counting frames) and a recorder on the output.
class Ramp : public dev::CodecInput {
 public:
  std::int16_t next = 1;
  void read(std::int16_t* s, std::size_t frames, double) override {
    for (std::size_t i = 0; i < frames; ++i, ++next) {
      s[2 * i] = next;
      s[2 * i + 1] = static_cast<std::int16_t>(-next);
    }
  }
};
class Recorder : public dev::CodecOutput {
 public:
  std::vector<std::int16_t> samples;
  double rate = 0;
  void write(const std::int16_t* s, std::size_t frames, double r) override {
    samples.insert(samples.end(), s, s + 2 * frames);
    rate = r;
  }
};

// The configuration the audio test writes, as register and value.
const std::vector<std::pair<unsigned, unsigned>> kConfiguration{
    {1, 0x01F}, {2, 0x1FF}, {3, 0x1EF}, {6, 0x000}, {4, 0x010}, {52, 0x030}, {53, 0x130}};

class Codec : public ::testing::Test {
 protected:
  dev::I2cBus bus;
  Nau88c22 codec{{}};
  Ramp ramp;
  Recorder headphones;

  void SetUp() override {
    bus.attach(Nau88c22::kAddress, &codec);
    codec.plug_input(&ramp);
    codec.plug_output(&headphones);
  }
  dev::I2cOutcome::Status write(std::vector<std::uint8_t> bytes) {
    return bus.transfer(I2cTransfer{Nau88c22::kAddress, bytes, {}}, kTimeout).status;
  }
  void write_reg(unsigned reg, unsigned value) {
    ASSERT_EQ(write({static_cast<std::uint8_t>(reg << 1 | value >> 8), static_cast<std::uint8_t>(value)}),
              dev::I2cOutcome::Status::Ok);
  }
  std::array<std::uint8_t, 2> read_bytes(std::uint8_t address_byte) {
    std::array<std::uint8_t, 2> out{};
    const std::uint8_t a[1] = {address_byte};
    EXPECT_EQ(bus.transfer(I2cTransfer{Nau88c22::kAddress, a, out}, kTimeout).status, dev::I2cOutcome::Status::Ok);
    return out;
  }
  void configure() {
    for (auto [r, v] : kConfiguration) write_reg(r, v);
  }
  // Eight frames through the audio lines in the board's format.
  std::vector<std::int16_t> exchange(const std::vector<std::int16_t>& to_codec) {
    std::vector<std::int16_t> from(to_codec.size(), 7777);
    codec.frames({dev::I2sStandard::Philips, 16, 16, 48828.125, true}, to_codec.data(), from.data(),
                 to_codec.size() / 2);
    return from;
  }
};

TEST_F(Codec, TwoByteFrameWritesANineBitRegisterAndReadsComeBackBitEightFirst) {
  write_reg(53, 0x130);  // bytes 0x6B 0x30
  EXPECT_EQ(codec.reg(53), 0x130);
  EXPECT_EQ(read_bytes(0x6A), (std::array<std::uint8_t, 2>{0x01, 0x30}));
  EXPECT_EQ(read_bytes(0x7E), (std::array<std::uint8_t, 2>{0x00, 0x1A}));  // register 63: the ID
  EXPECT_EQ(read_bytes(0x7C), (std::array<std::uint8_t, 2>{0x00, 0x7F}));  // register 62: the revision
  // A third byte in one write transfer is refused.
  EXPECT_EQ(write({0x68, 0x12, 0x34}), dev::I2cOutcome::Status::Nack);
  EXPECT_EQ(codec.reg(52), 0x012);
}

TEST_F(Codec, RegisterZeroResetsEverythingAndTheIdentityIgnoresWrites) {
  configure();
  write_reg(63, 0x055);
  write_reg(62, 0x000);
  EXPECT_EQ(codec.reg(63), 0x1A);
  EXPECT_EQ(codec.reg(62), 0x7F);
  write_reg(0, 0x001);
  EXPECT_EQ(codec.reg(2), 0x000);
  EXPECT_EQ(codec.reg(4), 0x050) << "power-on interface: I2S, 24-bit words";
  EXPECT_EQ(codec.reg(53), 0x000);
}

TEST(CodecIdentity, AnotherPartAnswersWithItsOwnIdAndRevision) {
  dev::I2cBus bus;
  Nau88c22 codec{{.id = 0x1B, .revision = 0x7E}};
  bus.attach(Nau88c22::kAddress, &codec);
  std::array<std::uint8_t, 2> id{}, rev{};
  const std::uint8_t a63[1] = {0x7E}, a62[1] = {0x7C};
  bus.transfer(I2cTransfer{Nau88c22::kAddress, a63, id}, kTimeout);
  bus.transfer(I2cTransfer{Nau88c22::kAddress, a62, rev}, kTimeout);
  EXPECT_EQ(id, (std::array<std::uint8_t, 2>{0x00, 0x1B}));
  EXPECT_EQ(rev, (std::array<std::uint8_t, 2>{0x00, 0x7E}));
}

constexpr unsigned kNone = 0, kAll = 1000;
struct PathCase {
  const char* name;
  unsigned skip_reg;  // a configuration write left out (kNone, kAll: every one)
  bool records, plays;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class CodecPaths : public Codec, public ::testing::WithParamInterface<PathCase> {};

TEST_P(CodecPaths, RecordsAndPlaysOnlyWhatItsConfigurationPowered) {
  const PathCase& c = GetParam();
  for (auto [r, v] : kConfiguration) {
    if (r != c.skip_reg && c.skip_reg != kAll) write_reg(r, v);
  }
  const std::vector<std::int16_t> out{100, -100, 200, -200, 300, -300, 400, -400};
  const std::vector<std::int16_t> in = exchange(out);
  EXPECT_EQ(in, c.records ? (std::vector<std::int16_t>{1, -1, 2, -2, 3, -3, 4, -4}) : std::vector<std::int16_t>(8, 0));
  EXPECT_EQ(headphones.samples, c.plays ? out : std::vector<std::int16_t>(8, 0));
  EXPECT_EQ(ramp.next, 5) << "the input goes on whether the codec listens or not";
}

INSTANTIATE_TEST_SUITE_P(
    Configuration, CodecPaths,
    ::testing::Values(
        // all seven writes: the loop-back runs both ways
        PathCase{"Configured", kNone, true, true},
        // never configured at all: reset values
        PathCase{"Unconfigured", kAll, false, false},
        // bias and reference off: nothing analog works
        PathCase{"NoPower1", 1, false, false},
        // ADCs and headphone drivers off
        PathCase{"NoPower2", 2, false, false},
        // DACs and mixers off: records, plays nothing
        PathCase{"NoPower3", 3, true, false},
        // clock still from the PLL, which is off
        PathCase{"ClockLeftOnPll", 6, false, false},
        // interface left at 24-bit words: the 16-bit frames mean nothing to it
        PathCase{"WordLengthLeftAt24", 4, false, false},
        // headphone volumes are not modelled
        PathCase{"NoVolume", 53, true, true}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return i.param.name; });

TEST_F(Codec, ConfiguredCodecStaysSilentWithoutTheMasterClock) {
  configure();
  std::vector<std::int16_t> from(4, 9);
  const std::vector<std::int16_t> to{5, 6, 7, 8};
  codec.frames({dev::I2sStandard::Philips, 16, 16, 48828.125, false}, to.data(), from.data(), 2);
  EXPECT_EQ(from, std::vector<std::int16_t>(4, 0));
  EXPECT_EQ(headphones.samples, std::vector<std::int16_t>(4, 0));
}

// ---- the serial audio port, clocking the codec, with DMA1 streams 0 (receive) and 1 (transmit)

constexpr unsigned kRx = 39, kTx = 40;
constexpr int kSpi2Irq = 36;
constexpr std::array<int, 8> kIrqs{11, 12, 13, 14, 15, 16, 17, 47};

class Port : public Codec {
 protected:
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  double kernel_hz = 200e6;
  dev::I2s i2s{cpu.events(), mux, kRx, kTx, cpu.irq(kSpi2Irq), [this] { return kernel_hz; }};
  std::vector<std::int16_t> played, recorded;

  void SetUp() override {
    Codec::SetUp();
    configure();
    i2s.connect(&codec);
    ASSERT_TRUE(i2s.configure({dev::I2sStandard::Philips, 16, 16, true, 16}));
  }
  void stream(unsigned n, unsigned request, dev::DmaDirection d, std::vector<std::int16_t>& buffer,
              std::uint32_t items, bool circular) {
    dev::DmaStream& s = dma.stream(n);
    ASSERT_TRUE(s.configure({.direction = d, .periph_width = 2, .mem_width = 2, .mem_inc = true,
                             .circular = circular, .fifo = true, .fifo_threshold = 4}));
    mux.select(n, request);
    ASSERT_TRUE(s.set_transfer(0x40003830, reinterpret_cast<std::uintptr_t>(buffer.data()), items));
    s.set_interrupts(dev::DmaStream::kHt | dev::DmaStream::kTc);
    s.enable();
  }
  // Board time at which an interrupt line went pending, in frames of 20.48 us.
  std::vector<double> pending_at(int irq, sim::Time until) {
    std::vector<double> at;
    while (cpu.now() < until) {
      cpu.run_until(std::min(until, cpu.now() + 1 * sim::kUs));
      if (cpu.nvic_pending(irq)) {
        at.push_back(static_cast<double>(cpu.now()) / 20480.0);
        cpu.nvic_clear_pending(irq);
        dma.stream(irq == kIrqs[0] ? 0 : 1).clear(dev::DmaStream::kAllFlags);
      }
    }
    return at;
  }
};

TEST_F(Port, RunsAtTheRateTheKernelClockAndDividerGive) {
  i2s.enable();
  cpu.run_until(sim::kSec);
  i2s.disable();
  EXPECT_DOUBLE_EQ(i2s.frame_rate(), 48828.125);
  EXPECT_EQ(i2s.frames_clocked(), 48828u);
  kernel_hz = 0;  // the PLL stops: a port enabled now moves nothing
  i2s.enable();
  cpu.run_until(2 * sim::kSec);
  EXPECT_EQ(i2s.frames_clocked(), 48828u);
}

TEST_F(Port, HalfAndFullFlagsOfTheReceiveStreamComeAtTheirFrames) {
  recorded.assign(600, 0);
  played.assign(600, 0);
  stream(0, kRx, dev::DmaDirection::PeriphToMemory, recorded, 600, true);
  stream(1, kTx, dev::DmaDirection::MemoryToPeriph, played, 600, true);
  i2s.set_dma(true, true);
  i2s.enable();
  // 300 samples are 150 frames; in the second round the same again.
  EXPECT_EQ(pending_at(kIrqs[0], 610 * 20480), (std::vector<double>{150, 300, 450, 600}));
  EXPECT_EQ(recorded[0], 301) << "the second round has overwritten the first";
  EXPECT_EQ(recorded[599], -600);
}

TEST_F(Port, WhatTheTransmitStreamGivesIsPlayedAndWhatIsRecordedLandsInMemory) {
  recorded.assign(64, 0);
  played.resize(64);
  for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<std::int16_t>(1000 + i);
  stream(0, kRx, dev::DmaDirection::PeriphToMemory, recorded, 64, false);
  stream(1, kTx, dev::DmaDirection::MemoryToPeriph, played, 64, false);
  i2s.set_dma(true, true);
  i2s.enable();
  cpu.run_until(32 * 20480);
  std::vector<std::int16_t> want_recorded;
  for (std::int16_t f = 1; f <= 32; ++f) want_recorded.insert(want_recorded.end(), {f, static_cast<std::int16_t>(-f)});
  EXPECT_EQ(recorded, want_recorded);
  EXPECT_EQ(headphones.samples, played);
  EXPECT_EQ(i2s.status(), 0u);
}

TEST_F(Port, FramesWithoutStreamsUnderrunAndOverrunAndRaiseTheLineWhenAsked) {
  i2s.set_dma(true, true);
  i2s.enable();
  cpu.run_until(10 * 20480);
  i2s.disable();
  EXPECT_EQ(i2s.status(), dev::I2s::kOverrun | dev::I2s::kUnderrun);
  EXPECT_FALSE(cpu.nvic_pending(kSpi2Irq));
  EXPECT_EQ(headphones.samples, std::vector<std::int16_t>(20, 0)) << "underrun: zeros go out";
  i2s.set_error_interrupts(true);
  EXPECT_TRUE(cpu.nvic_pending(kSpi2Irq));
}

TEST_F(Port, DisableKeepsTheFramesThatEndedAndLosesTheOneCutShort) {
  i2s.enable();
  cpu.run_until(10 * 20480 + 5000);  // inside frame 11
  i2s.disable();
  EXPECT_EQ(i2s.frames_clocked(), 10u);
  EXPECT_EQ(ramp.next, 11);
  cpu.run_until(sim::kSec);
  EXPECT_EQ(i2s.frames_clocked(), 10u);
}

}  // namespace
