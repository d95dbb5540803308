// The driver layer's stream calls over the DMA model: a stream set up as the program's Init says,
// transfers started with and without interrupts, the callbacks out of the stream interrupt, and
// both aborts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/dma.h"
#include "audio_stream_init.h"
#include "fake_port.h"
#include "hal_dma.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace {

using dmatest::FakePort;

// In stream order, so an entry's index is its stream number; the numbers are not consecutive, as
// stream 7's vector stands apart from those of streams 0 to 6.
constexpr std::array<int, 8> kIrqs{DMA1_Stream0_IRQn, DMA1_Stream1_IRQn, DMA1_Stream2_IRQn, DMA1_Stream3_IRQn,
                                   DMA1_Stream4_IRQn, DMA1_Stream5_IRQn, DMA1_Stream6_IRQn, DMA1_Stream7_IRQn};
// SPI2's data registers, as the serial audio driver hands them to the streams.
constexpr std::uintptr_t kSpi2Rxdr = 0x40003830, kSpi2Txdr = 0x40003820;

// A callback and the board time it ran at, in whole microseconds (the driver's own register
// accesses add a few nanoseconds).
struct Call {
  std::string what;
  sim::Time at_us;
  // Lets a test compare the whole list of calls at once: order, name and time must all match.
  bool operator==(const Call&) const = default;
};
void PrintTo(const Call& c, std::ostream* os) { *os << c.what << "@" << c.at_us << "us"; }

// Callbacks and vectors are plain functions: they report here.
std::vector<Call> g_calls;
// A vector takes no arguments, so the handle it serves is kept here; SetUp points it at the
// fixture's handle and TearDown clears it.
DMA_HandleTypeDef* g_stream0 = nullptr;

// The division drops the remainder, so a callback a few nanoseconds after 40 us is recorded as 40.
void record(const char* what) { g_calls.push_back({what, sim::cpu().now() / sim::kUs}); }
void on_half(DMA_HandleTypeDef*) { record("half"); }
void on_complete(DMA_HandleTypeDef*) { record("complete"); }
void on_error(DMA_HandleTypeDef*) { record("error"); }
void on_abort(DMA_HandleTypeDef*) { record("abort"); }
void stream0_irq() { HAL_DMA_IRQHandler(g_stream0); }

// The audio receive stream as the program sets it up.
DMA_InitTypeDef receive_init() { return dmatest::audio_stream_init(DMA_REQUEST_SPI2_RX, DMA_PERIPH_TO_MEMORY); }

// Member order matters: dma1 is built from cpu, mux and memory, so it has to be declared after
// them and is destroyed before them.
class HalDma : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma1{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  dev::Devices devices;
  FakePort port;
  DMA_HandleTypeDef h{};
  // Longer than the longest transfer here (8 items), so the half-words behind a transfer stay zero
  // and a test can check that nothing ran past the end.
  std::array<std::uint16_t, 16> buffer{};

