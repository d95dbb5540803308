// bt_assetgen: builds the QSPI flash image (logo, then the Montserrat 20 glyph bitmaps, then the
// unscii 8 glyph bitmaps) and the C++ sources that describe it:
//   qspi_image.bin       the bytes as programmed into the flash
//   bt_qspi_image.cpp    the same bytes as an array, for the simulation to copy into the window
//   bt_fonts.cpp         lv_font_montserrat_20 and lv_font_unscii_8; their bitmap pointers are board
//                        addresses (0x90000000 + offset), or bt_qspi_image + offset when compiled
//                        with BT_FONTS_HOST_BASE (tests that do not map the window)
//   qspi_layout.h        offsets and sizes of the three parts
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "font_model.h"

using namespace assetgen;

namespace {

constexpr int kLogoW = 250, kLogoH = 50;

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string cmaps_source(const Font &f, const std::string &prefix) {
    // Runs of consecutive code points become "format 0 tiny" ranges.
    std::ostringstream s;
    s << "static const lv_font_fmt_txt_cmap_t " << prefix << "_cmaps[] = {\n";
    size_t i = 0;
    int n = 0;
    while (i < f.glyphs.size()) {
        size_t j = i;
        while (j + 1 < f.glyphs.size() && f.glyphs[j + 1].code == f.glyphs[j].code + 1) j++;
        s << "    {" << f.glyphs[i].code << ", " << (j - i + 1) << ", " << (i + 1)
          << ", nullptr, nullptr, 0, LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY},\n";
        n++;
        i = j + 1;
    }
    s << "};\n";
    s << "static constexpr unsigned " << prefix << "_cmap_num = " << n << ";\n";
    return s.str();
}

std::string font_source(const Font &f, const std::string &prefix, const std::vector<uint32_t> &offsets,
                        size_t qspi_offset) {
    std::ostringstream s;
    s << "// " << f.name << ": " << f.glyphs.size() << " glyphs, " << f.bpp << " bpp, bitmaps at QSPI offset "
      << qspi_offset << "\n";
    s << "static const lv_font_fmt_txt_glyph_dsc_t " << prefix << "_glyph_dsc[] = {\n    {0, 0, 0, 0, 0, 0},\n";
    for (size_t i = 0; i < f.glyphs.size(); i++) {
        const Glyph &g = f.glyphs[i];
        s << "    {" << offsets[i] << ", " << g.adv_w16 << ", " << g.box_w << ", " << g.box_h << ", " << g.ofs_x << ", "
          << g.ofs_y << "}, /* U+" << std::hex << g.code << std::dec << " */\n";
    }
    s << "};\n" << cmaps_source(f, prefix);
    std::string kern = "nullptr";
    if (!f.kern.empty()) {
        // Pairs of glyph ids sorted by (left, right), values in 1/16 px.
        std::map<uint32_t, uint32_t> id;
        for (size_t i = 0; i < f.glyphs.size(); i++) id[f.glyphs[i].code] = static_cast<uint32_t>(i + 1);
        std::vector<std::tuple<uint32_t, uint32_t, int>> pairs;
        for (const auto &[k, v] : f.kern) {
            if (!id.count(k.first) || !id.count(k.second)) continue;
            int fp = static_cast<int>(std::lround(v * 16));
            if (fp == 0) continue;
            pairs.emplace_back(id[k.first], id[k.second], std::clamp(fp, -128, 127));
        }
        std::sort(pairs.begin(), pairs.end());
        if (!pairs.empty()) {
            s << "static const uint16_t " << prefix << "_kern_ids[] = {";
            for (auto &[l, r, v] : pairs) s << l << ", " << r << ", ";
            s << "};\nstatic const int8_t " << prefix << "_kern_values[] = {";
            for (auto &[l, r, v] : pairs) s << v << ", ";
            s << "};\nstatic const lv_font_fmt_txt_kern_pair_t " << prefix << "_kern = {" << prefix << "_kern_ids, "
              << prefix << "_kern_values, " << pairs.size() << ", 1};\n";
            kern = "&" + prefix + "_kern";
        }
    }
    s << "static const lv_font_fmt_txt_dsc_t " << prefix << "_dsc = {BT_QSPI_AT(" << qspi_offset << "u), " << prefix
      << "_glyph_dsc, " << prefix << "_cmaps, " << kern << ", 16, " << prefix << "_cmap_num, " << f.bpp
      << ", 0, LV_FONT_FMT_TXT_PLAIN};\n";
    s << "extern \"C\" const lv_font_t " << f.name << " = {lv_font_get_glyph_dsc_fmt_txt, lv_font_get_bitmap_fmt_txt, "
      << "nullptr, " << f.line_height << ", " << f.base_line << ", 0, " << (kern == "nullptr" ? 0 : 1) << ", "
      << f.underline_position << ", " << f.underline_thickness << ", &" << prefix << "_dsc, nullptr, nullptr};\n\n";
    return s.str();
}

int run(int argc, char **argv) {
    std::string dump, psf, out_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--montserrat-dump") dump = argv[i + 1];
        else if (k == "--psf") psf = argv[i + 1];
        else if (k == "--out-dir") out_dir = argv[i + 1];
        else throw std::runtime_error("unknown option " + k);
    }
    if (dump.empty() || psf.empty() || out_dir.empty())
        throw std::runtime_error("usage: bt_assetgen --montserrat-dump font_info.json --psf FONT.psf.gz --out-dir DIR");

