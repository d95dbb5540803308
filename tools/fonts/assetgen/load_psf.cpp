// A small reader for PSF console fonts (version 1 and 2, with their Unicode tables), since no
// packaged tool converts them. Glyphs are cropped to their ink as the font format expects.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "font_model.h"

namespace assetgen {
namespace {

// Loads a console font through zlib and turns the requested code range into 1-bit glyphs. load_psf
// takes the bytes from read_maybe_gz and hands them to parse, which throws when they are shorter
// than header plus bitmaps and leaves the geometry and the code point map in Psf. load_psf then
// looks up each code, finds the bounds of its ink and copies that box. Codes are visited in
// ascending order, so the glyphs come out sorted as Font requires.
std::vector<uint8_t> read_maybe_gz(const std::string &path) {
    gzFile gz = gzopen(path.c_str(), "rb");  // reads plain files too
    if (gz == nullptr) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    // Declared outside the loop because its last value tells the end of the data (0) from a read
    // error (negative), which is checked once the file is closed.
    int n;
    while ((n = gzread(gz, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    gzclose(gz);
    if (n < 0) throw std::runtime_error("cannot read " + path);
    return data;
}

// The top byte is widened before its shift, since 0x80 or more shifted by 24 does not fit a signed
// int. Bytes 72 B5 4A 86 give 0x864AB572.
uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// header is the offset of the first bitmap: with header 32 and 16 bytes per glyph, glyph 65 starts
// at 32 + 65 * 16 = 1072.
struct Psf {
    uint32_t count = 0, height = 0, width = 8, bytes_per_glyph = 0, header = 0;
    std::map<uint32_t, uint32_t> unicode;  // code point -> glyph index
};

Psf parse(const std::vector<uint8_t> &d) {
    Psf p;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
        uint8_t mode = d[2];
        p.count = (mode & 0x01) ? 512 : 256;
        p.height = d[3];
        p.width = 8;
        // Rows are 8 pixels wide, one byte each, so the height is also the glyph's size in bytes.
        p.bytes_per_glyph = p.height;
        p.header = 4;
        size_t table = p.header + static_cast<size_t>(p.count) * p.bytes_per_glyph;
        if (d.size() < table) throw std::runtime_error("PSF1 font truncated");
        if (mode & 0x02) {  // Unicode table: per glyph, UCS-2 values up to 0xFFFF
            size_t i = table;
            // A table that ends early is accepted: the glyphs it does not reach simply get no code
            // point.
            for (uint32_t g = 0; g < p.count && i + 1 < d.size(); g++) {
                bool seq = false;
                while (i + 1 < d.size()) {
                    uint32_t u = d[i] | (d[i + 1] << 8);
                    i += 2;
                    if (u == 0xFFFF) break;
                    if (u == 0xFFFE) seq = true;  // what follows are combining sequences
                    // The first glyph to claim a code point keeps it. Members of sequences are
                    // dropped, because the map holds single code points only.
                    if (!seq && p.unicode.find(u) == p.unicode.end()) p.unicode[u] = g;
                }
            }
        }
    } else if (d.size() >= 32 && le32(d.data()) == 0x864AB572u) {  // PSF2
        p.header = le32(&d[8]);
        uint32_t flags = le32(&d[12]);
        p.count = le32(&d[16]);
        p.bytes_per_glyph = le32(&d[20]);
        p.height = le32(&d[24]);
        p.width = le32(&d[28]);
        size_t table = p.header + static_cast<size_t>(p.count) * p.bytes_per_glyph;
        if (d.size() < table) throw std::runtime_error("PSF2 font truncated");
        if (flags & 1) {  // UTF-8 table, 0xFF ends a glyph, 0xFE starts sequences
            size_t i = table;
            for (uint32_t g = 0; g < p.count && i < d.size(); g++) {
                bool seq = false;
                // The bytes 0xFF and 0xFE never occur in UTF-8, so they can be told from the start
                // of a character.
                while (i < d.size() && d[i] != 0xFF) {
                    if (d[i] == 0xFE) {
                        seq = true;
                        i++;
                        continue;
                    }
                    // The lead byte gives the length and the top bits; each following byte adds
                    // six. C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
                    uint32_t c = d[i], len = 1;
                    if (c >= 0xF0) c &= 0x07, len = 4;
                    else if (c >= 0xE0) c &= 0x0F, len = 3;
                    else if (c >= 0xC0) c &= 0x1F, len = 2;
                    for (uint32_t k = 1; k < len && i + k < d.size(); k++) c = (c << 6) | (d[i + k] & 0x3F);
                    i += len;
                    if (!seq && p.unicode.find(c) == p.unicode.end()) p.unicode[c] = g;
                }
                // Steps over the 0xFF that ended this glyph's entry.
                i++;
            }
        }
    } else {
        throw std::runtime_error("not a PSF font");
    }
    if (p.width == 0 || p.height == 0 || p.width > 32 || p.height > 64) throw std::runtime_error("PSF glyph size unusable");
    return p;
}

}  // namespace

Font load_psf(const std::string &path, const std::string &name, uint32_t first, uint32_t last, int base_line) {
    std::vector<uint8_t> d = read_maybe_gz(path);
    Psf p = parse(d);
    Font f;
    f.name = name;
    f.bpp = 1;
    f.line_height = static_cast<int>(p.height);
    f.base_line = base_line;
    f.underline_position = -1;
    f.underline_thickness = 1;
    uint32_t row_bytes = (p.width + 7) / 8;
    for (uint32_t code = first; code <= last; code++) {
        uint32_t gi = code;
        // Without a table the code point itself is the glyph index. With one, codes it lacks are
        // skipped, so the font may hold fewer glyphs than the range.
        if (!p.unicode.empty()) {
            auto it = p.unicode.find(code);
            if (it == p.unicode.end()) continue;
            gi = it->second;
        }
        if (gi >= p.count) continue;
        const uint8_t *bm = &d[p.header + static_cast<size_t>(gi) * p.bytes_per_glyph];
        // The leftmost pixel is the most significant bit: x = 10 reads bit 5 of the row's second
        // byte.
        auto ink = [&](uint32_t x, uint32_t y) { return (bm[y * row_bytes + x / 8] >> (7 - x % 8)) & 1; };
        // The bounds start inside out, so the first ink pixel sets all four; x1 still -1
        // afterwards means a blank glyph.
        int x0 = static_cast<int>(p.width), x1 = -1, y0 = static_cast<int>(p.height), y1 = -1;
        for (uint32_t y = 0; y < p.height; y++)
            for (uint32_t x = 0; x < p.width; x++)
                if (ink(x, y)) {
                    x0 = std::min(x0, static_cast<int>(x));
                    x1 = std::max(x1, static_cast<int>(x));
                    y0 = std::min(y0, static_cast<int>(y));
                    y1 = std::max(y1, static_cast<int>(y));
                }
        Glyph g;
        g.code = code;
        // The advance is the full cell width, not the cropped one, which keeps the font
        // monospaced: 8 px gives 128.
        g.adv_w16 = static_cast<int>(p.width) * 16;
        // A blank glyph, such as a space, keeps a 0 x 0 box and no alpha but is still added for
        // its advance.
        if (x1 >= 0) {
            g.box_w = x1 - x0 + 1;
            g.box_h = y1 - y0 + 1;
            // Cropping is undone by the offsets when drawing. For ofs_y, height 8 and base_line 1
            // with the last ink row at 6 give 8 - 1 - 1 - 6 = 0, resting on the base line; ink in
            // row 7 gives -1.
            g.ofs_x = x0;
            // Rows are counted from the top; the base line lies base_line rows above the bottom.
            g.ofs_y = (static_cast<int>(p.height) - base_line - 1) - y1;
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++) g.alpha.push_back(static_cast<uint8_t>(ink(x, y)));
        }
        f.glyphs.push_back(std::move(g));
    }
    if (f.glyphs.empty()) throw std::runtime_error("no glyphs in range in " + path);
    return f;
}

}  // namespace assetgen
