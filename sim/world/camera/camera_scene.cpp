/*
 * Supplies the camera model with RGB rows, either computed as colour bars or copied from PNG
 * pictures already decoded into memory. Both scenes do their heavy work once and then only copy:
 * the pattern keeps one finished row, the picture scene a scaled picture per source and output
 * size. These caches are filled on first use inside row(), so the scene objects change while they
 * are being read.
 */
#include "world/camera_scene.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/input_file.h"

namespace world {

Picture read_png(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> file;
  try {
    file = sim::read_input_file(path, kMaxPngFileBytes);
  } catch (const sim::InputFileError& e) {
    throw PictureFileError(std::string("the PNG file: ") + e.what());
  }
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    throw PictureFileError("cannot read the PNG file " + path + ": " + image.message);
  }
  // Checked before the pixel buffer is sized from these numbers. The product is taken in 64 bits:
  // 65536 x 65536 would wrap to 0 in 32 bits and pass.
  if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * image.height > kMaxPixels) {
    png_image_free(&image);
    throw PictureFileError(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " pixels is not a picture this camera can look at");
  }
  // Set before PNG_IMAGE_SIZE, which works out the buffer size from the format. As this format has
  // no alpha channel, the final read needs a background colour to blend onto.
  image.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  if (png_image_finish_read(&image, &black, p.rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw PictureFileError("cannot read the PNG file " + path + ": " + why);
  }
  return p;
}

void TestPattern::row(std::uint64_t frame, sim::Time, int, int width, int, std::uint8_t* rgb) {
  static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  // Every row of a frame is the same: make it once.
  if (frame != row_frame_ || width != row_width_) {
    row_.resize(static_cast<std::size_t>(width) * 3);
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t shift = frame * static_cast<std::uint64_t>(std::max(1, width / 80));
    // The remainder is below w, so the bar index stays within 0 to 7. At width 320 and frame 1 the
    // shift is 4: x = 36 gives 40 * 8 / 320 = 1, so the second bar starts at 36 instead of 40.
    for (std::uint64_t x = 0; x < w; ++x) std::memcpy(&row_[3 * x], kBars[((x + shift) % w) * 8 / w], 3);
    row_frame_ = frame;
    row_width_ = width;
  }
  std::memcpy(rgb, row_.data(), row_.size());
}

// A time of at least 1 keeps the division in row() from dividing by zero.
PictureScene::PictureScene(std::vector<std::shared_ptr<const Picture>> pictures, sim::Time each)
    : pictures_(std::move(pictures)), each_(std::max<sim::Time>(each, 1)) {}

PictureScene::PictureScene(std::vector<Picture> pictures, sim::Time each) : each_(std::max<sim::Time>(each, 1)) {
  for (Picture& p : pictures) pictures_.push_back(std::make_shared<const Picture>(std::move(p)));
}

// The key holds the picture's address, which stays valid because pictures_ shares ownership. The
// returned reference survives later insertions, as a std::map does not move its elements.
const Picture& PictureScene::fitted(std::size_t index, int width, int height) {
  const Picture& src = *pictures_[index];
  const auto key = std::make_pair(&src, std::make_pair(width, height));
  auto it = fitted_.find(key);
  if (it != fitted_.end()) return it->second;
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Source pixels per output pixel: the smaller ratio covers the output; the rest is cropped.
  const double scale = std::min(static_cast<double>(src.width) / width, static_cast<double>(src.height) / height);
  // A 640 x 480 source for a 320 x 320 output gives scale 1.5, x0 = 80 and y0 = 0: 80 columns are
  // lost on either side.
  const double x0 = (src.width - scale * width) / 2, y0 = (src.height - scale * height) / 2;
  for (int y = 0; y < height; ++y) {
    const int sy = std::clamp(static_cast<int>(std::floor(y0 + (y + 0.5) * scale)), 0, src.height - 1);
    for (int x = 0; x < width; ++x) {
      const int sx = std::clamp(static_cast<int>(std::floor(x0 + (x + 0.5) * scale)), 0, src.width - 1);
      std::memcpy(&out.rgb[(static_cast<std::size_t>(y) * width + x) * 3],
                  &src.rgb[(static_cast<std::size_t>(sy) * src.width + sx) * 3], 3);
    }
  }
  return fitted_.emplace(key, std::move(out)).first->second;
}

void PictureScene::row(std::uint64_t, sim::Time at, int y, int width, int height, std::uint8_t* rgb) {
  if (pictures_.empty()) {
    std::memset(rgb, 0, static_cast<std::size_t>(width) * 3);
    return;
  }
  // With three pictures of 2 s each, 7 s gives 3 % 3 = 0, the first picture again.
  const std::size_t index = static_cast<std::size_t>((at / each_) % pictures_.size());
  const Picture& p = fitted(index, width, height);
  std::memcpy(rgb, &p.rgb[static_cast<std::size_t>(y) * width * 3], static_cast<std::size_t>(width) * 3);
}

}  // namespace world
