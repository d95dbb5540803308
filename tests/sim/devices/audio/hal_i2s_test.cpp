// The driver layer's I2S calls over the serial audio port, the codec and DMA1 on a bare simulated
// CPU: the divider from the kernel clock, full-duplex transfers with their half and complete
// callbacks at their frames, stops, a start while busy, and the error interrupt.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "audio_stream_init.h"
#include "devices/devices.h"
#include "devices/dma.h"
#include "devices/i2c.h"
#include "devices/i2s.h"
#include "devices/nau88c22.h"
#include "devices/rcc.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace {

// Runs the HAL's I2S and DMA calls against simulated hardware and checks which callbacks come and
// at which audio frame. The ramp's samples pass through the codec, the port and DMA1 stream 0 into
// rx_buffer, while stream 1 takes tx_buffer the other way to the headphones. Interrupt vectors are
// plain functions, so the handles and the call log are globals that SetUp prepares for the running
// fixture. A transfer test installs its callbacks after HAL_I2S_Init, starts a transfer, lets
// simulated time pass and compares the log.
constexpr double kFrameNs = 20480.0;  // 48828.125 frames per second

// Callbacks and vectors are plain functions: they report here.
struct Call {
  std::string what;
  double at_frames;
  // Compares the frame times exactly, which works because record() rounds them to whole numbers.
  bool operator==(const Call&) const = default;
};
void PrintTo(const Call& c, std::ostream* os) { *os << c.what << "@" << c.at_frames; }
std::vector<Call> g_calls;
// Set by SetUp before the vectors are enabled: a lambda without captures cannot reach the
// fixture's handles.
I2S_HandleTypeDef* g_i2s = nullptr;
DMA_HandleTypeDef *g_rx = nullptr, *g_tx = nullptr;

// Reads the time from the bound CPU: a callback at 327900 ns is 16.01 frames and is logged as 16.
void record(I2S_HandleTypeDef*, const char* what) {
  // To the nearest frame: the driver's own calls add nanoseconds.
  g_calls.push_back({what, std::round(static_cast<double>(sim::cpu().now()) / kFrameNs)});
}

class Sink : public dev::CodecOutput {
 public:
  std::vector<std::int16_t> samples;
  void write(const std::int16_t* s, std::size_t frames, double) override { samples.insert(samples.end(), s, s + 2 * frames); }
};
// Numbers samples, not frames: frame n carries 2n-1 and 2n, so a value in rx_buffer tells which
// frame brought it.
class Ramp : public dev::CodecInput {
 public:
  std::int16_t next = 1;
  void read(std::int16_t* s, std::size_t frames, double) override {
    for (std::size_t i = 0; i < 2 * frames; ++i) s[i] = next++;
  }
};

