// The DMA streams and the request multiplexer on a bare CPU: items move when the peripheral asks
// (or, memory to memory, at the bus rate), with the widths, FIFO, mode and flags the stream was set
// up with, and stop where they are on a stop or a bus error.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "devices/dma.h"
#include "fake_port.h"
#include "sim/cpu.h"

namespace {

using dev::DmaDirection;
using dev::DmaStream;
using dev::DmaStreamConfig;
using dmatest::FakePort;

constexpr unsigned kRequest = 75;  // the camera interface's request line
constexpr std::array<int, 8> kIrqs{11, 12, 13, 14, 15, 16, 17, 47};
constexpr unsigned kStream = 2;
constexpr std::uintptr_t kPeriphRegister = 0x48020028;  // where the driver says the register is
constexpr std::uint8_t kUntouched = 0xEE;

DmaStreamConfig p2m(unsigned pw, unsigned mw, bool fifo, bool mem_inc = true) {
  return {.direction = DmaDirection::PeriphToMemory, .periph_width = pw, .mem_width = mw, .mem_inc = mem_inc,
          .fifo = fifo};
}

class DmaTest : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  FakePort port;
  std::array<std::uint8_t, 64> mem{};

  void SetUp() override {
    mem.fill(kUntouched);
    mux.attach(kRequest, &port);
  }
  std::uintptr_t at(std::size_t offset = 0) { return reinterpret_cast<std::uintptr_t>(mem.data() + offset); }
  DmaStream& start(const DmaStreamConfig& c, std::uint32_t items, std::uint32_t interrupts = 0,
                   std::uintptr_t memory = 0) {
    DmaStream& s = dma.stream(kStream);
    EXPECT_TRUE(s.configure(c));
    mux.select(dma.channel(kStream), kRequest);
    EXPECT_TRUE(s.set_transfer(kPeriphRegister, memory == 0 ? at() : memory, items));
    s.set_interrupts(interrupts);
    s.enable();
    return s;
  }
  void request(unsigned n) {
    for (unsigned i = 0; i < n; ++i) mux.request(kRequest);
  }
  // The peripheral asks `n` times, `every` apart, the first `every` from now.
  void requests_every(sim::Time every, unsigned n) {
    for (unsigned i = 1; i <= n; ++i) cpu.after(i * every, [this] { mux.request(kRequest); });
  }
  // Bytes of `mem` that the stream has written so far.
  std::size_t written() const {
    std::size_t n = 0;
    for (std::uint8_t b : mem) n += b != kUntouched;
    return n;
  }
  std::vector<std::uint8_t> head(std::size_t n) const { return {mem.begin(), mem.begin() + n}; }
};

TEST_F(DmaTest, PeripheralToMemoryMovesOneItemPerRequestAtThatBoardTime) {
  DmaStream& s = start(p2m(4, 4, false), 4);
  requests_every(10 * sim::kUs, 4);
  cpu.run_until(25 * sim::kUs);  // two requests so far
  EXPECT_EQ(s.count(), 2u);
  EXPECT_EQ(head(12), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, kUntouched, kUntouched, kUntouched,
                                                  kUntouched}));
  EXPECT_TRUE(s.enabled());
  EXPECT_EQ(s.status(), DmaStream::kHt);

  cpu.run_until(45 * sim::kUs);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(written(), 16u);
  EXPECT_EQ(s.status(), DmaStream::kHt | DmaStream::kTc);
  EXPECT_FALSE(s.enabled()) << "a normal stream disables itself at the end";
  EXPECT_FALSE(mux.request(kRequest)) << "and takes no further request";
  EXPECT_FALSE(mux.request(kRequest + 1)) << "a request line no channel selects";
  EXPECT_EQ(written(), 16u);
}

// ---------------------------------------------------------------- widths and packing

struct IntoMemory {
  unsigned pw, mw;
  bool fifo, mem_inc;
  std::uint32_t items;
  std::vector<std::uint8_t> memory;  // the first 12 bytes afterwards
};

void PrintTo(const IntoMemory& c, std::ostream* os) {
  *os << c.pw << "-byte register into " << c.mw << "-byte memory" << (c.fifo ? " via FIFO" : " direct")
      << (c.mem_inc ? "" : " at a fixed address");
}

class PeripheralToMemory : public DmaTest, public ::testing::WithParamInterface<IntoMemory> {};

