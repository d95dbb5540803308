// Software renderer into RGB565: filled and rounded rectangles with anti-aliased edges, vertical
// gradients, borders on chosen sides and soft box shadows. Every pixel drawn is counted, and the
// board's CPU cost of the work goes to the simulation through lv_sim_spend_ns.
//
// On a covered layer (lv_layer_t::_covered) each renderer (text and images too) runs its same
// loops over the same pixels with the writes left out: which pixels it counts and at which rate
// depends on the shape, the clip, the opacity and the glyph or image data, never on the buffer,
// so the count and the charge are the ones drawing would give.
#include <algorithm>
#include <cmath>

#include "internal.h"

using namespace lvsim;

namespace lvsim {

// Board costs in nanoseconds: a Cortex-M7 at 400 MHz writing RGB565 into SDRAM on the FMC
// (about 250 MB/s for plain stores through the write-back cache; a blend reads the pixel too).
constexpr uint64_t kNsOpaquePixel = 8;
constexpr uint64_t kNsBlendPixel = 20;
constexpr uint64_t kNsEdgePixel = 35;  // coverage of a rounded edge plus the blend

void spend(uint64_t ns) {
    if (lv_sim_spend_ns != nullptr && ns > 0) lv_sim_spend_ns(ns);
}

void count_pixels(uint64_t n, const lv_layer_t *layer) {
    ctx.counters.pixels_this_refresh += n;
    ctx.counters.pixels_total += n;
    if (layer->_covered) ctx.counters.pixels_covered += n;
}

namespace {

struct Target {
    const lv_layer_t *layer;
    uint16_t *data = nullptr;
    int32_t stride = 0;
    lv_area_t buf{};
    lv_area_t clip{};
    bool ok = false;
    bool draw = true;  // false on a covered layer: count only

