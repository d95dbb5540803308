// The camera test's routines: the frame size for each resolution and format, and the probe on a
// board of its own against the sensors a station can meet.
#include <gtest/gtest.h>

#include <ostream>

#include "board/board.h"
#include "cameraTask.h"
#include "main.h"
#include "one_board.h"
#include "parts/camera.h"

namespace {

struct SizeCase {
  const char* name;
  uint32_t resolution, format, words;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BufferSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BufferSize, IsTheFrameIn32BitWords) {
  EXPECT_EQ(GetCameraBufferSize(GetParam().resolution, GetParam().format), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BufferSize,
    ::testing::Values(
        // three bytes a pixel for RGB888
        SizeCase{"Vga888", OV5640_R640x480, OV5640_RGB888, 230400},
        // two for every other format
        SizeCase{"Qvga422", OV5640_R320x240, OV5640_YUV422, 38400},
        SizeCase{"Qvga565", OV5640_R320x240, OV5640_RGB565, 38400},
        SizeCase{"Qqvga565", OV5640_R160x120, OV5640_RGB565, 9600},
        SizeCase{"Wvga8", OV5640_R800x480, OV5640_Y8, 192000},
        // an unknown resolution code
        SizeCase{"Resolution5", 5, OV5640_RGB565, 0}),
    [](const ::testing::TestParamInfo<SizeCase>& i) { return i.param.name; });

struct ProbeCase {
  const char* name;
  bool present;
  uint16_t chip_id;
  int32_t result;
  bool streaming;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class Probe : public bt_test::OneBoardTest, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
    sim::BoardConfig config;
    auto& camera = config.get<sim::CameraPart::Config>();
    camera.present = GetParam().present;
    camera.sensor.chip_id = GetParam().chip_id;
    board = std::make_unique<sim::Board>(std::move(config));
  }
};

int32_t g_result = -1;

TEST_P(Probe, GivesZeroForTheSensorTwoForAnotherIdAndOneWhenNothingAnswers) {
  board->power_on([] {
    HAL_Init();
    SystemClock_Config();
    MX_GPIO_Init();
    MX_I2C3_Init();
    g_result = OV5640_Probe(OV5640_R320x240, OV5640_RGB565);
    for (;;) HAL_Delay(1000);
  });
  board->run_until(sim::kSec);
  EXPECT_EQ(g_result, GetParam().result);
  dev::Ov5640* sensor = board->part<sim::CameraPart>().sensor();
  EXPECT_EQ(sensor != nullptr && sensor->streaming(), GetParam().streaming);
  if (GetParam().result == 2) EXPECT_EQ(CameraId, 0x5641u);
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, Probe,
    ::testing::Values(
        // the OV5640: set up and streaming
        ProbeCase{"Ov5640", true, 0x5640, 0, true},
        // another ID: left as it came out of reset, powered down
        ProbeCase{"Id5641", true, 0x5641, 2, false},
        // nothing on the connector: the ID read fails
        ProbeCase{"Absent", false, 0x5640, 1, false}),
    [](const ::testing::TestParamInfo<ProbeCase>& i) { return i.param.name; });

}  // namespace