TEST_P(PeripheralToMemory, PacksThePeripheralItemsIntoMemory) {
  const IntoMemory& c = GetParam();
  DmaStream& s = start(p2m(c.pw, c.mw, c.fifo, c.mem_inc), c.items);
  request(c.items);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(head(12), c.memory);
  EXPECT_EQ(port.widths, std::vector<unsigned>(c.items, c.pw)) << "the register is read at its own width";
}

constexpr std::uint8_t E = kUntouched;
INSTANTIATE_TEST_SUITE_P(
    Widths, PeripheralToMemory,
    ::testing::Values(
        // byte register into word memory: four items make a word, first byte lowest
        IntoMemory{1, 4, true, true, 8, {1, 2, 3, 4, 5, 6, 7, 8, E, E, E, E}},
        // word register into half-word memory: unpacked, low half first
        IntoMemory{4, 2, true, true, 2, {1, 2, 3, 4, 5, 6, 7, 8, E, E, E, E}},
        // equal widths straight through without the FIFO
        IntoMemory{2, 2, false, true, 4, {1, 2, 3, 4, 5, 6, 7, 8, E, E, E, E}},
        // a fixed memory address keeps the last word the FIFO packed
        IntoMemory{1, 4, true, false, 8, {5, 6, 7, 8, E, E, E, E, E, E, E, E}},
        // without the FIFO the memory width is the register's: a fixed address keeps the last byte
        IntoMemory{1, 4, false, false, 8, {8, E, E, E, E, E, E, E, E, E, E, E}}));

struct OutOfMemory {
  unsigned pw, mw;
  bool fifo;
  std::uint32_t items;
  std::vector<std::uint32_t> port;  // the items the register received
};

void PrintTo(const OutOfMemory& c, std::ostream* os) {
  *os << c.mw << "-byte memory into a " << c.pw << "-byte register" << (c.fifo ? " via FIFO" : " direct");
}

class MemoryToPeripheral : public DmaTest, public ::testing::WithParamInterface<OutOfMemory> {};

TEST_P(MemoryToPeripheral, UnpacksMemoryIntoPeripheralItems) {
  const OutOfMemory& c = GetParam();
  for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<std::uint8_t>(i + 1);
  DmaStreamConfig cfg = p2m(c.pw, c.mw, c.fifo);
  cfg.direction = DmaDirection::MemoryToPeriph;
  DmaStream& s = start(cfg, c.items);
  EXPECT_TRUE(port.written.empty()) << "nothing leaves before the peripheral asks";
  request(c.items);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(port.written, c.port);
  EXPECT_EQ(port.widths, std::vector<unsigned>(c.items, c.pw));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, MemoryToPeripheral,
    ::testing::Values(
        // word memory out to a byte register, lowest byte first
        OutOfMemory{1, 4, true, 6, {1, 2, 3, 4, 5, 6}},
        // byte memory packed into word items
        OutOfMemory{4, 1, true, 2, {0x04030201, 0x08070605}},
        // half-words straight through without the FIFO
        OutOfMemory{2, 2, false, 3, {0x0201, 0x0403, 0x0605}}));

// ---------------------------------------------------------------- FIFO threshold

struct Threshold {
  bool fifo;
  unsigned quarters;  // of the 16-byte FIFO
};

void PrintTo(const Threshold& t, std::ostream* os) {
  if (t.fifo) {
    *os << t.quarters << "/4 threshold";
  } else {
    *os << "direct mode";
  }
}

class FifoThreshold : public DmaTest, public ::testing::WithParamInterface<Threshold> {};