    explicit Target(const lv_layer_t *l) : layer(l) {
        if (layer == nullptr || layer->draw_buf == nullptr || layer->draw_buf->data == nullptr) return;
        data = reinterpret_cast<uint16_t *>(layer->draw_buf->data);
        stride = static_cast<int32_t>(layer->draw_buf->header.stride / 2);
        buf = layer->buf_area;
        ok = _lv_area_intersect(&clip, &layer->_clip_area, &buf);
        draw = !layer->_covered;
    }
    uint16_t *at(int32_t x, int32_t y) const {
        return data + static_cast<size_t>(y - buf.y1) * static_cast<size_t>(stride) + (x - buf.x1);
    }
};

// Rounded rectangle given by its pixel area; distances in pixels, pixel centres at +0.5.
struct RRect {
    float cx, cy, hw, hh, r;
    RRect(const lv_area_t &a, int32_t radius) {
        float x1 = static_cast<float>(a.x1), x2 = static_cast<float>(a.x2 + 1);
        float y1 = static_cast<float>(a.y1), y2 = static_cast<float>(a.y2 + 1);
        cx = (x1 + x2) / 2;
        cy = (y1 + y2) / 2;
        hw = (x2 - x1) / 2;
        hh = (y2 - y1) / 2;
        float rmax = std::fmin(hw, hh);
        r = std::fmin(static_cast<float>(LV_MAX(radius, 0)), rmax);
    }
    // Signed distance from the pixel centre to the outline (negative inside).
    // No NaN reaches here and the sign of a zero never shows in the result, so plain comparisons
    // (inlined) give what fmaxf and fminf (library calls) would.
    static float max(float a, float b) { return a > b ? a : b; }
    static float min(float a, float b) { return a < b ? a : b; }
    float dist(int32_t x, int32_t y) const {
        float qx = std::fabs(static_cast<float>(x) + 0.5f - cx) - (hw - r);
        float qy = std::fabs(static_cast<float>(y) + 0.5f - cy) - (hh - r);
        float ox = max(qx, 0.f), oy = max(qy, 0.f);
        return std::sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.f) - r;
    }
    float coverage(int32_t x, int32_t y) const {
        float c = 0.5f - dist(x, y);
        return c <= 0.f ? 0.f : (c >= 1.f ? 1.f : c);
    }
};

int32_t clamp_radius(const lv_area_t &a, int32_t r) {
    int32_t m = LV_MIN(lv_area_get_width(&a), lv_area_get_height(&a)) / 2;
    return LV_MAX(LV_MIN(r, m), 0);
}

lv_color_t grad_color(const lv_grad_dsc_t &g, const lv_color_t base, int32_t pos, int32_t len) {
    if (g.dir == LV_GRAD_DIR_NONE || len <= 1) return base;
    int32_t mix = 255 - (pos * 255) / (len - 1);  // 255 at the start: first stop
    return lv_color_mix(g.stops[0].color, g.stops[1].color, static_cast<uint8_t>(LV_MAX(0, LV_MIN(255, mix))));
}

// A pixel of a corner square: blended by its coverage; 1 if it was drawn at all.
template <bool kDraw>
inline uint64_t fill_edge(const RRect &rr, uint16_t *px, int32_t x, int32_t y, lv_color_t c, lv_opa_t opa) {
    float cov = rr.coverage(x, y);
    if (cov <= 0.f) return 0;
    if constexpr (kDraw) blend_pixel(px, c, static_cast<uint32_t>(cov * opa + 0.5f));
    return 1;
}

// Drawing (kDraw) or only counting: one body, so both count the same pixels.
template <bool kDraw>
void fill(const Target &t, const lv_draw_fill_dsc_t *dsc, const lv_area_t *coords, const lv_area_t &a) {
    int32_t r = clamp_radius(*coords, dsc->radius);
    RRect rr(*coords, r);
    uint64_t opaque = 0, blended = 0, edge = 0;
    int32_t w = lv_area_get_width(coords), h = lv_area_get_height(coords);
    for (int32_t y = a.y1; y <= a.y2; y++) {
        lv_color_t c = dsc->color;
        if (dsc->grad.dir == LV_GRAD_DIR_VER) c = grad_color(dsc->grad, dsc->color, y - coords->y1, h);
        bool band = r == 0 || (y >= coords->y1 + r && y <= coords->y2 - r);
        uint16_t *px = t.at(a.x1, y);
        if (dsc->grad.dir != LV_GRAD_DIR_HOR) {
            // One colour for the row: the part between the corner squares is one span, converted
            // (or weighted for blending) once; only the corner squares need the rounding's coverage.
            int32_t in1 = band ? a.x1 : LV_MAX(a.x1, coords->x1 + r);
            int32_t in2 = band ? a.x2 : LV_MIN(a.x2, coords->x2 - r);
            for (int32_t x = a.x1; x < LV_MIN(in1, a.x2 + 1); x++) edge += fill_edge<kDraw>(rr, px + (x - a.x1), x, y, c, dsc->opa);
            if (in1 <= in2) {
                if constexpr (kDraw) blend_span(px + (in1 - a.x1), in2 - in1 + 1, c, dsc->opa);
                (dsc->opa >= 255 ? opaque : blended) += static_cast<uint64_t>(in2 - in1 + 1);
            }
            for (int32_t x = LV_MAX(in2 + 1, in1); x <= a.x2; x++) edge += fill_edge<kDraw>(rr, px + (x - a.x1), x, y, c, dsc->opa);
            continue;
        }
        for (int32_t x = a.x1; x <= a.x2; x++, px++) {
            lv_color_t cx{};
            if constexpr (kDraw) cx = grad_color(dsc->grad, dsc->color, x - coords->x1, w);
            // Only the four corner squares need the coverage of the rounding.
            bool inner = band || (x >= coords->x1 + r && x <= coords->x2 - r);
            if (inner) {
                if constexpr (kDraw) blend_pixel(px, cx, dsc->opa);
                (dsc->opa >= 255 ? opaque : blended)++;
            } else {
                edge += fill_edge<kDraw>(rr, px, x, y, cx, dsc->opa);
            }
        }
    }
    count_pixels(opaque + blended + edge, t.layer);
    spend(opaque * kNsOpaquePixel + blended * kNsBlendPixel + edge * kNsEdgePixel);
}

}  // namespace

void render_fill(lv_layer_t *layer, const lv_draw_fill_dsc_t *dsc, const lv_area_t *coords) {
    Target t(layer);
    lv_area_t a;
    if (!t.ok || !_lv_area_intersect(&a, coords, &t.clip)) return;
    if (t.draw) fill<true>(t, dsc, coords, a);
    else fill<false>(t, dsc, coords, a);
}