class HalI2s : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::Rcc rcc;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma1{cpu.events(), mux, memory, 0,
                cpu.interrupts().lines(std::array<int, dev::Dma::kStreams>{
                    DMA1_Stream0_IRQn, DMA1_Stream1_IRQn, DMA1_Stream2_IRQn, DMA1_Stream3_IRQn, DMA1_Stream4_IRQn,
                    DMA1_Stream5_IRQn, DMA1_Stream6_IRQn, DMA1_Stream7_IRQn})};
  // The kernel clock is passed as a function, so a test may change the PLL after the port is
  // built.
  dev::I2s port{cpu.events(), mux, DMA_REQUEST_SPI2_RX, DMA_REQUEST_SPI2_TX, cpu.irq(SPI2_IRQn),
                [this] { return static_cast<double>(rcc.spi123_kernel()); }};
  dev::I2cBus i2c1;
  dev::Nau88c22 codec{{}};
  Ramp ramp;
  Sink headphones;
  dev::Devices devices;
  I2S_HandleTypeDef h{};
  DMA_HandleTypeDef rx{}, tx{};
  std::vector<std::uint16_t> tx_buffer, rx_buffer;

  void SetUp() override {
    sim::bind_cpu(&cpu);
    // PLL1 from the 25 MHz crystal: / 5 x 160, Q / 4 = 200 MHz.
    rcc.pll_source_hz = dev::Rcc::kHse;
    rcc.pll1 = {true, 5, 160, 2, 4, 2};
    devices.add("RCC", &rcc);
    devices.add("DMA1", &dma1);
    devices.add("SPI2", &port);
    dev::bind_devices(&devices);
    i2c1.attach(dev::Nau88c22::kAddress, &codec);
    for (auto [reg, value] : {std::pair{1, 0x01F}, {2, 0x1FF}, {3, 0x1EF}, {6, 0x000}, {4, 0x010}}) {
      // The register number takes seven bits and the value nine, whose top bit shares the first
      // byte: register 2 with 0x1FF goes out as 0x05 0xFF.
      const std::uint8_t frame[2] = {static_cast<std::uint8_t>(reg << 1 | value >> 8), static_cast<std::uint8_t>(value)};
      i2c1.transfer({dev::Nau88c22::kAddress, frame, {}}, sim::kMs);
    }
    codec.plug_input(&ramp);
    codec.plug_output(&headphones);
    port.connect(&codec);
    // The log outlives a test, so calls left by an earlier one must go.
    g_calls.clear();
    g_i2s = &h;
    g_rx = &rx;
    g_tx = &tx;
    for (auto [irq, fn] : {std::pair<int, void (*)()>{DMA1_Stream0_IRQn, [] { HAL_DMA_IRQHandler(g_rx); }},
                           {DMA1_Stream1_IRQn, [] { HAL_DMA_IRQHandler(g_tx); }},
                           {SPI2_IRQn, [] { HAL_I2S_IRQHandler(g_i2s); }}}) {
      cpu.set_vector(irq, fn);
      // With equal priorities none of the three handlers preempts another, so callbacks do not
      // nest.
      cpu.nvic_set_priority(irq, 5);
      cpu.nvic_enable(irq);
    }
    rx.Instance = DMA1_Stream0;
    rx.Init = dmatest::audio_stream_init(DMA_REQUEST_SPI2_RX, DMA_PERIPH_TO_MEMORY);
    tx.Instance = DMA1_Stream1;
    tx.Init = dmatest::audio_stream_init(DMA_REQUEST_SPI2_TX, DMA_MEMORY_TO_PERIPH);
    ASSERT_EQ(HAL_DMA_Init(&rx), HAL_OK);
    ASSERT_EQ(HAL_DMA_Init(&tx), HAL_OK);
    // The handle is filled in but not initialised here, so that the rate cases can change clock
    // and format first.
    h.Instance = SPI2;
    h.Init.Mode = I2S_MODE_MASTER_FULLDUPLEX;
    h.Init.Standard = I2S_STANDARD_PHILIPS;
    h.Init.DataFormat = I2S_DATAFORMAT_16B;
    h.Init.MCLKOutput = I2S_MCLKOUTPUT_ENABLE;
    h.Init.AudioFreq = I2S_AUDIOFREQ_48K;
    h.hdmarx = &rx;
    h.hdmatx = &tx;
  }
  void TearDown() override {
    // The bindings point into this fixture and must be gone before its members are destroyed.
    g_i2s = nullptr;
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  // The callbacks are set after the init, so that it cannot replace them.
  void init_with_callbacks() {
    ASSERT_EQ(HAL_I2S_Init(&h), HAL_OK);
    h.TxRxHalfCpltCallback = [](I2S_HandleTypeDef* i) { record(i, "half"); };
    h.TxRxCpltCallback = [](I2S_HandleTypeDef* i) { record(i, "complete"); };
    h.ErrorCallback = [](I2S_HandleTypeDef* i) { record(i, "error"); };
  }
  // The count is in 16-bit samples, two to a frame: 64 samples last 32 frames. The receive buffer
  // is zeroed so that places no frame reached still read 0. A running transfer must be stopped
  // first, since resizing may move the buffers.
  HAL_StatusTypeDef start(std::uint16_t samples) {
    tx_buffer.resize(samples);
    rx_buffer.assign(samples, 0);
    for (std::size_t i = 0; i < samples; ++i) tx_buffer[i] = static_cast<std::uint16_t>(500 + i);
    return HAL_I2SEx_TransmitReceive_DMA(&h, tx_buffer.data(), rx_buffer.data(), samples);
  }
  // Fractions put the end inside a frame: 20.5 frames are 419840 ns, half way through the 21st.
  void run_frames(double frames) { cpu.run_until(cpu.now() + static_cast<sim::Time>(frames * kFrameNs)); }
};