TEST_P(FifoThreshold, MemorySeesTheDataInThresholdPiecesAndTheRestAtTheEnd) {
  DmaStreamConfig c = p2m(1, 4, GetParam().fifo);
  c.fifo_threshold = GetParam().quarters;
  start(c, 16);
  const std::size_t piece = GetParam().fifo ? 4 * GetParam().quarters : 1;
  for (std::size_t n = 1; n <= 16; ++n) {
    request(1);
    const std::size_t expected = n == 16 ? 16 : n / piece * piece;
    ASSERT_EQ(written(), expected) << "after request " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, FifoThreshold,
                         ::testing::Values(Threshold{true, 1},    // every word as soon as it is packed
                                           Threshold{true, 2},    // two words at a time
                                           Threshold{true, 3},    // three words, the last one at the end
                                           Threshold{true, 4},    // the whole FIFO
                                           Threshold{false, 4}));  // direct mode: every byte at once

// ---------------------------------------------------------------- circular mode and interrupts

TEST_F(DmaTest, CircularStreamRaisesHalfAndFullEveryRoundAndWrapsAround) {
  DmaStreamConfig c = p2m(2, 2, false);
  c.circular = true;
  DmaStream& s = start(c, 8, DmaStream::kHt | DmaStream::kTc);
  struct Seen {
    unsigned request;
    std::uint32_t flags;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (unsigned n = 1; n <= 17; ++n) {
    request(1);
    // What a handler does: take the flags and clear them.
    if (cpu.nvic_pending(kIrqs[kStream])) {
      seen.push_back({n, s.status()});
      s.clear(s.status());
      cpu.nvic_clear_pending(kIrqs[kStream]);
    }
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{4, DmaStream::kHt}, {8, DmaStream::kTc}, {12, DmaStream::kHt},
                                     {16, DmaStream::kTc}}));
  EXPECT_TRUE(s.enabled());
  EXPECT_EQ(s.count(), 7u) << "reloaded to 8, one item into the third round";
  // The third round started over at the buffer's start: the 17th half-word sits in the first.
  EXPECT_EQ(mem[0], 33);
  EXPECT_EQ(mem[1], 34);
  EXPECT_EQ(mem[2], 19) << "second round's item";
  EXPECT_EQ(mem[15], 32);
  EXPECT_EQ(mem[16], kUntouched);
}

int g_handled = 0;
void count_irq() { ++g_handled; }

TEST_F(DmaTest, InterruptLineFollowsItsEnableBitsAndWaitsPendingWhileTheNvicHasItOff) {
  g_handled = 0;
  const int irq = kIrqs[kStream];
  cpu.set_vector(irq, count_irq);
  cpu.nvic_set_priority(irq, 5);
  DmaStream& s = start(p2m(4, 4, false), 2, DmaStream::kTc);
  request(1);
  EXPECT_EQ(s.status(), DmaStream::kHt);
  EXPECT_FALSE(cpu.nvic_pending(irq)) << "half transfer has its interrupt off";

  request(1);
  cpu.run_until(sim::kMs);
  EXPECT_TRUE(cpu.nvic_pending(irq));
  EXPECT_EQ(g_handled, 0) << "the line is disabled in the interrupt controller";

  cpu.nvic_enable(irq);
  cpu.run_until(2 * sim::kMs);
  EXPECT_EQ(g_handled, 1);
  EXPECT_FALSE(cpu.nvic_pending(irq));
}

// ---------------------------------------------------------------- stops

TEST_F(DmaTest, StopInTheMiddleShowsWhatIsLeftAndEmptiesTheFifoIntoMemory) {
  DmaStream& s = start(p2m(1, 4, true), 32, DmaStream::kTc);
  requests_every(sim::kUs, 12);
  cpu.run_until(20 * sim::kUs);
  EXPECT_EQ(written(), 0u) << "twelve bytes wait in the FIFO for its threshold";

  s.disable();
  EXPECT_EQ(s.count(), 20u);
  EXPECT_EQ(written(), 12u);
  EXPECT_EQ(mem[11], 12);
  EXPECT_FALSE(s.enabled());
  EXPECT_EQ(s.status(), DmaStream::kTc) << "a stop ends like a transfer";
  EXPECT_TRUE(cpu.nvic_pending(kIrqs[kStream]));
  EXPECT_FALSE(mux.request(kRequest));
  EXPECT_EQ(written(), 12u);
}

TEST_F(DmaTest, StreamEnabledAgainAfterAStopStartsItsBufferOverWithTheItemsLeft) {
  for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<std::uint8_t>(i + 1);
  DmaStreamConfig c = p2m(1, 1, false);
  c.direction = DmaDirection::MemoryToPeriph;
  DmaStream& s = start(c, 8);
  request(5);
  s.disable();
  EXPECT_EQ(s.count(), 3u);
  s.clear(DmaStream::kAllFlags);
  s.enable();
  request(5);
  EXPECT_EQ(port.written, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 1, 2, 3}));
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.status(), DmaStream::kTc) << "half was passed before the stop";
}

// ---------------------------------------------------------------- transfer errors

enum class Fault { None, PortSilent, PortDetached, WriteClosed };

