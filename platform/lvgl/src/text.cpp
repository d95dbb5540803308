// Fonts in the fmt_txt format (character maps, glyph descriptors, kerning pairs, packed bitmaps),
// text measuring with word wrap, and drawing text with anti-aliased glyphs.
#include <cstring>

#include "internal.h"

using namespace lvsim;

namespace lvsim {

// Turns UTF-8 text into measured lines and blended pixels. Lines are cut by next_line, which adds
// up the advances that lv_font_get_glyph_dsc reports; render_label places each line and has
// draw_glyph unpack the bitmaps, while lv_text_get_size walks the same line breaks without
// drawing, so measuring and drawing wrap alike. A glyph lookup starts at the given font and
// follows its fallback chain; the font that answers is kept in resolved_font, and the bitmap is
// fetched through that filled descriptor. Characters are read by utf8_next, which moves the
// caller's byte index.
uint32_t utf8_next(const char *txt, uint32_t *i) {
    const auto *s = reinterpret_cast<const uint8_t *>(txt);
    uint32_t c = s[*i];
    // The index stays put at the terminator, so a caller may peek beyond the last character and
    // simply get 0.
    if (c == 0) return 0;
    // A terminator is not a continuation byte and the && chains below stop at the first failure,
    // so a sequence cut short by the end of the string is not read past it.
    auto cont = [&](uint32_t k) { return (s[*i + k] & 0xC0) == 0x80; };
    if (c < 0x80) {
        (*i)++;
        return c;
    }
    // Two bytes carry 5 + 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0 && cont(1)) {
        uint32_t r = ((c & 0x1F) << 6) | (s[*i + 1] & 0x3F);
        *i += 2;
        return r;
    }
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        uint32_t r = ((c & 0x0F) << 12) | ((s[*i + 1] & 0x3F) << 6) | (s[*i + 2] & 0x3F);
        *i += 3;
        return r;
    }
    if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        uint32_t r = ((c & 0x07) << 18) | ((s[*i + 1] & 0x3F) << 12) | ((s[*i + 2] & 0x3F) << 6) | (s[*i + 3] & 0x3F);
        *i += 4;
        return r;
    }
    (*i)++;  // a stray byte: skip it
    return 0xFFFD;
}

namespace {

// Maps a code point to an index into glyph_dsc; 0 means the font lacks it. With range_start 32 and
// glyph_id_start 1, the letter 65 in a FORMAT0_TINY map gives 1 + 33 = 34.
uint32_t glyph_id(const lv_font_fmt_txt_dsc_t *f, uint32_t letter) {
    for (uint32_t i = 0; i < f->cmap_num; i++) {
        const lv_font_fmt_txt_cmap_t &m = f->cmaps[i];
        uint32_t rcp = letter - m.range_start;
        if (letter < m.range_start || rcp >= m.range_length) continue;
        switch (m.type) {
            case LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY: return m.glyph_id_start + rcp;
            case LV_FONT_FMT_TXT_CMAP_FORMAT0_FULL:
                return m.glyph_id_start + static_cast<const uint8_t *>(m.glyph_id_ofs_list)[rcp];
            case LV_FONT_FMT_TXT_CMAP_SPARSE_TINY:
            case LV_FONT_FMT_TXT_CMAP_SPARSE_FULL:
                // Here unicode_list holds offsets from range_start, not code points. A letter
                // inside the range but absent from the list falls through to the next map.
                for (uint16_t k = 0; k < m.list_length; k++) {
                    if (m.unicode_list[k] != rcp) continue;
                    if (m.type == LV_FONT_FMT_TXT_CMAP_SPARSE_TINY) return m.glyph_id_start + k;
                    return m.glyph_id_start + static_cast<const uint16_t *>(m.glyph_id_ofs_list)[k];
                }
                break;
        }
    }
    return 0;
}

// Returns the raw kerning for two glyph ids, not code points; the caller still has to apply
// kern_scale. An unlisted pair gives 0.
int8_t kern_value(const lv_font_fmt_txt_dsc_t *f, uint32_t left, uint32_t right) {
    if (f->kern_dsc == nullptr) return 0;
    if (f->kern_classes) {
        const auto *k = static_cast<const lv_font_fmt_txt_kern_classes_t *>(f->kern_dsc);
        uint8_t lc = k->left_class_mapping[left], rc = k->right_class_mapping[right];
        if (lc == 0 || rc == 0) return 0;
        // Class 0 means no kerning, so the table starts at class 1, one row per left class. With
        // right_class_cnt 5, classes 2 and 3 read entry 1 * 5 + 2 = 7.
        return k->class_pair_values[(lc - 1) * k->right_class_cnt + (rc - 1)];
    }
    const auto *k = static_cast<const lv_font_fmt_txt_kern_pair_t *>(f->kern_dsc);
    // Pairs are sorted by (left, right): binary search.
    uint32_t lo = 0, hi = k->pair_cnt;
    // Packing both ids into one number makes numeric order equal (left, right) order, as long as
    // the right id fits in 16 bits.
    uint32_t key = (left << 16) | right;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        uint32_t l, r;
        if (k->glyph_ids_size == 0) {
            const auto *ids = static_cast<const uint8_t *>(k->glyph_ids);
            l = ids[2 * mid];
            r = ids[2 * mid + 1];
        } else {
            const auto *ids = static_cast<const uint16_t *>(k->glyph_ids);
            l = ids[2 * mid];
            r = ids[2 * mid + 1];
        }
        uint32_t v = (l << 16) | r;
        if (v == key) return k->values[mid];
        if (v < key) lo = mid + 1;
        else hi = mid;
    }
    return 0;
}

