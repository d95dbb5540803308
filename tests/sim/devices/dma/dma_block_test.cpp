// Blocks of requests (a peripheral that moves many items at one board time) against the same
// requests one by one: memory, the count, the flags and what the peripheral saw agree after every
// block, whatever the widths, FIFO, mode or fault.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "devices/dma.h"
#include "fake_port.h"
#include "sim/cpu.h"

namespace {

using dev::DmaDirection;
using dev::DmaStream;
using dev::DmaStreamConfig;

constexpr unsigned kRequest = 39;
constexpr std::array<int, 8> kIrqs{11, 12, 13, 14, 15, 16, 17, 47};
constexpr std::uint8_t kUntouched = 0xEE;

// A data register that stops answering after `answers` items (negative: never).
class CountingPort : public dmatest::FakePort {
 public:
  int answers = -1;
  bool dma_read(unsigned bytes, std::uint32_t* value) override { return take() && FakePort::dma_read(bytes, value); }
  bool dma_write(unsigned bytes, std::uint32_t value) override { return take() && FakePort::dma_write(bytes, value); }

 private:
  bool take() { return answers < 0 || answers-- > 0; }
};

struct Case {
  const char* name;
  DmaStreamConfig config;
  std::uint32_t items;
  std::size_t region;  // bytes of the buffer that memory answers for (the rest is a bus error)
  int port_answers;    // items before the register fails; negative: never
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

DmaStreamConfig make(DmaDirection d, unsigned pw, unsigned mw, bool fifo, unsigned threshold, bool circular) {
  return {.direction = d, .periph_width = pw, .mem_width = mw, .mem_inc = true, .circular = circular,
          .fifo = fifo, .fifo_threshold = threshold};
}

// One stream with its world; two of them run the same case, one per request and one per block.
struct Rig {
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  CountingPort port;
  std::array<std::uint8_t, 256> mem{};

  explicit Rig(const Case& c) {
    for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<std::uint8_t>(i < 128 ? i * 3 : kUntouched);
    const auto base = reinterpret_cast<std::uintptr_t>(mem.data());
    // Board space: below it, the host side of DmaMemory would let any mapped page through.
    memory.add_region(base, c.region);
    port.answers = c.port_answers;
    mux.attach(kRequest, &port);
    DmaStream& s = dma.stream(0);
    EXPECT_TRUE(s.configure(c.config));
    mux.select(0, kRequest);
    EXPECT_TRUE(s.set_transfer(0x40003830, base, c.items));
    s.enable();
  }
  DmaStream& stream() { return dma.stream(0); }
};

class Block : public ::testing::TestWithParam<Case> {};

TEST_P(Block, MovesWhatTheSameRequestsOneByOneMove) {
  const Case& c = GetParam();
  Rig single(c), bulk(c);
  // Sizes that straddle the FIFO threshold, the half point and, circular, the wrap.
  const std::vector<std::size_t> blocks{1, 3, 8, 2, 13, 5, 1, 21, 7, 40, 9, 64};
  std::size_t step = 0;
  for (const std::size_t n : blocks) {
    std::size_t taken_single = 0;
    for (std::size_t i = 0; i < n; ++i) taken_single += single.mux.request(kRequest) ? 1 : 0;
    const std::uint32_t until = bulk.mux.requests_until_flag(kRequest);
    EXPECT_EQ(bulk.mux.request_block(kRequest, n), taken_single) << "block " << step;
    EXPECT_EQ(bulk.stream().count(), single.stream().count()) << "block " << step;
    EXPECT_EQ(bulk.stream().status(), single.stream().status()) << "block " << step;
    EXPECT_EQ(bulk.stream().enabled(), single.stream().enabled()) << "block " << step;
    EXPECT_EQ(bulk.mem, single.mem) << "block " << step;
    EXPECT_EQ(bulk.port.written, single.port.written) << "block " << step;
    EXPECT_EQ(bulk.port.next, single.port.next) << "block " << step;
    // The flags rise exactly where the stream said they would.
    if (until != 0 && n < until) {
      EXPECT_EQ(single.stream().status() & (DmaStream::kHt | DmaStream::kTc), 0u) << "block " << step;
    }
    single.stream().clear(DmaStream::kAllFlags);
    bulk.stream().clear(DmaStream::kAllFlags);
    ++step;
  }
  EXPECT_EQ(bulk.mux.requests(), single.mux.requests());
  EXPECT_EQ(bulk.mux.served(), single.mux.served());
}

constexpr auto P2M = DmaDirection::PeriphToMemory;
constexpr auto M2P = DmaDirection::MemoryToPeriph;

INSTANTIATE_TEST_SUITE_P(
    Streams, Block,
    ::testing::Values(
        // the camera: words into memory through a full FIFO, one frame
        Case{"CameraWordsFullFifo", make(P2M, 4, 4, true, 4, false), 40, 256, -1},
        // audio receive and transmit: half-words, full FIFO, going round
        Case{"AudioReceiveCircular", make(P2M, 2, 2, true, 4, true), 24, 256, -1},
        Case{"AudioTransmitCircular", make(M2P, 2, 2, true, 4, true), 24, 256, -1},
        // half-words packed into words at a half-full threshold
        Case{"PackingHalfThreshold", make(P2M, 2, 4, true, 2, false), 50, 256, -1},
        // words unpacked into bytes towards the peripheral
        Case{"UnpackingToBytes", make(M2P, 1, 4, true, 4, false), 90, 256, -1},
        // direct mode, bytes, odd count
        Case{"DirectBytes", make(P2M, 1, 1, false, 4, false), 77, 256, -1},
        // memory ends inside the buffer: the error comes at the item that reaches past it
        Case{"MemoryEndsMidBlockReceive", make(P2M, 4, 4, true, 4, false), 40, 52, -1},
        Case{"MemoryEndsMidBlockTransmit", make(M2P, 2, 2, true, 4, false), 60, 30, -1},
        // the register stops answering in the middle of a block
        Case{"RegisterFailsReceive", make(P2M, 2, 2, true, 4, false), 60, 256, 17},
        Case{"RegisterFailsTransmit", make(M2P, 2, 2, true, 4, true), 60, 256, 29}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(BlockRequests, NoStreamOnTheRequestTakesNothingAndHasNoFlagAhead) {
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  EXPECT_EQ(mux.requests_until_flag(kRequest), 0u);
  EXPECT_EQ(mux.request_block(kRequest, 10), 0u);
  EXPECT_EQ(mux.requests(), 10u);
  EXPECT_EQ(mux.served(), 0u);
}

}  // namespace
