// The camera test on the whole board through the boardtest command: what the CB Test tab's camera
// area shows (the moving test pattern, a scenario's picture, black without a sensor, a torn
// picture when the sensor stops mid-frame) and the camera events twice a second whatever happens.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "picture.h"
#include "run_board.h"
#include "temp_dir.h"

namespace {

// Where the camera image sits on the panel: the tab's content area, then (350, 25) within it.
constexpr int kLeft = 370, kTop = 95, kWidth = 320, kHeight = 240;

class CameraOnScreen : public bt_test::TempDirTest {
 protected:
  // The camera area of the screen at `until` seconds, as RGB triples row by row.
  std::vector<std::uint8_t> camera_area(const std::string& scenario, const std::string& until,
                                        bt_test::BoardRun* run = nullptr) {
    const std::string shot = path("shot-" + until + ".png");
    bt_test::BoardRun r = bt_test::run_board(scenario, {"--until", until, "--screenshot", shot});
    const bt_test::Picture p = bt_test::read_png(shot);
    std::vector<std::uint8_t> area;
    if (p.rgb.empty()) return area;
    for (int y = kTop; y < kTop + kHeight; ++y) {
      area.insert(area.end(), p.at(kLeft, y), p.at(kLeft, y) + 3 * kWidth);
    }
    if (run != nullptr) *run = std::move(r);
    return area;
  }
  static const std::uint8_t* at(const std::vector<std::uint8_t>& area, int x, int y) {
    return &area[3 * (static_cast<std::size_t>(y) * kWidth + x)];
  }
  static std::size_t camera_events_until(const bt_test::BoardRun& r, double ms) {
    std::size_t n = 0;
    for (const auto& e : bt_test::events_of_type(r, "Camera")) n += e.at("at_ms").get<double>() <= ms;
    return n;
  }
};

TEST_F(CameraOnScreen, BenchShowsTheMovingColourBarsAndTwentyEventsInTenSeconds) {
  bt_test::BoardRun r;
  // Frames are taken every 500 ms (at x.479 and x.979 s) and shown some milliseconds later, the
  // delay depending on what else the GUI has to draw: look mid-way between two frames.
  const std::vector<std::uint8_t> first = camera_area("", "10.25", &r);
  const std::vector<std::uint8_t> later = camera_area("", "10.75");
  ASSERT_EQ(first.size(), 3u * kWidth * kHeight);
  // Every row: the eight bars, 40 pixels each (wrapping round), white and black among them. A
  // redraw during a capture shows the new frame above the old one: rows need not be alike.
  for (int y = 0; y < kHeight; ++y) {
    std::set<std::tuple<int, int, int>> colours;
    int changes = 0;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = at(first, x, y);
      colours.insert({p[0], p[1], p[2]});
      changes += std::memcmp(p, at(first, (x + 1) % kWidth, y), 3) != 0;
    }
    ASSERT_EQ(colours.size(), 8u) << "row " << y;
    ASSERT_EQ(changes, 8) << "row " << y;
    ASSERT_TRUE(colours.count({255, 255, 255}) == 1 && colours.count({0, 0, 0}) == 1) << "row " << y;
  }
  EXPECT_NE(first, later) << "half a second later the bars have moved";
  const std::size_t events = camera_events_until(r, 10000);
  EXPECT_GE(events, 18u);
  EXPECT_LE(events, 20u);
}

TEST_F(CameraOnScreen, PictureOfTheScenarioIsShownWithinRgb565Rounding) {
  // A picture with every kind of colour step: x in red, y in green, both in blue.
  std::vector<std::uint8_t> picture;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      picture.insert(picture.end(), {static_cast<std::uint8_t>(x * 255 / 319), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF)});
    }
  }
  ASSERT_TRUE(bt_test::write_png(path("scene.png"), kWidth, kHeight, PNG_FORMAT_RGB, picture.data()));
  const std::vector<std::uint8_t> area = camera_area("camera: {images: [" + path("scene.png") + "]}\n", "2");
  ASSERT_EQ(area.size(), picture.size());
  for (std::size_t i = 0; i < area.size(); ++i) {
    const int slack = i % 3 == 1 ? 4 : 8;  // six bits of green, five of red and blue
    ASSERT_NEAR(area[i], picture[i], slack) << "pixel " << i / 3 % kWidth << "," << i / 3 / kWidth;
  }
}

struct DarkCase {
  const char* name;
  const char* scenario;
};
void PrintTo(const DarkCase& c, std::ostream* os) { *os << c.name; }

class NoPicture : public CameraOnScreen, public ::testing::WithParamInterface<DarkCase> {};

TEST_P(NoPicture, AreaStaysBlackAndTheEventsKeepComing) {
  bt_test::BoardRun r;
  const std::vector<std::uint8_t> area = camera_area(GetParam().scenario, "10", &r);
  ASSERT_EQ(area.size(), 3u * kWidth * kHeight);
  EXPECT_EQ(area, std::vector<std::uint8_t>(area.size(), 0));
  EXPECT_GE(camera_events_until(r, 10000), 18u);
  EXPECT_EQ(r.console.find("camera"), std::string::npos) << "nothing printed";
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, NoPicture,
    ::testing::Values(
        // nothing on the camera connector
        DarkCase{"NoSensor", "camera: {sensor: absent}\n"},
        // another sensor: never set up, never streams
        DarkCase{"Id5641", "camera: {chip_id: 0x5641}\n"}),
    [](const ::testing::TestParamInfo<DarkCase>& i) { return i.param.name; });

TEST_F(CameraOnScreen, SensorStoppingMidFrameLeavesATornPicture) {
  const std::vector<std::uint8_t> area = camera_area("camera: {stops_at_ms: 1500}\n", "5");
  ASSERT_EQ(area.size(), 3u * kWidth * kHeight);
  // The top of the last capture is a later frame than the bottom: the bars do not line up.
  EXPECT_NE(std::memcmp(at(area, 0, 0), at(area, 0, kHeight - 1), 3 * kWidth), 0);
  EXPECT_EQ(std::memcmp(at(area, 0, 0), at(area, 0, 1), 3 * kWidth), 0);
}

TEST_F(CameraOnScreen, BadPictureIsRefusedBeforeTheBoardStartsNamingTheFile) {
  std::ofstream(path("text.png")) << "not a picture";
  for (const std::string& file : {path("text.png"), path("missing.png")}) {
    const bt_test::BoardRun r = bt_test::run_board("camera:\n  images: [" + file + "]\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("camera.images[0]"), std::string::npos) << r.err;
    EXPECT_TRUE(r.console.empty());
  }
}

}  // namespace