struct ErrorCase {
  const char* name;
  std::uintptr_t memory;  // 0: the test's buffer
  unsigned good;          // items that arrive before the fault
  Fault fault;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TransferError : public DmaTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TransferError, StopsTheStreamWithTheErrorFlagAndTheCountLeft) {
  const ErrorCase& c = GetParam();
  bool closed = false;
  memory.add_region(at(), mem.size(), [&closed](bool write) { return !(closed && write); });
  DmaStream& s = start(p2m(4, 4, false), 8, DmaStream::kTe, c.memory);
  request(c.good);
  switch (c.fault) {
    case Fault::None: break;
    case Fault::PortSilent: port.present = false; break;
    case Fault::PortDetached: mux.detach(kRequest); break;
    case Fault::WriteClosed: closed = true; break;
  }
  EXPECT_TRUE(mux.request(kRequest)) << "the request was taken, and failed";
  EXPECT_EQ(s.status() & DmaStream::kTe, DmaStream::kTe);
  EXPECT_FALSE(s.enabled());
  EXPECT_EQ(s.count(), 8 - c.good);
  EXPECT_TRUE(cpu.nvic_pending(kIrqs[kStream]));
  EXPECT_FALSE(mux.request(kRequest)) << "a failed stream takes nothing more";
  EXPECT_EQ(written(), 4u * c.good);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransferError,
    ::testing::Values(
        // the peripheral stops answering its data register
        ErrorCase{"port silent", 0, 3, Fault::PortSilent},
        // the peripheral is taken off its request line while its request is still raised
        ErrorCase{"port detached", 0, 3, Fault::PortDetached},
        // the buffer's region stops taking writes (a read-only window)
        ErrorCase{"write closed", 0, 3, Fault::WriteClosed},
        // the core's own DTCM, where task stacks live: no DMA master reaches it
        ErrorCase{"dtcm", 0x20000100, 0, Fault::None},
        // a host pointer cut down to 32 bits names nothing
        ErrorCase{"cut pointer", 0x5A3B2040, 0, Fault::None},
        // the bottom of the address space (the ITCM, and a null pointer) is not the DMA's either
        ErrorCase{"itcm", 4, 0, Fault::None}));

// ---------------------------------------------------------------- memory to memory

class MemoryToMemory : public DmaTest {
 protected:
  std::vector<std::uint32_t> src = std::vector<std::uint32_t>(1000), dst_a = std::vector<std::uint32_t>(1000),
                             dst_b = std::vector<std::uint32_t>(1000);
  void SetUp() override {
    DmaTest::SetUp();
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0xA5000000u + static_cast<std::uint32_t>(i);
  }
  DmaStream& copy(unsigned stream, std::vector<std::uint32_t>& dst, unsigned priority) {
    DmaStream& s = dma.stream(stream);
    EXPECT_TRUE(s.configure({.direction = DmaDirection::MemoryToMemory, .periph_width = 4, .mem_width = 4,
                             .periph_inc = true, .mem_inc = true, .priority = priority, .fifo = true}));
    EXPECT_TRUE(s.set_transfer(reinterpret_cast<std::uintptr_t>(src.data()),
                               reinterpret_cast<std::uintptr_t>(dst.data()), 1000));
    s.set_interrupts(DmaStream::kHt | DmaStream::kTc);
    s.enable();
    return s;
  }
};

TEST_F(MemoryToMemory, CopiesAtTheBusRateWithHalfAndFullAtTheirTimes) {
  DmaStream& s = copy(0, dst_a, 0);
  EXPECT_EQ(dst_a[0], 0u) << "nothing has moved at the moment of the start";
  cpu.run_until(2500 * sim::kNs);
  EXPECT_EQ(s.count(), 750u);
  EXPECT_EQ(dst_a[247], src[247]);
  EXPECT_EQ(dst_a[248], 0u) << "the last two words wait in the FIFO for its threshold";
  EXPECT_EQ(s.status(), 0u);

  cpu.run_until(1000 / 2 * dev::Dma::kItemTime - 1);
  EXPECT_EQ(s.status(), 0u);
  cpu.run_until(1000 / 2 * dev::Dma::kItemTime);
  EXPECT_EQ(s.status(), DmaStream::kHt);
  EXPECT_TRUE(cpu.nvic_pending(kIrqs[0]));

  cpu.run_until(1000 * dev::Dma::kItemTime);
  EXPECT_EQ(s.status(), DmaStream::kHt | DmaStream::kTc);
  EXPECT_FALSE(s.enabled());
  EXPECT_EQ(dst_a, src);
}

