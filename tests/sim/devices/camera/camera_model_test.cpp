// The camera on a bare simulated CPU: the OV5640 driver over the sensor model (through the bus
// binding only), the sensor's parallel output into the DCMI and DMA1 stream 2 (sync polarities,
// snapshots, a stop mid-frame, overrun), and what the lens sees (test pattern, PNG pictures).
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "devices/dcmi.h"
#include "devices/dma.h"
#include "devices/i2c.h"
#include "devices/ov5640.h"
#include "ov5640.h"
#include "picture.h"
#include "sim/cpu.h"
#include "temp_dir.h"
#include "world/camera_scene.h"

namespace {

constexpr unsigned kDcmiRequest = 75;
constexpr int kDcmiIrq = 78;
constexpr std::array<int, 8> kIrqs{11, 12, 13, 14, 15, 16, 17, 47};
constexpr sim::Time kFrame = 33'333'333;  // 30 frames per second

// Each pixel tells where it is: red x, green y (or y / rows_alike: runs of equal rows), blue the
// frame number.
class Coordinates : public dev::CameraScene {
 public:
  int rows_alike = 1;
  void row(std::uint64_t frame, sim::Time, int y, int width, int, std::uint8_t* rgb) override {
    for (int x = 0; x < width; ++x) {
      rgb[3 * x] = static_cast<std::uint8_t>(x);
      rgb[3 * x + 1] = static_cast<std::uint8_t>(y / rows_alike);
      rgb[3 * x + 2] = static_cast<std::uint8_t>(frame);
    }
  }
};

// The bus binding the driver gets: straight onto one I2C bus (no driver layer here).
dev::I2cBus* g_bus = nullptr;
int32_t bus_write(uint16_t addr, uint16_t reg, uint8_t* data, uint16_t n) {
  const std::uint8_t a[2] = {static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg)};
  std::vector<std::uint8_t> bytes(a, a + 2);
  bytes.insert(bytes.end(), data, data + n);
  return g_bus->transfer({static_cast<std::uint8_t>(addr >> 1), bytes, {}}, sim::kSec).status == dev::I2cOutcome::Status::Ok ? 0 : 1;
}
int32_t bus_read(uint16_t addr, uint16_t reg, uint8_t* data, uint16_t n) {
  const std::uint8_t a[2] = {static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg)};
  return g_bus->transfer({static_cast<std::uint8_t>(addr >> 1), a, {data, n}}, sim::kSec).status == dev::I2cOutcome::Status::Ok ? 0 : 1;
}
int32_t bus_init() { return 0; }

OV5640_IO_t binding() { return {bus_init, bus_init, 0x78, bus_write, bus_read, nullptr}; }

class Camera : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::DmaMux mux;
  dev::DmaMemory memory;
  dev::Dma dma{cpu.events(), mux, memory, 0, cpu.interrupts().lines(kIrqs)};
  dev::I2cBus i2c3;
  Coordinates scene;
  dev::Ov5640Config sensor_config;
  std::unique_ptr<dev::Ov5640> sensor;
  dev::Dcmi dcmi{cpu.events(), mux, kDcmiRequest, cpu.irq(kDcmiIrq)};
  OV5640_Object_t obj{};
  std::vector<std::uint8_t> image;

  void make_sensor() {
    sensor = std::make_unique<dev::Ov5640>(cpu.events(), sensor_config, &scene);
    sensor->connect(&dcmi);
    i2c3.attach(dev::Ov5640::kAddress, sensor.get());
    g_bus = &i2c3;
  }
  void SetUp() override { make_sensor(); }
  void TearDown() override { g_bus = nullptr; }

  int32_t probe(uint32_t resolution, uint32_t format) {
    OV5640_IO_t io = binding();
    if (OV5640_RegisterBusIO(&obj, &io) != OV5640_OK) return -10;
    return OV5640_CAMERA_Driver.Init(&obj, resolution, format);
  }
  // DMA1 stream 2 as the camera's MSP hook sets it up, into `image`.
  dev::DmaStream& arm(std::uint32_t words) {
    image.assign(4 * static_cast<std::size_t>(words) + 64, 0xEE);
    dev::DmaStream& s = dma.stream(2);
    EXPECT_TRUE(s.configure({.direction = dev::DmaDirection::PeriphToMemory, .periph_width = 4, .mem_width = 4,
                             .mem_inc = true, .fifo = true, .fifo_threshold = 4}));
    mux.select(2, kDcmiRequest);
    EXPECT_TRUE(s.set_transfer(0x48020028, reinterpret_cast<std::uintptr_t>(image.data()), words));
    s.set_interrupts(dev::DmaStream::kTc);
    s.enable();
    return s;
  }
  // Pixel (x, y) of a captured RGB565 frame of `width`, low byte first.
  std::uint16_t pixel(int x, int y, int width) const {
    const std::size_t at = 2 * (static_cast<std::size_t>(y) * width + x);
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
  }
  static std::uint16_t rgb565(int r, int g, int b) { return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); }
};