// The lookup result can be ignored: a missing glyph still gets a placeholder advance, and a null
// font leaves it 0.
int32_t letter_width(const lv_font_t *font, uint32_t letter, uint32_t next) {
    lv_font_glyph_dsc_t g;
    lv_font_get_glyph_dsc(font, &g, letter, next);
    return g.adv_w;
}

// Bytes of the next line within max_width; breaks after spaces and a few punctuation marks, at
// a newline, or inside a word that alone is too long.
uint32_t next_line(const char *txt, const lv_font_t *font, int32_t letter_space, int32_t max_width) {
    uint32_t i = 0, last_break = 0;
    int32_t w = 0;
    while (txt[i] != '\0') {
        uint32_t start = i;
        uint32_t c = utf8_next(txt, &i);
        if (c == '\n') return i;
        if (c == '\r') {
            // CR LF is one break; without this the LF would make an extra empty line.
            if (txt[i] == '\n') i++;
            return i;
        }
        uint32_t j = i;
        uint32_t next = utf8_next(txt, &j);
        int32_t cw = letter_width(font, c, next);
        // The first character is accepted even if it is too wide, so a narrow box still makes
        // progress. With 8 px letters, no letter space and a 40 px limit, "ab cdef" overflows at
        // "e" (48) and goes back to the break after the space, returning 3.
        if (max_width != LV_COORD_MAX && w + cw > max_width && start > 0) {
            // Going back to last_break here would push a word that fits onto the next line.
            if (c == ' ') return i;  // the space that overflows ends the line
            return last_break > 0 ? last_break : start;
        }
        w += cw + letter_space;
        if (c == ' ' || c == ',' || c == '.' || c == ';' || c == ':' || c == '-' || c == '_') last_break = i;
    }
    return i;
}

