// Reads lv_font_conv's dump (font_info.json with pixels) into the generator's font model.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "font_model.h"

namespace assetgen {

// Turns the dump's JSON into a Font sorted by code, and packs a font's alpha values into one blob.
// The loader reduces each pixel to bpp bits and throws when a glyph's rows or columns disagree
// with its box, so pack_bitmaps can run through alpha without looking at the box. Offsets follow
// the order of f.glyphs, so the glyphs must keep that order for as long as the offsets are used.
Font load_lv_font_conv_dump(const std::string &json_path, const std::string &name, int bpp) {
    std::ifstream in(json_path);
    if (!in) throw std::runtime_error("cannot open " + json_path);
    nlohmann::json j = nlohmann::json::parse(in);
    Font f;
    f.name = name;
    f.bpp = bpp;
    int ascent = j.at("ascent").get<int>();
    int descent = j.at("descent").get<int>();
    f.line_height = ascent - descent;
    // A descent below the base line is negative: ascent 19 and descent -4 give line_height 23 and
    // base_line 4.
    f.base_line = -descent;
    f.underline_position = j.value("underlinePosition", 0);
    f.underline_thickness = j.value("underlineThickness", 0);
    for (const auto &g : j.at("glyphs")) {
        Glyph out;
        out.code = g.at("code").get<uint32_t>();
        // Rounded to the nearest sixteenth: 11.55 px * 16 = 184.8 becomes 185.
        out.adv_w16 = static_cast<int>(std::lround(g.at("advanceWidth").get<double>() * 16.0));
        const auto &bb = g.at("bbox");
        out.ofs_x = bb.at("x").get<int>();
        out.ofs_y = bb.at("y").get<int>();
        out.box_w = bb.at("width").get<int>();
        out.box_h = bb.at("height").get<int>();
        const auto &px = g.at("pixels");
        if (static_cast<int>(px.size()) != out.box_h) throw std::runtime_error("glyph rows do not match its box");
        out.alpha.reserve(static_cast<size_t>(out.box_w * out.box_h));
        for (const auto &row : px) {
            if (static_cast<int>(row.size()) != out.box_w) throw std::runtime_error("glyph row width mismatch");
            // Keeps the top bpp bits: at 4 bpp, 200 >> 4 = 12.
            for (const auto &v : row) out.alpha.push_back(static_cast<uint8_t>(v.get<int>() >> (8 - bpp)));
        }
        for (const auto &[right, value] : g.at("kerning").items())
            f.kern[{out.code, static_cast<uint32_t>(std::stoul(right))}] = value.get<double>();
        f.glyphs.push_back(std::move(out));
    }
    std::sort(f.glyphs.begin(), f.glyphs.end(), [](const Glyph &a, const Glyph &b) { return a.code < b.code; });
    return f;
}

std::vector<uint8_t> pack_bitmaps(const Font &f, std::vector<uint32_t> &offsets) {
    std::vector<uint8_t> blob;
    offsets.clear();
    for (const Glyph &g : f.glyphs) {
        offsets.push_back(static_cast<uint32_t>(blob.size()));
        uint32_t acc = 0;
        int bits = 0;
        for (uint8_t v : g.alpha) {
            acc = (acc << f.bpp) | (v & ((1u << f.bpp) - 1));
            bits += f.bpp;
            // Tests for exactly 8 bits, so bpp must divide 8.
            if (bits == 8) {
                blob.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
        // Left-aligns the last partial byte: 1-bit pixels 1, 0, 1 become 0xA0. A glyph without
        // pixels adds nothing, and the next one gets the same offset.
        if (bits > 0) blob.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    }
    return blob;
}

}  // namespace assetgen
