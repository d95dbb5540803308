// The driver layer's DCMI calls over the interface, the sensor and DMA1 on a bare simulated CPU:
// a snapshot ends with one frame event and the handle ready again; a stop mid-frame ends the
// capture where it is with no event; lengths the stream cannot take are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_stream_init.h"
#include "devices/dcmi.h"
#include "devices/devices.h"
#include "devices/dma.h"
#include "devices/ov5640.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"
#include "world/camera_scene.h"

namespace {

constexpr sim::Time kFrame = 33'333'333;

// Globals, because the vectors and HAL callbacks below are lambdas without captures and cannot
// reach the fixture. SetUp clears the list and points both handles at the current test.
std::vector<std::string> g_calls;
DCMI_HandleTypeDef* g_dcmi = nullptr;
DMA_HandleTypeDef* g_stream = nullptr;

class HalDcmi : public ::testing::Test {
 protected:
  // Declared first, since the devices below take its event queue and interrupt lines when they are
  // constructed.
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  // The position in the list is the stream number; the interrupt numbers are not contiguous
  // (stream 6 has 17, stream 7 has 47).
  dev::Dma dma1{cpu.events(), mux, memory, 0,
                cpu.interrupts().lines(std::array<int, dev::Dma::kStreams>{
                    DMA1_Stream0_IRQn, DMA1_Stream1_IRQn, DMA1_Stream2_IRQn, DMA1_Stream3_IRQn, DMA1_Stream4_IRQn,
                    DMA1_Stream5_IRQn, DMA1_Stream6_IRQn, DMA1_Stream7_IRQn})};
  dev::Dcmi dcmi{cpu.events(), mux, DMA_REQUEST_DCMI, cpu.irq(DCMI_IRQn)};
  world::TestPattern pattern;
  dev::Ov5640 sensor{cpu.events(), {}, &pattern};
  dev::Devices devices;
  DCMI_HandleTypeDef h{};
  DMA_HandleTypeDef stream{};
  // One RGB565 frame: two pixels to a word, so 160 * 120 / 2 = 9600 words. The fill value shows
  // which words the DMA has not reached.
  std::vector<std::uint32_t> buffer = std::vector<std::uint32_t>(160 * 120 / 2, 0xEEEEEEEE);