struct RateCase {
  const char* name;
  std::uint32_t pll1_q;  // 0: PLL1 off
  std::uint32_t audio_freq;
  bool mclk;
  double rate;  // 0: refused
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class I2sRates : public HalI2s, public ::testing::WithParamInterface<RateCase> {};

TEST_P(I2sRates, InitWorksOutTheDividerFromTheKernelClock) {
  const RateCase& c = GetParam();
  rcc.pll1.q = c.pll1_q;
  h.Init.AudioFreq = c.audio_freq;
  h.Init.MCLKOutput = c.mclk ? I2S_MCLKOUTPUT_ENABLE : I2S_MCLKOUTPUT_DISABLE;
  const HAL_StatusTypeDef status = HAL_I2S_Init(&h);
  if (c.rate == 0) {
    EXPECT_EQ(status, HAL_ERROR);
    EXPECT_EQ(HAL_I2S_GetError(&h), HAL_I2S_ERROR_PRESCALER);
    return;
  }
  ASSERT_EQ(status, HAL_OK);
  EXPECT_NEAR(port.frame_rate(), c.rate, 0.01);
  EXPECT_EQ(h.Init.AudioFreq, c.audio_freq) << "the handle keeps what the program set";
}

// The divider is the whole number nearest to the kernel clock over 256 times the wanted rate, or
// 32 times without the master clock. For 8 kHz, 200 MHz / 2048000 is 97.66, hence 98; 12.5 MHz at
// 48 kHz gives 1.02, hence the refused 1.
INSTANTIATE_TEST_SUITE_P(
    Dividers, I2sRates,
    ::testing::Values(
        // the board: 200 MHz / (256 x 16)
        RateCase{"Board48kHz", 4, 48000, true, 48828.125},
        // without the master clock: 200 MHz / (32 x 130)
        RateCase{"NoMasterClock", 4, 48000, false, 48076.923},
        // 8 kHz: 781250 / 98
        RateCase{"Rate8kHz", 4, 8000, true, 7971.939},
        // PLL1 Q at 800 MHz / 64 = 12.5 MHz: a divider of 1 is refused
        RateCase{"DividerTooSmall", 64, 48000, true, 0},
        // no kernel clock at all
        RateCase{"NoKernelClock", 0, 48000, true, 0}),
    [](const ::testing::TestParamInfo<RateCase>& i) { return i.param.name; });

TEST_F(HalI2s, FullDuplexCallsHalfAndCompleteAtTheirFramesThenThePortRunsOnUntilStopped) {
  init_with_callbacks();
  ASSERT_EQ(start(64), HAL_OK);
  EXPECT_EQ(HAL_I2S_GetState(&h), HAL_I2S_STATE_BUSY_TX_RX);
  // Goes past the completion at frame 32, but not so far that the error for frames without streams
  // joins the log.
  run_frames(40);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"half", 16}, {"complete", 32}}));
  EXPECT_EQ(HAL_I2S_GetState(&h), HAL_I2S_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetState(&rx), HAL_DMA_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetState(&tx), HAL_DMA_STATE_READY);
  std::vector<std::uint16_t> want(64);
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<std::uint16_t>(i + 1);
  EXPECT_EQ(rx_buffer, want);
  // Frames after the transfer reach the headphones too, so there may be more than 64 samples;
  // fewer would make the range below invalid.
  ASSERT_GE(headphones.samples.size(), 64u);
  EXPECT_EQ(std::vector<std::uint16_t>(headphones.samples.begin(), headphones.samples.begin() + 64), tx_buffer);
  EXPECT_TRUE(port.enabled());
  EXPECT_EQ(HAL_I2S_DMAStop(&h), HAL_OK);
  EXPECT_FALSE(port.enabled());
}