TEST_F(Camera, DriverReadsTheIdAndLeavesTheSensorStreamingTheSizeAndFormatAsked) {
  OV5640_IO_t io = binding();
  ASSERT_EQ(OV5640_RegisterBusIO(&obj, &io), OV5640_OK);
  std::uint32_t id = 0;
  ASSERT_EQ(OV5640_ReadID(&obj, &id), OV5640_OK);
  EXPECT_EQ(id, 0x5640u);
  EXPECT_FALSE(sensor->streaming()) << "nothing comes out before the driver has set the sensor up";
  ASSERT_EQ(OV5640_CAMERA_Driver.Init(&obj, OV5640_R320x240, OV5640_RGB565), OV5640_OK);
  EXPECT_TRUE(sensor->streaming());
  EXPECT_EQ(sensor->width(), 320);
  EXPECT_EQ(sensor->height(), 240);
  EXPECT_EQ(sensor->reg(0x4300), 0x6F);
  OV5640_Capabilities_t cap{};
  EXPECT_EQ(OV5640_CAMERA_Driver.GetCapabilities(&obj, &cap), OV5640_OK);
  EXPECT_EQ(cap.Config_Resolution, 1u);
}

TEST_F(Camera, DriverRefusesWhatItCannotSetUpAndABindingWithoutFunctions) {
  EXPECT_EQ(probe(5, OV5640_RGB565), OV5640_ERROR);
  EXPECT_EQ(probe(OV5640_R320x240, OV5640_JPEG), OV5640_ERROR);
  EXPECT_FALSE(sensor->streaming());
  OV5640_IO_t io = binding();
  io.ReadReg = nullptr;
  EXPECT_EQ(OV5640_RegisterBusIO(&obj, &io), OV5640_ERROR);
  i2c3.detach(dev::Ov5640::kAddress);  // nothing on the bus
  io = binding();
  ASSERT_EQ(OV5640_RegisterBusIO(&obj, &io), OV5640_OK);
  std::uint32_t id = 0;
  EXPECT_EQ(OV5640_ReadID(&obj, &id), OV5640_ERROR);
}

TEST_F(Camera, AnotherSensorAnswersWithItsOwnId) {
  sensor_config.chip_id = 0x5641;
  make_sensor();
  OV5640_IO_t io = binding();
  ASSERT_EQ(OV5640_RegisterBusIO(&obj, &io), OV5640_OK);
  std::uint32_t id = 0;
  ASSERT_EQ(OV5640_ReadID(&obj, &id), OV5640_OK);
  EXPECT_EQ(id, 0x5641u);
}

TEST_F(Camera, SnapshotCapturesTheNextWholeFrameAndStops) {
  ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
  cpu.run_until(kFrame + kFrame / 2);  // inside the first frame
  dev::DmaStream& s = arm(160 * 120 / 2);
  dcmi.set_interrupts(dev::Dcmi::kFrame | dev::Dcmi::kOverrun);
  dcmi.start(true);
  cpu.run_until(2 * kFrame + kFrame / 2);  // inside the second: nothing yet at its end
  EXPECT_FALSE(cpu.nvic_pending(kDcmiIrq));
  cpu.run_until(3 * kFrame + kFrame / 10);
  EXPECT_EQ(s.count(), 0u);
  EXPECT_TRUE(cpu.nvic_pending(kIrqs[2]));
  EXPECT_EQ(dcmi.status(), dev::Dcmi::kFrame) << "the frame, no overrun";
  EXPECT_FALSE(dcmi.capturing());
  // Frame 2 (the first whole one after the start), every pixel where it belongs.
  EXPECT_EQ(pixel(0, 0, 160), rgb565(0, 0, 2));
  EXPECT_EQ(pixel(159, 119, 160), rgb565(159, 119, 2));
  EXPECT_EQ(pixel(77, 45, 160), rgb565(77, 45, 2));
  EXPECT_EQ(image[160 * 120 * 2], 0xEE) << "nothing past the frame";
}

