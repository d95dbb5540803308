// Screenshots read back for whole-board tests: 8-bit RGB pixels of a PNG.
#pragma once

#include <string>
#include <vector>

namespace bt_test {

struct Picture {
  int width = 0, height = 0, bit_depth = 0, color_type = -1;
  std::vector<unsigned char> rgb;  // empty unless the file is 8-bit RGB
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// An empty picture when the file is missing or not a PNG.
Picture read_png(const std::string& path);

// Pictures for a scenario's camera: `pixels` row by row in libpng's simplified `format`
// (PNG_FORMAT_RGB, PNG_FORMAT_GRAY, PNG_FORMAT_RGBA, ...). False when the file cannot be written.
bool write_png(const std::string& path, int width, int height, unsigned format, const void* pixels);

}  // namespace bt_test
