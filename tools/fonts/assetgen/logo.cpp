// Our logo: a green pill-shaped badge with the word "tervala" in white, set from the Montserrat
// glyphs at twice their size. Edges and letters are anti-aliased; outside the badge the image is
// transparent (alpha plane).
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "font_model.h"

namespace assetgen {
namespace {

// Draws the badge pixel by pixel and stores a colour plane followed by an alpha plane. draw_logo
// first sets the word at 1x into a coverage map, using find for the glyphs, then for each output
// pixel takes the badge's edge from rrect_dist and uses mix to lay gradient, rim and enlarged text
// over one another, in that order. Colours stay doubles on a 0 to 255 scale until they are packed.
// Pixels outside the badge get a colour too; only their alpha hides them.
struct Rgb {
    double r, g, b;
};

// t is the weight of a, and callers keep it within 0 to 1: mix(white, c, 0.35) is 35% white.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t), a.b * t + b.b * (1 - t)}; }

const Glyph *find(const Font &f, uint32_t code) {
    for (const Glyph &g : f.glyphs)
        if (g.code == code) return &g;
    return nullptr;
}

// Signed distance to a rounded rectangle (negative inside).
double rrect_dist(double px, double py, double x1, double y1, double x2, double y2, double r) {
    // The absolute values below fold the four quadrants into one; q is then measured from the
    // centre of the corner arc.
    double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hw = (x2 - x1) / 2, hh = (y2 - y1) / 2;
    double qx = std::fabs(px - cx) - (hw - r), qy = std::fabs(py - cy) - (hh - r);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    // The root covers points beyond the arc's centre, the min term those short of it on both axes.
    // For a 250 x 50 logo (r = 24) the middle has q = (-100, 0), giving -24.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace

std::vector<uint8_t> draw_logo(const Font &font, int width, int height) {
    const char *word = "tervala";
    const double scale = 2.0;
    const double maxv = static_cast<double>((1 << font.bpp) - 1);

    // The word at 1x into a coverage map one text line high.
    int text_w = 0;
    for (const char *p = word; *p; p++) {
        const Glyph *g = find(font, static_cast<uint8_t>(*p));
        if (g == nullptr) throw std::runtime_error("logo: font lacks a letter of the word");
        // Rounds to whole pixels: 185 gives 193 / 16 = 12. The pen below must advance by the same
        // rounding, or the letters would not fit text_w.
        text_w += (g->adv_w16 + 8) / 16;
    }
    int line_h = font.line_height;
    std::vector<double> cov(static_cast<size_t>(text_w * line_h), 0.0);
    int pen = 0;
    for (const char *p = word; *p; p++) {
        const Glyph *g = find(font, static_cast<uint8_t>(*p));
        int top = (line_h - font.base_line) - g->box_h - g->ofs_y;
        for (int y = 0; y < g->box_h; y++)
            for (int x = 0; x < g->box_w; x++) {
                int tx = pen + g->ofs_x + x, ty = top + y;
                if (tx < 0 || tx >= text_w || ty < 0 || ty >= line_h) continue;
                double v = g->alpha[static_cast<size_t>(y * g->box_w + x)] / maxv;
                double &c = cov[static_cast<size_t>(ty * text_w + tx)];
                // Where neighbouring glyph boxes overlap the stronger coverage wins, so an empty
                // corner cannot erase a letter and no sum exceeds 1.
                c = std::max(c, v);
            }
        pen += (g->adv_w16 + 8) / 16;
    }
    auto sample = [&](double x, double y) {  // bilinear, outside = 0
        // Pixel centres lie at .5, so this shift makes sample(0.5, 0.5) return exactly the first
        // map value.
        x -= 0.5;
        y -= 0.5;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        double fx = x - x0, fy = y - y0;
        auto at = [&](int xx, int yy) {
            if (xx < 0 || yy < 0 || xx >= text_w || yy >= line_h) return 0.0;
            return cov[static_cast<size_t>(yy * text_w + xx)];
        };
        return at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) + at(x0, y0 + 1) * (1 - fx) * fy +
               at(x0 + 1, y0 + 1) * fx * fy;
    };

    const Rgb top = {0x66, 0xBB, 0x6A}, bottom = {0x38, 0x8E, 0x3C}, white = {255, 255, 255};
    // Half the height of the inset rectangle, which makes both ends semicircles.
    const double r = (height - 2) / 2.0;
    const double text_x0 = (width - text_w * scale) / 2.0;
    const double text_y0 = (height - line_h * scale) / 2.0;
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double px = x + 0.5, py = y + 0.5;
            double d = rrect_dist(px, py, 1, 1, width - 1, height - 1, r);
            // Coverage falls from 1 to 0 over one pixel across the edge; a centre exactly on it
            // gets 0.5.
            double a = std::clamp(0.5 - d, 0.0, 1.0);
            Rgb c = mix(bottom, top, static_cast<double>(y) / (height - 1));
            // A faint light rim just inside the edge.
            double rim = std::clamp(1.0 - std::fabs(d + 4.0) / 1.2, 0.0, 1.0) * 0.35;
            // The rim peaks at 35% white 4 px inside the edge and is gone 1.2 px to either side.
            c = mix(white, c, rim);
            double t = sample((px - text_x0) / scale, (py - text_y0) / scale);
            c = mix(white, c, std::clamp(t, 0.0, 1.0));
            auto r8 = static_cast<uint32_t>(std::lround(c.r)), g8 = static_cast<uint32_t>(std::lround(c.g)),
                 b8 = static_cast<uint32_t>(std::lround(c.b));
            // Keeps 5, 6 and 5 bits: 66 BB 6A becomes 0x65CD, stored as CD 65.
            uint16_t rgb565 = static_cast<uint16_t>(((r8 & 0xF8) << 8) | ((g8 & 0xFC) << 3) | (b8 >> 3));
            size_t i = static_cast<size_t>(y * width + x);
            out[2 * i] = static_cast<uint8_t>(rgb565 & 0xFF);
            out[2 * i + 1] = static_cast<uint8_t>(rgb565 >> 8);
            // Alpha starts after two bytes per pixel: at offset 25000 for 250 x 50.
            out[static_cast<size_t>(width * height * 2) + i] = static_cast<uint8_t>(std::lround(a * 255));
        }
    }
    return out;
}

}  // namespace assetgen