TEST_F(Camera, RowsLikeTheOneBeforeArriveAsTheSceneMadeThem) {
  // Runs of three equal rows, across the sensor's groups of 16 lines, in both byte orders.
  scene.rows_alike = 3;
  for (const std::uint8_t format : {0x6F, 0x61}) {
    ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
    const std::uint8_t write[3] = {0x43, 0x00, format};
    ASSERT_EQ(i2c3.transfer({dev::Ov5640::kAddress, write, {}}, sim::kSec).status, dev::I2cOutcome::Status::Ok);
    const sim::Time from = cpu.now();
    dev::DmaStream& s = arm(160 * 120 / 2);
    dcmi.start(true);
    cpu.run_until(from + 3 * kFrame);
    ASSERT_EQ(s.count(), 0u);
    for (const int y : {0, 2, 3, 14, 15, 16, 17, 18, 47, 48, 119}) {
      for (const int x : {0, 1, 100, 159}) {
        const std::uint16_t p = pixel(x, y, 160);
        const std::uint16_t got = format == 0x6F ? p : static_cast<std::uint16_t>(p >> 8 | p << 8);
        // Red and green: where the pixel is (blue, the frame number, is not looked at).
        EXPECT_EQ(got & ~0x1Fu, rgb565(x, y / 3, 0)) << "format " << int{format} << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(Camera, StopInTheMiddleOfAFrameLeavesThePreviousPictureBelowWhatCameIn) {
  ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
  arm(160 * 120 / 2);
  dcmi.start(true);
  cpu.run_until(3 * kFrame);
  ASSERT_EQ(pixel(0, 119, 160), rgb565(0, 119, 1));
  dma.stream(2).set_transfer(0x48020028, reinterpret_cast<std::uintptr_t>(image.data()), 160 * 120 / 2);
  dma.stream(2).enable();
  dcmi.start(true);
  cpu.run_until(3 * kFrame + kFrame / 2);  // frame 3, half way down
  dcmi.stop();
  dma.stream(2).disable();
  cpu.run_until(6 * kFrame);
  EXPECT_EQ(pixel(0, 0, 160), rgb565(0, 0, 3)) << "the new frame at the top";
  EXPECT_EQ(pixel(0, 119, 160), rgb565(0, 119, 1)) << "the old one below";
}

struct SyncCase {
  const char* name;
  std::uint8_t polarity;  // the sensor's 0x4740
  enum { Whole, Nothing, OneByteLate } seen;
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class Sync : public Camera, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(Sync, InterfaceSeesTheFrameOnlyWhenItsPolaritiesFitTheSensors) {
  const SyncCase& c = GetParam();
  ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
  const std::uint8_t write[3] = {0x47, 0x40, c.polarity};
  ASSERT_EQ(i2c3.transfer({dev::Ov5640::kAddress, write, {}}, sim::kSec).status, dev::I2cOutcome::Status::Ok);
  dev::DmaStream& s = arm(160 * 120 / 2);
  dcmi.configure({true, true, true, true, 8});  // hardware sync, rising edge, VSYNC and HSYNC high
  dcmi.start(true);
  cpu.run_until(4 * kFrame);
  switch (c.seen) {
    case SyncCase::Whole:
      EXPECT_EQ(s.count(), 0u);
      EXPECT_EQ(pixel(5, 7, 160), rgb565(5, 7, 2));
      break;
    case SyncCase::Nothing:
      EXPECT_EQ(s.count(), 160u * 120 / 2);
      EXPECT_EQ(image[0], 0xEE);
      break;
    case SyncCase::OneByteLate: {
      EXPECT_EQ(s.count(), 0u);
      const std::uint16_t p = rgb565(5, 7, 2), before = rgb565(4, 7, 2);
      EXPECT_EQ(image[2 * (7 * 160 + 5)], before >> 8);
      EXPECT_EQ(image[2 * (7 * 160 + 5) + 1], p & 0xFF);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polarities, Sync,
    ::testing::Values(
        // what the driver writes: VSYNC active high, HREF active low, rising edge
        SyncCase{"AsTheDriverSetsIt", 0x21, SyncCase::Whole},
        // the sensor's power-on polarity: VSYNC active low
        SyncCase{"PowerOnVsyncLow", 0x20, SyncCase::Nothing},
        // HREF active high: the interface takes the blanking for the data
        SyncCase{"HrefActiveHigh", 0x23, SyncCase::Nothing},
        // data steady at the falling edge: sampled while it changes
        SyncCase{"FallingEdge", 0x01, SyncCase::OneByteLate}),
    [](const ::testing::TestParamInfo<SyncCase>& i) { return i.param.name; });

TEST_F(Camera, WordsNoStreamTakesAreLostAsAnOverrun) {
  ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
  arm(100);  // a buffer smaller than the frame
  dcmi.set_interrupts(dev::Dcmi::kOverrun);
  dcmi.start(true);
  cpu.run_until(3 * kFrame);
  EXPECT_EQ(dcmi.status() & dev::Dcmi::kOverrun, dev::Dcmi::kOverrun);
  EXPECT_TRUE(cpu.nvic_pending(kDcmiIrq));
  EXPECT_EQ(image[400], 0xEE);
}

TEST_F(Camera, SensorThatStopsStreamingStopsMidFrameAndForGood) {
  sensor_config.stops_at = 2 * kFrame + kFrame / 2;
  make_sensor();
  ASSERT_EQ(probe(OV5640_R160x120, OV5640_RGB565), OV5640_OK);
  cpu.run_until(kFrame + kFrame / 2);
  dev::DmaStream& s = arm(160 * 120 / 2);
  dcmi.start(true);  // takes frame 2, which the sensor does not finish
  cpu.run_until(10 * kFrame);
  EXPECT_FALSE(sensor->streaming());
  EXPECT_GT(s.count(), 0u);
  EXPECT_LT(s.count(), 160u * 120 / 2);
  EXPECT_TRUE(dcmi.in_frame()) << "the frame never ends";
  EXPECT_EQ(sensor->frames(), 2u);
}

// ---- what the lens sees

using Pictures = bt_test::TempDirTest;

TEST_F(Pictures, AnyPngComesAsEightBitRgbAndBadOnesAreRefusedByName) {
  const std::vector<std::uint8_t> grey{0, 128, 255, 64};
  ASSERT_TRUE(bt_test::write_png(path("grey.png"), 2, 2, PNG_FORMAT_GRAY, grey.data()));
  const world::Picture g = world::read_png(path("grey.png"));
  EXPECT_EQ(g.rgb, (std::vector<std::uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255, 64, 64, 64}));
  // Half-transparent red over black: half the light of full red, 186 in sRGB.
  const std::vector<std::uint8_t> rgba{255, 0, 0, 128};
  ASSERT_TRUE(bt_test::write_png(path("rgba.png"), 1, 1, PNG_FORMAT_RGBA, rgba.data()));
  const world::Picture a = world::read_png(path("rgba.png"));
  EXPECT_NEAR(a.rgb[0], 186, 2);
  EXPECT_EQ(a.rgb[1], 0);
  std::ofstream(path("text.png")) << "not a picture";
  for (const std::string& bad : {path("text.png"), path("missing.png")}) {
    try {
      world::read_png(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const world::PictureFileError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

TEST(Scene, PictureCoversTheOutputCentredAndCroppedAndTakesItsTurn) {
  // 4 x 2: left half red, right half blue; then a 2 x 2 green one.
  world::Picture wide{4, 2, {}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t px[3] = {static_cast<std::uint8_t>(x < 2 ? 255 : 0), 0, static_cast<std::uint8_t>(x < 2 ? 0 : 255)};
      wide.rgb.insert(wide.rgb.end(), px, px + 3);
    }
  }
  world::Picture green{2, 2, std::vector<std::uint8_t>(12, 0)};
  for (int i = 0; i < 4; ++i) green.rgb[3 * i + 1] = 200;
  world::PictureScene scene({wide, green}, sim::kSec);
  std::vector<std::uint8_t> row(3 * 4);
  // Onto 4 x 4: the picture is scaled by 2 to cover it; the middle 2 source columns stay.
  scene.row(0, 0, 1, 4, 4, row.data());
  EXPECT_EQ(row, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}));
  // Same size: pixel for pixel.
  scene.row(0, 0, 0, 4, 2, row.data());
  EXPECT_EQ(row, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}));
  scene.row(0, sim::kSec + 1, 0, 4, 2, row.data());
  EXPECT_EQ(row[1], 200) << "the second picture's turn";
  scene.row(0, 2 * sim::kSec, 0, 4, 2, row.data());
  EXPECT_EQ(row[0], 255) << "and round again";
}

TEST(Scene, TestPatternMovesLeftEveryFrame) {
  world::TestPattern pattern;
  std::vector<std::uint8_t> a(3 * 320), b(3 * 320);
  pattern.row(0, 0, 0, 320, 240, a.data());
  pattern.row(1, 0, 100, 320, 240, b.data());
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 12, a.end()), std::vector<std::uint8_t>(b.begin(), b.end() - 12));
  EXPECT_EQ((std::vector<std::uint8_t>{a[0], a[1], a[2]}), (std::vector<std::uint8_t>{255, 255, 255}));
  EXPECT_EQ((std::vector<std::uint8_t>{a[3 * 319], a[3 * 319 + 1], a[3 * 319 + 2]}), (std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