TEST_F(HalI2s, StopInTheMiddleEndsTheTransferWithoutCallbacksAndANewStartBeginsAgain) {
  init_with_callbacks();
  ASSERT_EQ(start(64), HAL_OK);
  // Stops after the half callback at frame 16 and before the completion due at 32.
  run_frames(20.5);
  ASSERT_EQ(HAL_I2S_DMAStop(&h), HAL_OK);
  const std::uint64_t frames = port.frames_clocked();
  EXPECT_EQ(frames, 20u);
  run_frames(100);
  EXPECT_EQ(port.frames_clocked(), frames);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"half", 16}}));
  EXPECT_EQ(HAL_DMA_GetState(&rx), HAL_DMA_STATE_READY);
  ASSERT_EQ(start(8), HAL_OK);
  // Eight samples are four frames; the extra half leaves room for the time the driver's calls
  // take.
  run_frames(4.5);
  EXPECT_EQ(g_calls.back().what, "complete");
  // Twenty whole frames used up ramp values 1 to 40, and the frame cut short took none.
  EXPECT_EQ(rx_buffer[0], 41) << "the new transfer starts at its buffer's start with the next frame";
}

TEST_F(HalI2s, ClockThatStopsEndsTheFramesForGoodAndTheTransferNeverCompletes) {
  init_with_callbacks();
  // In the middle of frame 21: frames 1 to 20 ended, the 21st is lost.
  port.stop_clock_at(cpu.now() + static_cast<sim::Time>(20.5 * kFrameNs));
  ASSERT_EQ(start(64), HAL_OK);
  run_frames(1000);
  EXPECT_TRUE(port.clock_stopped());
  EXPECT_EQ(port.frames_clocked(), 20u);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"half", 16}})) << "no completion, no error";
  EXPECT_EQ(rx_buffer[39], 40) << "what the 20 frames before the stop brought";
  EXPECT_EQ(rx_buffer[40], 0);
  EXPECT_EQ(HAL_I2S_GetState(&h), HAL_I2S_STATE_BUSY_TX_RX);
  // A new start after a stop finds no clock either.
  ASSERT_EQ(HAL_I2S_DMAStop(&h), HAL_OK);
  // The start itself still succeeds: a dead clock shows only in frames that never come.
  ASSERT_EQ(start(8), HAL_OK);
  run_frames(100);
  EXPECT_EQ(port.frames_clocked(), 20u);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(HalI2s, AStartWhileTransferringIsBusyAndAStartWithoutBuffersIsAnError) {
  init_with_callbacks();
  ASSERT_EQ(start(64), HAL_OK);
  std::vector<std::uint16_t> other(64);
  EXPECT_EQ(HAL_I2SEx_TransmitReceive_DMA(&h, other.data(), other.data(), 64), HAL_BUSY);
  // The arguments are checked before the state: the first transfer is still running, yet the
  // answer is an error and not busy.
  EXPECT_EQ(HAL_I2SEx_TransmitReceive_DMA(&h, nullptr, other.data(), 64), HAL_ERROR);
  EXPECT_EQ(HAL_I2SEx_TransmitReceive_DMA(&h, other.data(), other.data(), 0), HAL_ERROR);
}

TEST_F(HalI2s, FramesAfterTheStreamsEndedRaiseTheErrorInterruptOnce) {
  init_with_callbacks();
  ASSERT_EQ(start(8), HAL_OK);
  run_frames(400);
  // Noticed at the end of the block of frames it happened in.
  EXPECT_EQ(g_calls, (std::vector<Call>{{"half", 2}, {"complete", 4}, {"error", 4 + dev::I2s::kBlockFrames}}));
  // One interrupt reports both directions: received samples had no stream to take them, and none
  // supplied samples to send.
  EXPECT_EQ(HAL_I2S_GetError(&h), HAL_I2S_ERROR_OVR | HAL_I2S_ERROR_UDR);
}

}  // namespace