  // HAL_DMA_Init is left to each test, so that a test can still change h.Init or the callbacks
  // first. The CPU and the device table have to be bound before any driver call.
  void SetUp() override {
    sim::bind_cpu(&cpu);
    devices.add("DMA1", &dma1);
    dev::bind_devices(&devices);
    mux.attach(DMA_REQUEST_SPI2_RX, &port);
    g_calls.clear();
    g_stream0 = &h;
    cpu.set_vector(DMA1_Stream0_IRQn, stream0_irq);
    cpu.nvic_set_priority(DMA1_Stream0_IRQn, 5);
    cpu.nvic_enable(DMA1_Stream0_IRQn);
    h.Instance = DMA1_Stream0;
    h.Init = receive_init();
    h.XferHalfCpltCallback = on_half;
    h.XferCpltCallback = on_complete;
    h.XferErrorCallback = on_error;
    h.XferAbortCallback = on_abort;
  }
  // The globals point into this fixture, which is destroyed after each test, so they are cleared
  // before its members go.
  void TearDown() override {
    g_stream0 = nullptr;
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  // Goes through hal::dma_start because the buffer is host memory: its address may need 64 bits,
  // while HAL_DMA_Start_IT takes 32-bit addresses. The last argument asks for the stream
  // interrupts.
  HAL_StatusTypeDef start_it(std::uint32_t items) {
    return hal::dma_start(&h, kSpi2Rxdr, reinterpret_cast<std::uintptr_t>(buffer.data()), items, true);
  }
  // The codec's receive slots: one half-word every 10 us from now.
  void requests(unsigned n) {
    // Counts from 1, so the first request comes after 10 us and not at once. This just schedules
    // them: no item moves until run_for lets the time pass.
    for (unsigned i = 1; i <= n; ++i) {
      cpu.after(i * 10 * sim::kUs, [this] { mux.request(DMA_REQUEST_SPI2_RX); });
    }
  }
  void run_for(sim::Time dt) { cpu.run_until(cpu.now() + dt); }
};

constexpr sim::Time us(sim::Time n) { return n * sim::kUs; }

TEST_F(HalDma, InitKeepsTheProgramSettingsAndSetsUpTheStreamAndItsRequest) {
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  const DMA_InitTypeDef as_set = receive_init();
  // The driver must leave the caller's settings untouched, so they are compared with a fresh copy
  // from the same function.
  EXPECT_EQ(std::memcmp(&h.Init, &as_set, sizeof as_set), 0);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_NONE);
  const dev::DmaStreamConfig& c = dma1.stream(0).config();
  EXPECT_EQ(c.direction, dev::DmaDirection::PeriphToMemory);
  EXPECT_EQ(c.periph_width, 2u);
  EXPECT_EQ(c.mem_width, 2u);
  EXPECT_TRUE(c.mem_inc);
  EXPECT_FALSE(c.periph_inc);
  EXPECT_FALSE(c.circular);
  EXPECT_TRUE(c.fifo);
  EXPECT_EQ(c.fifo_threshold, 4u);
  EXPECT_EQ(mux.selected(0), DMA_REQUEST_SPI2_RX);
  EXPECT_EQ(mux.selected(1), 0u) << "only the handle's own channel";
}

// The change is applied to the handle SetUp has filled in, so a case names just what differs from
// the audio receive stream.
struct InitCase {
  const char* name;
  void (*change)(DMA_HandleTypeDef&);
  HAL_StatusTypeDef status;
};
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

class HalDmaInit : public HalDma, public ::testing::WithParamInterface<InitCase> {};

TEST_P(HalDmaInit, RefusesSettingsTheStreamCannotTake) {
  GetParam().change(h);
  EXPECT_EQ(HAL_DMA_Init(&h), GetParam().status);
  EXPECT_EQ(HAL_DMA_GetError(&h), GetParam().status == HAL_OK ? HAL_DMA_ERROR_NONE : HAL_DMA_ERROR_PARAM);
  // A refused Init leaves the handle READY as well, so the state does not tell success from
  // failure; the returned status and the error code do.
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HalDmaInit,
    ::testing::Values(
        // the camera stream: words, FIFO full
        InitCase{"camera", [](DMA_HandleTypeDef& d) {
                   d.Instance = DMA1_Stream2;
                   d.Init.PeriphDataAlignment = DMA_PDATAALIGN_WORD;
                   d.Init.MemDataAlignment = DMA_MDATAALIGN_WORD;
                 }, HAL_OK},
        // the USART2 streams: bytes in direct mode, the FIFO fields left at zero
        InitCase{"usart direct", [](DMA_HandleTypeDef& d) {
                   d.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
                   d.Init.FIFOThreshold = 0;
                   d.Init.PeriphDataAlignment = DMA_PDATAALIGN_BYTE;
                   d.Init.MemDataAlignment = DMA_MDATAALIGN_BYTE;
                 }, HAL_OK},
        // a DMA2 stream copying memory in bursts that fill the FIFO
        InitCase{"dma2 copy", [](DMA_HandleTypeDef& d) {
                   // The fixture registers a model for DMA1 alone, so this case also needs Init to
                   // pass for a controller that has none.
                   d.Instance = DMA2_Stream7;
                   d.Init.Request = DMA_REQUEST_MEM2MEM;
                   d.Init.Direction = DMA_MEMORY_TO_MEMORY;
                   d.Init.MemDataAlignment = DMA_MDATAALIGN_WORD;
                   d.Init.MemBurst = DMA_MBURST_INC4;
                 }, HAL_OK},
        // four words in one burst do not fit half the FIFO
        InitCase{"burst over threshold", [](DMA_HandleTypeDef& d) {
                   // Four beats of 4 bytes make 16 bytes, while half of the 16-byte FIFO is 8.
                   d.Init.MemDataAlignment = DMA_MDATAALIGN_WORD;
                   d.Init.MemBurst = DMA_MBURST_INC4;
                   d.Init.FIFOThreshold = DMA_FIFO_THRESHOLD_HALFFULL;
                 }, HAL_ERROR},
        // the peripheral flow-control mode is not one this board's streams have
        InitCase{"flow control", [](DMA_HandleTypeDef& d) { d.Init.Mode = 0x20; }, HAL_ERROR},
        // an Instance that names no stream
        InitCase{"no stream", [](DMA_HandleTypeDef& d) { d.Instance = &d; }, HAL_ERROR}));