  void SetUp() override {
    sim::bind_cpu(&cpu);
    devices.add("DMA1", &dma1);
    devices.add("DCMI", &dcmi);
    dev::bind_devices(&devices);
    g_calls.clear();
    g_dcmi = &h;
    g_stream = &stream;
    cpu.set_vector(DCMI_IRQn, [] { HAL_DCMI_IRQHandler(g_dcmi); });
    cpu.set_vector(DMA1_Stream2_IRQn, [] { HAL_DMA_IRQHandler(g_stream); });
    // With a line off in the NVIC its interrupt would only stay pending, and the handlers that
    // move the handles on would not run.
    for (int irq : {DCMI_IRQn, DMA1_Stream2_IRQn}) {
      cpu.nvic_set_priority(irq, 5);
      cpu.nvic_enable(irq);
    }
    stream.Instance = DMA1_Stream2;
    stream.Init = dmatest::audio_stream_init(DMA_REQUEST_DCMI, DMA_PERIPH_TO_MEMORY);
    // The audio settings move half-words; the DCMI hands over 32-bit words.
    stream.Init.PeriphDataAlignment = DMA_PDATAALIGN_WORD;
    stream.Init.MemDataAlignment = DMA_MDATAALIGN_WORD;
    ASSERT_EQ(HAL_DMA_Init(&stream), HAL_OK);
    h.Instance = DCMI;
    h.Init.SynchroMode = DCMI_SYNCHRO_HARDWARE;
    h.Init.PCKPolarity = DCMI_PCKPOLARITY_RISING;
    h.Init.VSPolarity = DCMI_VSPOLARITY_HIGH;
    // HSYNC high marks the blanking here, which fits the 0x21 written to the sensor's 0x4740 below
    // (HREF active low).
    h.Init.HSPolarity = DCMI_HSPOLARITY_HIGH;
    h.DMA_Handle = &stream;
    ASSERT_EQ(HAL_DCMI_Init(&h), HAL_OK);
    // Set after HAL_DCMI_Init, because the STM32 HAL's init puts default callbacks into a fresh
    // handle.
    h.FrameEventCallback = [](DCMI_HandleTypeDef*) { g_calls.push_back("frame"); };
    h.ErrorCallback = [](DCMI_HandleTypeDef*) { g_calls.push_back("error"); };
    // The sensor as its driver leaves it: 160 x 120 RGB565, the interface's polarities, streaming.
    sensor.connect(&dcmi);
    for (auto [reg, value] : {std::pair<std::uint16_t, std::uint8_t>{0x3808, 0}, {0x3809, 160}, {0x380A, 0},
                              {0x380B, 120}, {0x4300, 0x6F}, {0x4740, 0x21}, {0x3008, 0x02}}) {
      dev::I2cBus bus;
      bus.attach(dev::Ov5640::kAddress, &sensor);
      // Register address high byte first, then the value: 160 into 0x3809 goes out as 0x38, 0x09,
      // 0xA0.
      const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), value};
      bus.transfer({dev::Ov5640::kAddress, bytes, {}}, sim::kSec);
    }
  }
  void TearDown() override {
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  HAL_StatusTypeDef snapshot(std::uint32_t words) {
    // The length counts words, not bytes. The address stays pointer-sized, as a host pointer cut
    // to 32 bits would name nothing.
    return HAL_DCMI_Start_DMA(&h, DCMI_MODE_SNAPSHOT, reinterpret_cast<uintptr_t>(buffer.data()), words);
  }
};

TEST_F(HalDcmi, SnapshotEndsWithOneFrameEventAndTheHandleReady) {
  ASSERT_EQ(snapshot(static_cast<std::uint32_t>(buffer.size())), HAL_OK);
  EXPECT_EQ(HAL_DCMI_GetState(&h), HAL_DCMI_STATE_BUSY);
  // Runs well past the one frame captured, so that a second event would show up in the list.
  cpu.run_until(5 * kFrame);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"frame"}));
  EXPECT_EQ(HAL_DCMI_GetState(&h), HAL_DCMI_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetState(&stream), HAL_DMA_STATE_READY);
  EXPECT_NE(buffer.back(), 0xEEEEEEEEu);
}

TEST_F(HalDcmi, StopMidFrameEndsTheCaptureWhereItIsWithoutAnEvent) {
  // The start falls inside a frame, so the capture waits for the next one to begin.
  cpu.run_until(kFrame + kFrame / 2);
  ASSERT_EQ(snapshot(static_cast<std::uint32_t>(buffer.size())), HAL_OK);
  cpu.run_until(2 * kFrame + kFrame / 2);  // half way down the next frame
  ASSERT_EQ(HAL_DCMI_Stop(&h), HAL_OK);
  cpu.run_until(6 * kFrame);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_NE(buffer.front(), 0xEEEEEEEEu);
  EXPECT_EQ(buffer.back(), 0xEEEEEEEEu);
  EXPECT_EQ(HAL_DCMI_GetState(&h), HAL_DCMI_STATE_READY);
  EXPECT_EQ(HAL_DMA_GetState(&stream), HAL_DMA_STATE_READY);
}

TEST_F(HalDcmi, LengthsOneStreamCannotTakeAreRefused) {
  EXPECT_EQ(snapshot(0), HAL_ERROR);
  // One more than the 16-bit item count holds (0xFFFF).
  EXPECT_EQ(snapshot(0x10000), HAL_ERROR);
  EXPECT_EQ(HAL_DCMI_GetState(&h), HAL_DCMI_STATE_READY);
}

}  // namespace
