// Where the fonts' glyph bitmaps lie. Built twice: against the host variant of the fonts (bitmaps
// read from the image array) and against the board variant (bitmaps at 0x90000000 + offset). The
// board variant is only compared, never read: the flash window is not mapped here.
#include <gtest/gtest.h>

#include <cstdint>

#include "lvgl.h"
#include "qspi_layout.h"

extern "C" const unsigned char bt_qspi_image[];
extern "C" const unsigned int bt_qspi_image_size;

#if defined(BT_BOARD_FONTS)
#define LAYOUT_SUITE LvglBoardFontsLayout
#else
#define LAYOUT_SUITE LvglFlashLayout
#endif

namespace {

uintptr_t bitmaps_of(const lv_font_t &f) {
    return reinterpret_cast<uintptr_t>(static_cast<const lv_font_fmt_txt_dsc_t *>(f.dsc)->glyph_bitmap);
}

TEST(LAYOUT_SUITE, LogoThenMontserratThenUnscii) {
    EXPECT_EQ(BT_QSPI_LOGO_OFFSET, 0u);
    EXPECT_EQ(BT_QSPI_LOGO_SIZE, 250u * 50u * 3u);
    EXPECT_EQ(BT_QSPI_MONTSERRAT20_OFFSET, BT_QSPI_LOGO_OFFSET + BT_QSPI_LOGO_SIZE);
    EXPECT_EQ(BT_QSPI_UNSCII8_OFFSET, BT_QSPI_MONTSERRAT20_OFFSET + BT_QSPI_MONTSERRAT20_SIZE);
    EXPECT_EQ(BT_QSPI_IMAGE_SIZE, BT_QSPI_UNSCII8_OFFSET + BT_QSPI_UNSCII8_SIZE);
    EXPECT_EQ(bt_qspi_image_size, BT_QSPI_IMAGE_SIZE);
#if defined(BT_BOARD_FONTS)
    uintptr_t base = BT_QSPI_BASE_ADDR;
#else
    uintptr_t base = reinterpret_cast<uintptr_t>(bt_qspi_image);
#endif
    EXPECT_EQ(bitmaps_of(lv_font_montserrat_20), base + BT_QSPI_MONTSERRAT20_OFFSET);
    EXPECT_EQ(bitmaps_of(lv_font_unscii_8), base + BT_QSPI_UNSCII8_OFFSET);
}

TEST(LAYOUT_SUITE, FontMetricsAndGlyphs) {
    EXPECT_EQ(lv_font_montserrat_20.line_height, 22);
    EXPECT_EQ(lv_font_montserrat_20.base_line, 4);
    EXPECT_EQ(lv_font_unscii_8.line_height, 8);
    const auto *m = static_cast<const lv_font_fmt_txt_dsc_t *>(lv_font_montserrat_20.dsc);
    const auto *u = static_cast<const lv_font_fmt_txt_dsc_t *>(lv_font_unscii_8.dsc);
    EXPECT_EQ(m->bpp, 4u);
    EXPECT_EQ(u->bpp, 1u);
    lv_font_glyph_dsc_t g;
    // Every printable ASCII letter and the check mark are there; nothing else.
    for (uint32_t c = 0x20; c <= 0x7E; c++) {
        EXPECT_TRUE(lv_font_get_glyph_dsc(&lv_font_montserrat_20, &g, c, 0)) << c;
        EXPECT_TRUE(lv_font_get_glyph_dsc(&lv_font_unscii_8, &g, c, 0)) << c;
        EXPECT_EQ(g.adv_w, 8u) << c;  // monospace
    }
    EXPECT_TRUE(lv_font_get_glyph_dsc(&lv_font_montserrat_20, &g, 0xF00C, 0));
    EXPECT_GT(g.box_w, 10u);
    EXPECT_FALSE(lv_font_get_glyph_dsc(&lv_font_montserrat_20, &g, 0xE9, 0));
    EXPECT_TRUE(g.is_placeholder);
    EXPECT_FALSE(lv_font_get_glyph_dsc(&lv_font_unscii_8, &g, 0xF00C, 0));
    // The last glyph's bitmap ends inside the font's part of the image.
    uint32_t last_m = 0, last_u = 0;
    for (uint32_t c = 0x20; c <= 0x7E; c++) {
        lv_font_get_glyph_dsc(&lv_font_unscii_8, &g, c, 0);
        uint32_t end = u->glyph_dsc[g.glyph_index].bitmap_index + (g.box_w * g.box_h + 7) / 8;
        last_u = end > last_u ? end : last_u;
    }
    lv_font_get_glyph_dsc(&lv_font_montserrat_20, &g, 0xF00C, 0);
    last_m = m->glyph_dsc[g.glyph_index].bitmap_index + (g.box_w * g.box_h * 4 + 7) / 8;
    EXPECT_LE(last_m, BT_QSPI_MONTSERRAT20_SIZE);
    EXPECT_EQ(last_u, BT_QSPI_UNSCII8_SIZE);
}

}  // namespace
