/*
 * Reads the simulated board's screen from outside the firmware, as pixels and as places to touch.
 * panel_rgb turns the framebuffer behind display layer 0 into RGB bytes, which write_png can
 * store. The other functions look into the live LVGL object tree through the widgets helpers and
 * answer with a tab index or the centre of an object. They keep no state, so each answer holds
 * only until the firmware next changes the screen.
 */
#include "board/screen.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/widgets.h"
#include "devices/display.h"
#include "lvgl.h"
#include "parts/core.h"
#include "parts/display.h"
#include "parts/gpio.h"

namespace sim::screen {

namespace {

constexpr std::uint32_t kSdramBase = 0xC0000000u;
constexpr std::uint32_t kSdramSize = 32u * 1024u * 1024u;

Point centre(lv_obj_t* o) {
  lv_area_t a;
  lv_obj_get_coords(o, &a);
  return {(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2};
}

}  // namespace

// A dark panel is a normal result: the buffer starts as zeros and goes back at full size, all
// black, whenever a condition for a visible picture fails.
std::vector<std::uint8_t> panel_rgb(Board& board) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
  dev::Ltdc& ltdc = board.part<DisplayPart>().ltdc();
  const dev::DsiPanel& panel = board.part<DisplayPart>().panel();
  const dev::Gpio& gpio = board.part<GpioPart>().gpio();
  // The latch alone is not enough: a pin whose latch is set but which is not configured as an
  // output does not count as lighting the panel.
  const bool backlight = gpio.output_latch(*dev::parse_pin("PB11")) &&
                         gpio.config(*dev::parse_pin("PB11")).mode == dev::PinMode::Output;
  const bool bright = gpio.output_latch(*dev::parse_pin("PH11"));
  const std::uint32_t address = ltdc.layer_address(0);
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
  // The lower bound is tested first so that the unsigned subtraction cannot wrap. The whole frame
  // must fit: 0xC2000000 gives an offset of 32 MB, so adding the frame's bytes exceeds the size
  // and it is refused.
  const bool in_sdram = address >= kSdramBase && address - kSdramBase + bytes <= kSdramSize;
  if (!panel.showing() || !backlight || !in_sdram || !board.part<CorePart>().sdram().ready()) return rgb;
  // The board address is used directly as a host pointer, so the range and ready checks above must
  // come before any read.
  const auto* px = reinterpret_cast<const std::uint16_t*>(static_cast<std::uintptr_t>(address));
  // The low brightness level: about half the light.
  const unsigned scale = bright ? 256 : 128;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i) {
    const std::uint16_t c = px[i];
    const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // The top bits are repeated in the low ones so that full scale stays full: red 31 becomes 248
    // | 7 = 255. At low brightness that gives 255 * 128 >> 8 = 127.
    rgb[3 * i] = static_cast<std::uint8_t>((((r << 3) | (r >> 2)) * scale) >> 8);
    rgb[3 * i + 1] = static_cast<std::uint8_t>((((g << 2) | (g >> 4)) * scale) >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>((((b << 3) | (b >> 2)) * scale) >> 8);
  }
  return rgb;
}

bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  // The rows below are taken by pointer arithmetic from width and height, so a buffer of another
  // size has to be refused here.
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call also
  // ends in this cleanup. The null tests come first because png_jmpbuf needs a valid png.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<std::size_t>(y) * width * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so the result of closing decides success too.
  return std::fclose(f) == 0;
}

std::optional<int> active_tab() {
  lv_obj_t* tv = widgets::tabview();
  if (tv == nullptr) return std::nullopt;
  return static_cast<int>(lv_tabview_get_tab_active(tv));
}

std::optional<int> tab_index(const std::string& title) { return widgets::tab_index(title); }

std::optional<Point> tab_button(const std::string& title) {
  lv_obj_t* tv = widgets::tabview();
  auto idx = tab_index(title);
  if (tv == nullptr || !idx) return std::nullopt;
  return centre(lv_obj_get_child(lv_tabview_get_tab_bar(tv), *idx));
}

// Matches are counted from 0 in walk order, parents before children: index 1 gives the second
// object whose whole text equals the argument.
std::optional<Point> find_text(const std::string& tab, const std::string& text, int index) {
  lv_obj_t* page = widgets::tab_page(tab);
  if (page == nullptr) return std::nullopt;
  int seen = 0;
  std::optional<Point> found;
  widgets::walk(page, [&](lv_obj_t* o) {
    if (found) return false;
    const char* t = widgets::text_of(o);
    if (t != nullptr && text == t && seen++ == index) found = centre(o);
    return !found;
  });
  return found;
}

}  // namespace sim::screen
