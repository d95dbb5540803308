// What the camera looks at: a moving test pattern, or pictures read from PNG files.
//
// The test pattern is eight vertical colour bars (white, yellow, cyan, green, magenta, red, blue,
// black) that move left by an eightieth of the width every frame (4 pixels at 320 wide), so that
// two frames half a second apart differ.
//
// Pictures take turns in front of the lens, each for the same time, round and round. A picture is
// scaled to cover the sensor's output with its proportions kept, centred and cropped (nearest
// pixel): a picture of the output's size arrives pixel for pixel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "devices/ov5640.h"

namespace world {

// A picture file that cannot be read or is too large; the message names the file.
class PictureFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, 8-bit R, G, B
};

// Any PNG (grey, palette, 16-bit, alpha composited on black) as 8-bit RGB. Pictures above
// kMaxPixels are refused.
inline constexpr std::uint64_t kMaxPixels = 16ull << 20;
// The file is read whole first: at most kMaxPngFileBytes of it.
inline constexpr std::uint64_t kMaxPngFileBytes = 64ull << 20;
Picture read_png(const std::string& path);

class TestPattern : public dev::CameraScene {
 public:
  void row(std::uint64_t frame, sim::Time at, int y, int width, int height, std::uint8_t* rgb) override;
  // Every row of a frame is the same.
  bool same_as_row_before(std::uint64_t, sim::Time, int y) const override { return y > 0; }

 private:
  std::vector<std::uint8_t> row_;
  std::uint64_t row_frame_ = ~std::uint64_t{0};
  int row_width_ = 0;
};

class PictureScene : public dev::CameraScene {
 public:
  // The pictures in turn, each for `each`: a picture shown more than once is shared, not copied.
  PictureScene(std::vector<std::shared_ptr<const Picture>> pictures, sim::Time each);
  PictureScene(std::vector<Picture> pictures, sim::Time each);
  void row(std::uint64_t frame, sim::Time at, int y, int width, int height, std::uint8_t* rgb) override;

 private:
  // A picture scaled and cropped to one output size, made once.
  const Picture& fitted(std::size_t index, int width, int height);

  std::vector<std::shared_ptr<const Picture>> pictures_;
  sim::Time each_;
  std::map<std::pair<const Picture*, std::pair<int, int>>, Picture> fitted_;
};

}  // namespace world