void render_border(lv_layer_t *layer, const lv_draw_border_dsc_t *dsc, const lv_area_t *coords) {
    Target t(layer);
    lv_area_t a;
    if (!t.ok || dsc->width <= 0 || !_lv_area_intersect(&a, coords, &t.clip)) return;
    int32_t r = clamp_radius(*coords, dsc->radius);
    int32_t bw = dsc->width;
    int32_t far = r + bw + 1;  // a side without border: the inner shape reaches past the outer one
    int32_t wl = (dsc->side & LV_BORDER_SIDE_LEFT) ? bw : -far;
    int32_t wr = (dsc->side & LV_BORDER_SIDE_RIGHT) ? bw : -far;
    int32_t wt = (dsc->side & LV_BORDER_SIDE_TOP) ? bw : -far;
    int32_t wb = (dsc->side & LV_BORDER_SIDE_BOTTOM) ? bw : -far;
    lv_area_t in = {coords->x1 + wl, coords->y1 + wt, coords->x2 - wr, coords->y2 - wb};
    int32_t rin = LV_MAX(r - bw, 0);
    RRect outer(*coords, r);
    bool has_inner = in.x1 <= in.x2 && in.y1 <= in.y2;
    RRect inner(has_inner ? in : *coords, rin);
    int32_t zl = LV_MAX(r, LV_MAX(wl, 0)), zr = LV_MAX(r, LV_MAX(wr, 0));
    int32_t zt = LV_MAX(r, LV_MAX(wt, 0)), zb = LV_MAX(r, LV_MAX(wb, 0));
    uint64_t n = 0;
    for (int32_t y = a.y1; y <= a.y2; y++) {
        bool row_all = y < coords->y1 + zt || y > coords->y2 - zb;
        for (int32_t x = a.x1; x <= a.x2; x++) {
            if (!row_all && x >= coords->x1 + zl && x <= coords->x2 - zr) {
                x = coords->x2 - zr;  // skip the middle of the row
                continue;
            }
            float cov = outer.coverage(x, y);
            if (has_inner) cov -= inner.coverage(x, y);
            if (cov <= 0.f) continue;
            if (t.draw) blend_pixel(t.at(x, y), dsc->color, static_cast<uint32_t>(std::fmin(cov, 1.f) * dsc->opa + 0.5f));
            n++;
        }
    }
    count_pixels(n, layer);
    spend(n * kNsEdgePixel);
}

void render_box_shadow(lv_layer_t *layer, const lv_draw_box_shadow_dsc_t *dsc, const lv_area_t *coords) {
    Target t(layer);
    if (!t.ok || dsc->width <= 0) return;
    lv_area_t shape = *coords;
    lv_area_increase(&shape, dsc->spread, dsc->spread);
    lv_area_move(&shape, dsc->ofs_x, dsc->ofs_y);
    int32_t half = dsc->width / 2 + 1;
    lv_area_t reach = shape;
    lv_area_increase(&reach, half, half);
    lv_area_t a;
    if (!_lv_area_intersect(&a, &reach, &t.clip)) return;
    int32_t r = clamp_radius(*coords, dsc->radius);
    RRect sh(shape, r + dsc->spread);
    RRect self(*coords, r);
    float sw = static_cast<float>(dsc->width);
    uint64_t n = 0;
    for (int32_t y = a.y1; y <= a.y2; y++) {
        // Under an opaque background, a span of the row that lies a pixel or more inside the
        // straight edges and clear of the corner squares is covered for sure: jump over it. The
        // pixels around it still ask the shape, so what is drawn and charged stays the same.
        int32_t skip1 = 1, skip2 = 0;
        if (dsc->bg_cover && y > coords->y1 && y < coords->y2) {
            const bool band = y > coords->y1 + r && y < coords->y2 - r;
            skip1 = band ? coords->x1 + 1 : coords->x1 + r + 1;
            skip2 = band ? coords->x2 - 1 : coords->x2 - r - 1;
        }
        for (int32_t x = a.x1; x <= a.x2; x++) {
            if (x >= skip1 && x <= skip2) {
                x = skip2;
                continue;
            }
            if (dsc->bg_cover && self.dist(x, y) <= -0.5f) continue;  // the background covers it
            float d = sh.dist(x, y);
            float k = 0.5f - d / sw;
            if (k <= 0.f) continue;
            if (k > 1.f) k = 1.f;
            k = k * k * (3.f - 2.f * k);
            if (t.draw) blend_pixel(t.at(x, y), dsc->color, static_cast<uint32_t>(k * dsc->opa + 0.5f));
            n++;
        }
    }
    count_pixels(n, layer);
    spend(n * kNsEdgePixel);
}

}  // namespace lvsim