TEST_F(MemoryToMemory, HigherPriorityTakesTheBusAndTheOtherWaits) {
  DmaStream& low = copy(0, dst_a, 0);
  DmaStream* high = nullptr;
  cpu.at(sim::kUs, [&] { high = &copy(5, dst_b, 3); });
  cpu.run_until(11 * sim::kUs);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->status() & DmaStream::kTc, DmaStream::kTc) << "1 us to 11 us on the bus alone";
  EXPECT_EQ(dst_b, src);
  EXPECT_EQ(low.count(), 900u) << "the low one moved only during the first microsecond";

  cpu.run_until(20 * sim::kUs - 1);
  EXPECT_TRUE(low.enabled());
  cpu.run_until(20 * sim::kUs);
  EXPECT_FALSE(low.enabled());
  EXPECT_EQ(dst_a, src);
}

// ---------------------------------------------------------------- set-up rules

struct Rule {
  const char* name;
  DmaStreamConfig config;
  bool valid;
};

void PrintTo(const Rule& r, std::ostream* os) { *os << r.name; }

class SetUpRules : public DmaTest, public ::testing::WithParamInterface<Rule> {};

TEST_P(SetUpRules, AStreamTakesOnlyWhatTheHardwareAllows) {
  DmaStream& s = dma.stream(kStream);
  EXPECT_EQ(s.configure(GetParam().config), GetParam().valid);
}

DmaStreamConfig burst(unsigned mw, unsigned beats, unsigned quarters) {
  DmaStreamConfig c = p2m(mw, mw, true);
  c.mem_burst = beats;
  c.fifo_threshold = quarters;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Fifo, SetUpRules,
    ::testing::Values(
        // the camera stream as the program sets it up
        Rule{"word full single", p2m(4, 4, true), true},
        // bursts of four words fill the FIFO exactly
        Rule{"word inc4 full", burst(4, 4, 4), true},
        // a four-word burst does not fit half the FIFO
        Rule{"word inc4 half", burst(4, 4, 2), false},
        // three quarters is not a whole number of four half-word bursts
        Rule{"half inc4 3/4", burst(2, 4, 3), false},
        // sixteen bytes in one burst at a full FIFO
        Rule{"byte inc16 full", burst(1, 16, 4), true},
        Rule{"byte inc8 quarter", burst(1, 8, 1), false},
        // widths the bus does not have
        Rule{"three bytes", p2m(3, 4, false), false},
        // direct mode ignores the burst settings altogether
        Rule{"direct inc4 quarter", [] { auto c = burst(4, 4, 1); c.fifo = false; return c; }(), true}));

TEST_F(DmaTest, SetUpIsRefusedWhileTheStreamRuns) {
  DmaStream& s = start(p2m(4, 4, false), 4);
  EXPECT_FALSE(s.configure(p2m(2, 2, false)));
  EXPECT_FALSE(s.set_transfer(kPeriphRegister, at(), 2));
  EXPECT_EQ(s.config().periph_width, 4u);
  EXPECT_EQ(s.count(), 4u);
  s.disable();
  EXPECT_FALSE(s.set_transfer(kPeriphRegister, at(), DmaStream::kMaxItems + 1)) << "NDTR has 16 bits";
}

TEST_F(DmaTest, AChannelServesOnlyTheRequestItSelectsNow) {
  DmaStream& s = start(p2m(4, 4, false), 4);
  constexpr unsigned kOther = 300;  // beyond the request field: found without the table
  FakePort other;
  mux.attach(kOther, &other);
  EXPECT_EQ(mux.port(kOther), &other);
  // Moved to another request: the old one is not served any more, the new one is.
  mux.select(dma.channel(kStream), kOther);
  EXPECT_FALSE(mux.request(kRequest));
  EXPECT_EQ(mux.requests_until_flag(kRequest), 0u);
  EXPECT_TRUE(mux.request(kOther));
  EXPECT_EQ(s.count(), 3u);
  // And back: the other request no longer reaches the stream.
  mux.select(dma.channel(kStream), kRequest);
  EXPECT_FALSE(mux.request(kOther));
  EXPECT_EQ(mux.request_block(kRequest, 3), 3u);
  EXPECT_EQ(s.count(), 0u);
  mux.detach(kOther);
  EXPECT_EQ(mux.port(kOther), nullptr);
}

}  // namespace