TEST_F(HalDma, StartItCallsHalfAndCompleteFromTheStreamInterruptEveryRound) {
  h.Init.Mode = DMA_CIRCULAR;
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  ASSERT_EQ(start_it(8), HAL_OK);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_BUSY);
  // Two rounds of 8 items at 10 us each: half falls on items 4 and 12 (40 and 120 us), complete on
  // items 8 and 16 (80 and 160 us).
  requests(16);
  run_for(us(200));
  EXPECT_EQ(g_calls, (std::vector<Call>{{"half", 40}, {"complete", 80}, {"half", 120}, {"complete", 160}}));
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_BUSY) << "a circular transfer goes on";
  // The counter is reloaded at the end of a round, so after exactly two rounds it reads 8 and not
  // 0.
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&h), 8u);
  // The port gives two bytes per item, low byte first. Item 9 takes bytes 17 and 18 (0x11, 0x12),
  // which makes 0x1211; item 16 takes 31 and 32, which makes 0x201F.
  EXPECT_EQ(buffer[0], 0x1211) << "the second round wrote over the first";
  EXPECT_EQ(buffer[7], 0x201F);

  // This abort finishes in the stream interrupt: the state stays ABORT until the clock runs on,
  // and then the callback comes and the handle is READY and unlocked.
  ASSERT_EQ(HAL_DMA_Abort_IT(&h), HAL_OK);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_ABORT);
  run_for(us(1));
  EXPECT_EQ(g_calls.back(), (Call{"abort", 200}));
  EXPECT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  EXPECT_EQ(h.Lock, HAL_UNLOCKED);
  EXPECT_FALSE(dma1.stream(0).enabled());
}

TEST_F(HalDma, NormalTransferEndsReadyWithoutHalfCallbackItDoesNotListenTo) {
  // The half-way point at 20 us must then pass without a call.
  h.XferHalfCpltCallback = nullptr;
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  ASSERT_EQ(start_it(4), HAL_OK);
  requests(4);
  // Requests at 10 and 20 us have been served, so 2 of the 4 items are left; the last comes at 40
  // us, within the second run.
  run_for(us(25));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&h), 2u);
  run_for(us(25));
  EXPECT_EQ(g_calls, (std::vector<Call>{{"complete", 40}}));
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_NONE);
  EXPECT_EQ(h.Lock, HAL_UNLOCKED);
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&h), 0u);
  // The fifth half-word is included to show that the transfer stopped after four.
  EXPECT_EQ((std::vector<std::uint16_t>(buffer.begin(), buffer.begin() + 5)),
            (std::vector<std::uint16_t>{0x0201, 0x0403, 0x0605, 0x0807, 0}));

  // Ready again: the next transfer starts at the buffer's start.
  ASSERT_EQ(start_it(2), HAL_OK);
  requests(2);
  run_for(us(30));
  EXPECT_EQ(g_calls.size(), 2u);
  // The port's pattern runs on across transfers: the first took bytes 1 to 8, so this one starts
  // with 9 and 10.
  EXPECT_EQ(buffer[0], 0x0A09);
}

TEST_F(HalDma, MemoryToPeripheralReadsTheSourceBufferIntoTheRegister) {
  FakePort tx_port;
  mux.attach(DMA_REQUEST_SPI2_TX, &tx_port);
  DMA_HandleTypeDef tx{};
  tx.Instance = DMA1_Stream1;
  tx.Init = receive_init();
  tx.Init.Request = DMA_REQUEST_SPI2_TX;
  tx.Init.Direction = DMA_MEMORY_TO_PERIPH;
  ASSERT_EQ(HAL_DMA_Init(&tx), HAL_OK);
  // Each element differs (0x0007, 0x0107, 0x0207, ...), so a skipped or repeated address would
  // show in what the port receives.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint16_t>(0x100 * i + 7);
  ASSERT_EQ(hal::dma_start(&tx, reinterpret_cast<std::uintptr_t>(buffer.data()), kSpi2Txdr, 3, false), HAL_OK);
  // One request more than there are items: the fourth finds the transfer over and must write
  // nothing. The requests are made directly, without running the clock.
  for (int i = 0; i < 4; ++i) mux.request(DMA_REQUEST_SPI2_TX);
  EXPECT_EQ(tx_port.written, (std::vector<std::uint32_t>{0x0007, 0x0107, 0x0207}));
  EXPECT_EQ(dma1.stream(1).periph_address(), kSpi2Txdr);
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&tx), 0u);
}

