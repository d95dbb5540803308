/*
 * Reads and writes PNG files through libpng: the reader goes row by row and keeps pixels for 8-bit
 * RGB only, while the writer hands a whole buffer to the simplified API.
 */
#include "picture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace bt_test {

Picture read_png(const std::string& path) {
  Picture p;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here; a fresh Picture is returned because p may be
  // half filled by then.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Picture{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  p.width = static_cast<int>(png_get_image_width(png, info));
  p.height = static_cast<int>(png_get_image_height(png, info));
  p.bit_depth = png_get_bit_depth(png, info);
  p.color_type = png_get_color_type(png, info);
  if (p.color_type == PNG_COLOR_TYPE_RGB && p.bit_depth == 8) {
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    // Rows are packed: at width 4, row 2 starts at byte 24.
    for (int y = 0; y < p.height; ++y) png_read_row(png, &p.rgb[static_cast<std::size_t>(y) * p.width * 3], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return p;
}

bool write_png(const std::string& path, int width, int height, unsigned format, const void* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  // A row stride of 0 means rows without padding.
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace bt_test