// Blends one glyph whose box starts at gx, gy. The clip must lie inside buf, since pixel addresses
// are not checked again; stride counts pixels, not bytes. Pixels are counted even when draw is
// false, so the cost is the same for a layer that skips blending.
void draw_glyph(uint16_t *data, int32_t stride, const lv_area_t &buf, const lv_area_t &clip, int32_t gx, int32_t gy,
                const lv_font_glyph_dsc_t &g, const uint8_t *bmp, lv_color_t color, lv_opa_t opa, bool draw,
                uint64_t *pixels) {
    for (int32_t row = 0; row < g.box_h; row++) {
        int32_t y = gy + row;
        if (y < clip.y1 || y > clip.y2) continue;
        for (int32_t col = 0; col < g.box_w; col++) {
            int32_t x = gx + col;
            if (x < clip.x1 || x > clip.x2) continue;
            // Rows are packed with no padding between them, so a row may start in the middle of a
            // byte. In a 5 px wide glyph at 1 bpp, row 1 starts at index 5, which is bit 2 of byte
            // 0.
            uint32_t idx = static_cast<uint32_t>(row * g.box_w + col);
            uint32_t a = 0;
            switch (g.bpp) {
                case 1: a = ((bmp[idx >> 3] >> (7 - (idx & 7))) & 1) ? 255 : 0; break;
                // The factors 85 and 17 stretch 0..3 and 0..15 to 0..255; a 2 bpp value of 2
                // becomes 170.
                case 2: a = ((bmp[idx >> 2] >> (6 - 2 * (idx & 3))) & 3) * 85; break;
                case 4: a = ((idx & 1) ? (bmp[idx >> 1] & 0x0F) : (bmp[idx >> 1] >> 4)) * 17; break;
                case 8: a = bmp[idx]; break;
                default: break;
            }
            if (a == 0) continue;
            a = a * opa / 255;
            if (draw) blend_pixel(data + static_cast<size_t>(y - buf.y1) * stride + (x - buf.x1), color, a);
            (*pixels)++;
        }
    }
}

}  // namespace

void render_label(lv_layer_t *layer, const lv_draw_label_dsc_t *dsc, const lv_area_t *coords) {
    if (layer->draw_buf == nullptr || layer->draw_buf->data == nullptr || dsc->font == nullptr) return;
    lv_area_t clip;
    if (!_lv_area_intersect(&clip, &layer->_clip_area, &layer->buf_area)) return;
    // Text outside coords is cut off too, not just text outside the layer.
    if (!_lv_area_intersect(&clip, &clip, coords)) return;
    auto *data = reinterpret_cast<uint16_t *>(layer->draw_buf->data);
    // The header gives the stride in bytes, and a pixel here is 16 bits.
    int32_t stride = static_cast<int32_t>(layer->draw_buf->header.stride / 2);
    const lv_font_t *font = dsc->font;
    int32_t line_h = lv_font_get_line_height(font);
    int32_t max_w = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? LV_COORD_MAX : lv_area_get_width(coords);
    const char *txt = dsc->text;
    int32_t y = coords->y1 + dsc->ofs_y;
    uint64_t pixels = 0, glyphs = 0;
    while (*txt != '\0' && y <= clip.y2) {
        uint32_t len = next_line(txt, font, dsc->letter_space, max_w);
        if (len == 0) break;
        int32_t lw = lv_text_get_width(txt, len, font, dsc->letter_space);
        int32_t x = coords->x1 + dsc->ofs_x;
        // A 60 px line in a 100 px box moves right by 20 when centered and by 40 when
        // right-aligned.
        if (dsc->align == LV_TEXT_ALIGN_CENTER) x += (lv_area_get_width(coords) - lw) / 2;
        else if (dsc->align == LV_TEXT_ALIGN_RIGHT) x += lv_area_get_width(coords) - lw;
        // A line wholly above the clip is still cut and measured, because the next line's start
        // depends on it; only its glyphs are skipped.
        if (y + line_h > clip.y1) {
            for (uint32_t i = 0; i < len;) {
                uint32_t c = utf8_next(txt, &i);
                uint32_t j = i;
                // No look-ahead past the line's end, so its last letter is not kerned against the
                // next line.
                uint32_t next = i < len ? utf8_next(txt, &j) : 0;
                if (c == '\n' || c == '\r') break;
                lv_font_glyph_dsc_t g;
                bool ok = lv_font_get_glyph_dsc(font, &g, c, next);
                if (ok && !g.is_placeholder && g.box_w > 0 && g.box_h > 0) {
                    const lv_font_t *rf = g.resolved_font;
                    int32_t gx = x + g.ofs_x;
                    // Glyphs sit on the baseline of the font that supplied them. With line_height
                    // 20 and base_line 4 the baseline is 16 below y; a box 12 high with ofs_y -3
                    // starts at y + 16 - 12 + 3 = y + 7.
                    int32_t gy = y + (rf->line_height - rf->base_line) - g.box_h - g.ofs_y;
                    const auto *bmp = static_cast<const uint8_t *>(lv_font_get_glyph_bitmap(&g, nullptr));
                    if (bmp != nullptr && gx <= clip.x2 && gx + g.box_w > clip.x1)
                        draw_glyph(data, stride, layer->buf_area, clip, gx, gy, g, bmp, dsc->color, dsc->opa,
                                   !layer->_covered, &pixels);
                    glyphs++;
                }
                // Spaces and placeholders draw nothing but still take their room.
                x += g.adv_w + dsc->letter_space;
            }
        }
        txt += len;
        y += line_h + dsc->line_space;
    }
    count_pixels(pixels, layer);
    spend(glyphs * 300 + pixels * 20);  // glyph lookup and bitmap fetch, then a blend per pixel
}

}  // namespace lvsim

