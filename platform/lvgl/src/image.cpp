// Images: RGB565 copied, RGB565A8 (colour plane, then alpha plane) blended.
#include <bit>
#include <cstring>

#include "internal.h"

using namespace lvsim;

namespace lvsim {

const lv_image_dsc_t *image_drawable(const void *src) {
    if (lv_image_src_get_type(src) != LV_IMAGE_SRC_VARIABLE) return nullptr;
    const auto *img = static_cast<const lv_image_dsc_t *>(src);
    if (img->data == nullptr) return nullptr;
    const lv_image_header_t &h = img->header;
    const auto cf = static_cast<lv_color_format_t>(h.cf);
    if (cf != LV_COLOR_FORMAT_RGB565 && cf != LV_COLOR_FORMAT_RGB565A8) return nullptr;
    // A stride of 0 means tightly packed rows of two bytes per pixel.
    uint32_t stride = h.stride ? h.stride : h.w * 2;
    // Never read past what the descriptor says it holds.
    uint64_t need = static_cast<uint64_t>(stride) * h.h + (cf == LV_COLOR_FORMAT_RGB565A8 ? static_cast<uint64_t>(stride / 2) * h.h : 0);
    // A data_size of 0 counts as not stated and skips the check. A 10 by 4 RGB565A8 image with
    // stride 20 needs 80 colour bytes plus 40 alpha bytes, 120 in all.
    if (img->data_size != 0 && img->data_size < need) return nullptr;
    return img;
}

void render_image(lv_layer_t *layer, const lv_draw_image_dsc_t *dsc, const lv_area_t *coords) {
    if (layer->draw_buf == nullptr || layer->draw_buf->data == nullptr) return;
    const lv_image_dsc_t *img = image_drawable(dsc->src);
    if (img == nullptr) return;
    const lv_image_header_t &h = img->header;
    const auto cf = static_cast<lv_color_format_t>(h.cf);
    int32_t iw = static_cast<int32_t>(h.w), ih = static_cast<int32_t>(h.h);
    uint32_t stride = h.stride ? h.stride : static_cast<uint32_t>(iw) * 2;
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &layer->_clip_area, &layer->buf_area)) return;
    // The image is placed once at the top left of coords, neither scaled nor repeated: a larger
    // coords leaves the rest untouched, a smaller one crops.
    lv_area_t img_area = {coords->x1, coords->y1, coords->x1 + iw - 1, coords->y1 + ih - 1};
    // The clip now lies inside the layer's clip, the buffer, coords and the image at once, which
    // is why the loops below index both buffers without bounds checks.
    if (!_lv_area_intersect(&clip, &clip, coords) || !_lv_area_intersect(&clip, &clip, &img_area)) return;
    // Every pixel of the clip is counted, whatever its alpha; a copy costs less than a blend.
    const bool copy = cf == LV_COLOR_FORMAT_RGB565 && dsc->opa >= 255;
    const uint64_t n = lv_area_get_size(&clip);
    count_pixels(n, layer);
    // A covered layer is counted and charged as if drawn but not written, so these rates must
    // match the ones used below.
    if (layer->_covered) {
        spend(n * (copy ? 8 : 25));
        return;
    }
    auto *dst = reinterpret_cast<uint16_t *>(layer->draw_buf->data);
    int32_t dstride = static_cast<int32_t>(layer->draw_buf->header.stride / 2);
    // The alpha plane follows the last colour row, with one byte per pixel and so half the stride.
    // It is read only for RGB565A8.
    const uint8_t *alpha = img->data + static_cast<size_t>(stride) * ih;
    uint32_t astride = stride / 2;
    // On a big-endian host the bytes would land swapped, so a copy goes through the loop below,
    // which builds each pixel from its two bytes.
    if (copy && std::endian::native == std::endian::little) {
        // An opaque copy: the image's little-endian pixels are the buffer's, row by row.
        const auto w = static_cast<size_t>(clip.x2 - clip.x1 + 1);
        for (int32_t y = clip.y1; y <= clip.y2; y++) {
            const uint8_t *row = img->data + static_cast<size_t>(y - coords->y1) * stride + 2 * (clip.x1 - coords->x1);
            uint16_t *d = dst + static_cast<size_t>(y - layer->buf_area.y1) * dstride + (clip.x1 - layer->buf_area.x1);
            std::memcpy(d, row, w * 2);
        }
        spend(n * 8);
        return;
    }
    for (int32_t y = clip.y1; y <= clip.y2; y++) {
        const uint8_t *row = img->data + static_cast<size_t>(y - coords->y1) * stride;
        uint16_t *d = dst + static_cast<size_t>(y - layer->buf_area.y1) * dstride;
        for (int32_t x = clip.x1; x <= clip.x2; x++) {
            int32_t ix = x - coords->x1;
            uint16_t px = static_cast<uint16_t>(row[2 * ix] | (row[2 * ix + 1] << 8));
            uint32_t a = dsc->opa;
            // The two opacities multiply: 128 with a pixel alpha of 128 gives 16384 / 255 = 64.
            if (cf == LV_COLOR_FORMAT_RGB565A8) a = a * alpha[static_cast<size_t>(y - coords->y1) * astride + ix] / 255;
            uint16_t *out = d + (x - layer->buf_area.x1);
            if (a >= 255) {
                *out = px;
            } else if (a > 0) {
                // blend_pixel takes 8-bit channels. Repeating the top bits in the low ones keeps
                // full scale full: 31 becomes 248 | 7 = 255, and 16 becomes 132.
                uint32_t r5 = (px >> 11) & 0x1F, g6 = (px >> 5) & 0x3F, b5 = px & 0x1F;
                lv_color_t c = lv_color_make(static_cast<uint8_t>((r5 << 3) | (r5 >> 2)),
                                             static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
                                             static_cast<uint8_t>((b5 << 3) | (b5 >> 2)));
                blend_pixel(out, c, a);
            }
        }
    }
    spend(n * (copy ? 8 : 25));  // copy, or read both and blend
}

}  // namespace lvsim