TEST_F(HalDma, TransferErrorStopsTheStreamAndCallsTheErrorCallback) {
  // Direct mode: the first item goes to memory at once (through the FIFO it would wait for the
  // threshold before it met the bus).
  h.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  // A buffer in the DTCM, as a task's stack would be: the public call takes it at face value.
  ASSERT_EQ(HAL_DMA_Start_IT(&h, kSpi2Rxdr, 0x20000100, 4), HAL_OK);
  requests(1);
  run_for(us(20));
  // DMA1 has no bus path to the DTCM, so the write of the first item, at 10 us, fails and ends the
  // transfer.
  EXPECT_EQ(g_calls, (std::vector<Call>{{"error", 10}}));
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_TE);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  // The item that failed is not counted as moved, so all 4 are still outstanding.
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&h), 4u);
  EXPECT_FALSE(dma1.stream(0).enabled());
}

TEST_F(HalDma, PolledAbortStopsWhereItWasWithoutAnyCallback) {
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  EXPECT_EQ(HAL_DMA_Abort(&h), HAL_ERROR) << "nothing to abort";
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_NO_XFER);
  EXPECT_EQ(HAL_DMA_Abort_IT(&h), HAL_ERROR);
  // An empty transfer is refused as a bad parameter. None of these refusals may leave the handle
  // locked or busy, or the start below would fail.
  EXPECT_EQ(start_it(0), HAL_ERROR);
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_PARAM);

  ASSERT_EQ(start_it(8), HAL_OK);
  EXPECT_EQ(start_it(8), HAL_BUSY) << "the handle stays locked while its transfer runs";
  requests(3);
  run_for(us(35));
  // Items came at 10, 20 and 30 us, so 5 of 8 remain. Their 6 bytes are below the full-FIFO
  // threshold and reach the buffer through the abort itself.
  ASSERT_EQ(HAL_DMA_Abort(&h), HAL_OK);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  EXPECT_EQ(__HAL_DMA_GET_COUNTER(&h), 5u);
  // The polled abort must leave no interrupt pending, or a callback would still come out of the
  // run that follows.
  EXPECT_FALSE(cpu.nvic_pending(DMA1_Stream0_IRQn));
  run_for(us(100));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ((std::vector<std::uint16_t>(buffer.begin(), buffer.begin() + 4)),
            (std::vector<std::uint16_t>{0x0201, 0x0403, 0x0605, 0})) << "the FIFO emptied into memory";
}

TEST_F(HalDma, DeInitForgetsTheCallbacksAndFreesTheRequest) {
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  ASSERT_EQ(HAL_DMA_DeInit(&h), HAL_OK);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_RESET);
  EXPECT_EQ(h.XferCpltCallback, nullptr);
  EXPECT_EQ(h.XferHalfCpltCallback, nullptr);
  EXPECT_EQ(h.XferErrorCallback, nullptr);
  EXPECT_EQ(h.XferAbortCallback, nullptr);
  // Channel 0 selects no request again, so the receive slots no longer reach this stream.
  EXPECT_EQ(mux.selected(0), 0u);
  EXPECT_EQ(start_it(4), HAL_ERROR) << "not set up";
}

TEST_F(HalDma, WithoutAControllerModelTheSetUpStillPassesButNothingStarts) {
  dev::Devices without_dma;
  // Replaces the fixture's table with an empty one, so the driver finds no DMA1 model behind the
  // handle's stream.
  dev::bind_devices(&without_dma);
  ASSERT_EQ(HAL_DMA_Init(&h), HAL_OK);
  EXPECT_EQ(HAL_DMA_GetState(&h), HAL_DMA_STATE_READY);
  // The missing controller is noticed at the start and not in Init. The failed start has to
  // release the lock again, or later calls would get HAL_BUSY.
  EXPECT_EQ(start_it(4), HAL_ERROR);
  EXPECT_EQ(HAL_DMA_GetError(&h), HAL_DMA_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(h.Lock, HAL_UNLOCKED);
}

}  // namespace