extern "C" {

// Fills the descriptor from this one font; false leaves it untouched so that the caller can try
// the fallback. Kerning applies only if this same font also has the next letter.
bool lv_font_get_glyph_dsc_fmt_txt(const lv_font_t *font, lv_font_glyph_dsc_t *out, uint32_t letter, uint32_t next) {
    const auto *f = static_cast<const lv_font_fmt_txt_dsc_t *>(font->dsc);
    if (f == nullptr) return false;
    bool is_tab = letter == '\t';
    if (is_tab) letter = ' ';
    uint32_t gid = glyph_id(f, letter);
    if (gid == 0) return false;
    int32_t kv = 0;
    if (next != 0 && f->kern_dsc != nullptr) {
        uint32_t gid_next = glyph_id(f, next);
        if (gid_next != 0) kv = kern_value(f, gid, gid_next);
    }
    // A kern_scale of 16 leaves the value as it is.
    kv = (kv * static_cast<int32_t>(f->kern_scale)) >> 4;
    const lv_font_fmt_txt_glyph_dsc_t &g = f->glyph_dsc[gid];
    int32_t adv = static_cast<int32_t>(g.adv_w) + kv;
    // Advances are in 1/16 px, and kerning is added before rounding to the nearest pixel: 133
    // alone gives 8, while 133 - 20 = 113 gives 7.
    adv = (adv + 8) >> 4;
    // A tab is two rounded spaces wide; its zero box width below keeps it from being drawn.
    if (is_tab) adv *= 2;
    out->adv_w = static_cast<uint16_t>(LV_MAX(adv, 0));
    out->box_w = g.box_w;
    out->box_h = g.box_h;
    out->ofs_x = g.ofs_x;
    out->ofs_y = g.ofs_y;
    out->bpp = static_cast<uint8_t>(f->bpp);
    out->is_placeholder = 0;
    out->glyph_index = gid;
    out->resolved_font = font;
    if (is_tab) out->box_w = 0;
    return true;
}

// Needs a descriptor filled by an earlier lookup, as glyph_index is valid only in its
// resolved_font. The result points into the font's own data, so the caller must not free it.
const void *lv_font_get_bitmap_fmt_txt(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf) {
    (void)draw_buf;
    if (g_dsc == nullptr || g_dsc->resolved_font == nullptr) return nullptr;
    const auto *f = static_cast<const lv_font_fmt_txt_dsc_t *>(g_dsc->resolved_font->dsc);
    if (f == nullptr || f->bitmap_format != LV_FONT_FMT_TXT_PLAIN) return nullptr;
    return f->glyph_bitmap + f->glyph_dsc[g_dsc->glyph_index].bitmap_index;
}

// On false the descriptor is still usable for layout: a font 20 px high gives a placeholder 10 px
// wide.
bool lv_font_get_glyph_dsc(const lv_font_t *font, lv_font_glyph_dsc_t *out, uint32_t letter, uint32_t next) {
    std::memset(out, 0, sizeof *out);
    for (const lv_font_t *f = font; f != nullptr; f = f->fallback) {
        if (f->get_glyph_dsc != nullptr && f->get_glyph_dsc(f, out, letter, next)) return true;
    }
    // No font has it: a placeholder box takes its room and nothing is drawn.
    if (font != nullptr) {
        out->resolved_font = font;
        out->adv_w = static_cast<uint16_t>(font->line_height / 2);
        out->box_w = static_cast<uint16_t>(font->line_height / 2);
        out->box_h = static_cast<uint16_t>(font->line_height);
        out->is_placeholder = 1;
    }
    return false;
}

const void *lv_font_get_glyph_bitmap(lv_font_glyph_dsc_t *g_dsc, lv_draw_buf_t *draw_buf) {
    if (g_dsc == nullptr || g_dsc->resolved_font == nullptr) return nullptr;
    const lv_font_t *f = g_dsc->resolved_font;
    return f->get_glyph_bitmap ? f->get_glyph_bitmap(g_dsc, draw_buf) : nullptr;
}

uint16_t lv_font_get_glyph_width(const lv_font_t *font, uint32_t letter, uint32_t letter_next) {
    lv_font_glyph_dsc_t g;
    lv_font_get_glyph_dsc(font, &g, letter, letter_next);
    return g.adv_w;
}

int32_t lv_font_get_line_height(const lv_font_t *font) { return font ? font->line_height : 0; }
const lv_font_t *lv_font_default(void) { return LV_FONT_DEFAULT; }

// Spacing goes between letters, not after the last: three 8 px letters with spacing 2 give 3 * 10
// - 2 = 28. Line ends add neither width nor spacing, so the text is measured as one line.
int32_t lv_text_get_width(const char *txt, uint32_t length, const lv_font_t *font, int32_t letter_space) {
    if (txt == nullptr || font == nullptr) return 0;
    int32_t w = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < length && txt[i] != '\0';) {
        uint32_t c = utf8_next(txt, &i);
        if (c == '\n' || c == '\r') continue;
        uint32_t j = i;
        uint32_t next = i < length ? utf8_next(txt, &j) : 0;
        w += letter_width(font, c, next) + letter_space;
        n++;
    }
    if (n > 0) w -= letter_space;
    return w;
}

