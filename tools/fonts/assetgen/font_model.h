// A font as the generator holds it between reading a source and writing the flash image: glyphs
// with their metrics and alpha bitmaps already reduced to the target bits per pixel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Glyph {
    uint32_t code = 0;
    int adv_w16 = 0;  // advance in 1/16 px
    int box_w = 0;
    int box_h = 0;
    int ofs_x = 0;
    int ofs_y = 0;               // from the base line to the bottom of the box
    std::vector<uint8_t> alpha;  // box_w * box_h values, 0 .. (1 << bpp) - 1, rows top to bottom
};

struct Font {
    std::string name;  // C name, e.g. lv_font_montserrat_20
    int bpp = 4;
    int line_height = 0;
    int base_line = 0;
    int underline_position = 0;
    int underline_thickness = 0;
    std::vector<Glyph> glyphs;                             // sorted by code
    std::map<std::pair<uint32_t, uint32_t>, double> kern;  // (left code, right code) -> px
};

// lv_font_conv's "dump" output with --full-info (font_info.json): 8-bit pixels, reduced here.
Font load_lv_font_conv_dump(const std::string &json_path, const std::string &name, int bpp);

// A PSF1 or PSF2 console font (optionally gzip-compressed), glyphs for the given code points
// cropped to their ink, 1 bit per pixel. base_line: rows below the base line.
Font load_psf(const std::string &path, const std::string &name, uint32_t first, uint32_t last, int base_line);

// Packs every glyph's bitmap (bit-continuous rows, most significant bits first, each glyph
// starting on a byte); returns the blob and each glyph's start offset.
std::vector<uint8_t> pack_bitmaps(const Font &f, std::vector<uint32_t> &offsets);

// The 250 x 50 RGB565A8 logo: colour plane (little-endian RGB565) then the alpha plane.
std::vector<uint8_t> draw_logo(const Font &text_font, int width, int height);

}  // namespace assetgen