    Font montserrat = load_lv_font_conv_dump(dump, "lv_font_montserrat_20", 4);
    Font unscii = load_psf(psf, "lv_font_unscii_8", 0x20, 0x7E, 1);

    std::vector<uint8_t> logo = draw_logo(montserrat, kLogoW, kLogoH);
    std::vector<uint32_t> m_off, u_off;
    std::vector<uint8_t> m_bits = pack_bitmaps(montserrat, m_off);
    std::vector<uint8_t> u_bits = pack_bitmaps(unscii, u_off);

    std::vector<uint8_t> image;
    size_t logo_at = 0;
    image.insert(image.end(), logo.begin(), logo.end());
    size_t m_at = image.size();
    image.insert(image.end(), m_bits.begin(), m_bits.end());
    size_t u_at = image.size();
    image.insert(image.end(), u_bits.begin(), u_bits.end());

    {
        std::ofstream bin(out_dir + "/qspi_image.bin", std::ios::binary);
        bin.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!bin) throw std::runtime_error("cannot write qspi_image.bin");
    }
    {
        std::ostringstream s;
        s << "// Generated by bt_assetgen: the QSPI flash contents. Do not edit.\n";
        s << "extern \"C\" const unsigned int bt_qspi_image_size = " << image.size() << "u;\n";
        s << "extern \"C\" const unsigned char bt_qspi_image[] __attribute__((aligned(8))) = {\n";
        for (size_t i = 0; i < image.size(); i++) {
            s << static_cast<unsigned>(image[i]) << (i % 24 == 23 ? ",\n" : ",");
        }
        s << "\n};\n";
        write_file(out_dir + "/bt_qspi_image.cpp", s.str());
    }
    {
        std::ostringstream s;
        s << "// Generated by bt_assetgen: where things lie in the QSPI flash. Do not edit.\n#pragma once\n";
        s << "#define BT_QSPI_BASE_ADDR 0x90000000u\n";
        s << "#define BT_QSPI_LOGO_OFFSET " << logo_at << "u\n#define BT_QSPI_LOGO_SIZE " << logo.size() << "u\n";
        s << "#define BT_QSPI_LOGO_WIDTH " << kLogoW << "u\n#define BT_QSPI_LOGO_HEIGHT " << kLogoH << "u\n";
        s << "#define BT_QSPI_MONTSERRAT20_OFFSET " << m_at << "u\n#define BT_QSPI_MONTSERRAT20_SIZE " << m_bits.size()
          << "u\n";
        s << "#define BT_QSPI_UNSCII8_OFFSET " << u_at << "u\n#define BT_QSPI_UNSCII8_SIZE " << u_bits.size() << "u\n";
        s << "#define BT_QSPI_IMAGE_SIZE " << image.size() << "u\n";
        write_file(out_dir + "/qspi_layout.h", s.str());
    }
    {
        std::ostringstream s;
        s << "// Generated by bt_assetgen from Montserrat (lv_font_conv) and a PSF console font. Do not edit.\n";
        s << "#include <stdint.h>\n#include \"lvgl.h\"\n\n";
        s << "#if defined(BT_FONTS_HOST_BASE)\n"
             "// Host variant: the bitmaps are read from the image array itself (no flash window).\n"
             "extern \"C\" const unsigned char bt_qspi_image[];\n"
             "#define BT_QSPI_AT(off) (bt_qspi_image + (off))\n"
             "#else\n"
             "// Board variant: the bitmaps lie in the memory-mapped QSPI flash.\n"
             "#define BT_QSPI_AT(off) ((const uint8_t *)(uintptr_t)(0x90000000u + (off)))\n"
             "#endif\n\n";
        s << font_source(montserrat, "montserrat_20", m_off, m_at);
        s << font_source(unscii, "unscii_8", u_off, u_at);
        write_file(out_dir + "/bt_fonts.cpp", s.str());
    }
    std::cerr << "bt_assetgen: logo " << logo.size() << " B, montserrat 20 " << m_bits.size() << " B ("
              << montserrat.glyphs.size() << " glyphs), unscii 8 " << u_bits.size() << " B (" << unscii.glyphs.size()
              << " glyphs), image " << image.size() << " B\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::cerr << "bt_assetgen: " << e.what() << "\n";
        return 1;
    }
}