// The width is that of the widest line. Empty text is one line high and 0 wide, while null text or
// font gives 0 by 0.
void lv_text_get_size(lv_point_t *size_res, const char *text, const lv_font_t *font, int32_t letter_space,
                      int32_t line_space, int32_t max_width, lv_text_flag_t flag) {
    size_res->x = 0;
    size_res->y = 0;
    if (text == nullptr || font == nullptr) return;
    if (flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;
    int32_t line_h = lv_font_get_line_height(font);
    if (text[0] == '\0') {
        size_res->y = line_h;
        return;
    }
    const char *p = text;
    int32_t lines = 0;
    while (*p != '\0') {
        uint32_t len = next_line(p, font, letter_space, max_width);
        if (len == 0) break;
        int32_t w = lv_text_get_width(p, len, font, letter_space);
        size_res->x = LV_MAX(size_res->x, w);
        lines++;
        p += len;
    }
    // A text ending in a newline has an empty last line.
    size_t n = std::strlen(text);
    // The loop counts "a\nb\n" as 2 lines and this makes it 3; with a line height of 20 and
    // line_space 4 the height is 3 * 20 + 2 * 4 = 68.
    if (n > 0 && text[n - 1] == '\n') lines++;
    size_res->y = lines * line_h + (lines > 0 ? (lines - 1) * line_space : 0);
}

}  // extern "C"
