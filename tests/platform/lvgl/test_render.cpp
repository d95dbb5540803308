// The software renderer: theme colours reach the pixels, text is really drawn, images with alpha
// blend, LEDs follow their brightness, and the cost of the work is reported.
#include "lvgl_fixture.h"
#include "qspi_layout.h"

extern "C" const unsigned char bt_qspi_image[];

namespace lvtest {
namespace {

class LvglRender : public LvglTest {
protected:
    void SetUp() override {
        LvglTest::SetUp();
        lv_theme_default_init(nullptr, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                              &lv_font_montserrat_20);
    }
    int count(const lv_area_t &a, uint16_t colour) {
        int n = 0;
        for (int32_t y = a.y1; y <= a.y2; y++)
            for (int32_t x = a.x1; x <= a.x2; x++) n += pixel(x, y) == colour;
        return n;
    }
    int dark(const lv_area_t &a) {
        int n = 0;
        for (int32_t y = a.y1; y <= a.y2; y++)
            for (int32_t x = a.x1; x <= a.x2; x++) n += (pixel(x, y) >> 11) < 8;
        return n;
    }
};

TEST_F(LvglRender, ButtonHasThePrimaryColourRoundedCornersAndAShadow) {
    lv_obj_t *b = lv_button_create(lv_screen_active());
    lv_obj_set_pos(b, 100, 100);
    lv_obj_set_size(b, 300, 100);
    refresh();
    EXPECT_EQ(pixel(120, 110), rgb565(0x4CAF50));
    EXPECT_EQ(pixel(399 - 20, 199 - 10), rgb565(0x4CAF50));
    // Radius 13: the very corner stays background.
    EXPECT_EQ(pixel(100, 100), rgb565(0xF5F5F5));
    // The shadow darkens a little below the button, not above.
    EXPECT_NE(pixel(250, 201), rgb565(0xF5F5F5));
    EXPECT_EQ(pixel(250, 97), rgb565(0xF5F5F5));
    EXPECT_GT(spent_ns, 0u);
}

TEST_F(LvglRender, PressedButtonDarkensAndGrowsEasedOver80Ms) {
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *b = lv_button_create(lv_screen_active());
    lv_obj_set_pos(b, 100, 100);
    lv_obj_set_size(b, 300, 100);
    run_for(40);
    const uint16_t green = rgb565(0x4CAF50);
    const uint16_t dark = lv_color_to_u16(lv_color_darken(lv_color_hex(0x4CAF50), 35));
    for (int i = 0; i < 8; i++) ptr.queue.push_back({250, 150, true});  // held for 8 reads
    // Step to the read that presses, then one refresh period: part of the way.
    uint32_t pressed_at = 0;
    for (int i = 0; i < 40 && !lv_obj_has_state(b, LV_STATE_PRESSED); i++) {
        lv_tick_inc(1);
        lv_timer_handler();
        pressed_at = lv_tick_get();
    }
    ASSERT_TRUE(lv_obj_has_state(b, LV_STATE_PRESSED));
    lv_tick_inc(LV_DEF_REFR_PERIOD);
    lv_timer_handler();
    lv_refr_now(disp);
    uint16_t mid = pixel(120, 110);
    EXPECT_NE(mid, green);
    EXPECT_NE(mid, dark);
    // After 80 ms the pressed look is complete: darkened, 2 px larger on each side.
    while (lv_tick_get() - pressed_at < 100) {
        lv_tick_inc(10);
        lv_timer_handler();
    }
    ASSERT_TRUE(lv_obj_has_state(b, LV_STATE_PRESSED));
    lv_refr_now(disp);
    EXPECT_EQ(pixel(120, 110), dark);
    EXPECT_EQ(pixel(250, 98), dark);
    // Released: back to the plain look after the delay and the ease.
    ptr.queue.clear();
    run_for(300);
    EXPECT_FALSE(lv_obj_has_state(b, LV_STATE_PRESSED));
    EXPECT_EQ(pixel(120, 110), green);
    EXPECT_EQ(pixel(250, 98), rgb565(0xF5F5F5));
}

TEST_F(LvglRender, LabelTextIsDrawnInTheThemeTextColour) {
    lv_obj_t *l = lv_label_create(lv_screen_active());
    lv_obj_set_pos(l, 50, 50);
    lv_label_set_text(l, "Backlight ON/OFF");
    lv_obj_t *empty = lv_label_create(lv_screen_active());
    lv_obj_set_pos(empty, 50, 150);
    lv_label_set_text(empty, "");
    refresh();
    lv_area_t a;
    lv_obj_get_coords(l, &a);
    EXPECT_EQ(lv_area_get_height(&a), 22);
    EXPECT_GT(lv_area_get_width(&a), 120);
    EXPECT_GT(count(a, rgb565(0x212121)), 40);  // solid glyph pixels
    EXPECT_GT(dark(a), 100);
    lv_area_t e = {50, 150, 250, 171};
    EXPECT_EQ(dark(e), 0);
    // Changing the text redraws it.
    lv_label_set_text(l, "");
    refresh();
    EXPECT_EQ(dark(a), 0);
}

TEST_F(LvglRender, CheckedCheckBoxShowsTheCheckMarkInWhite) {
    lv_obj_t *cb = lv_checkbox_create(lv_screen_active());
    lv_obj_set_pos(cb, 100, 100);
    lv_checkbox_set_text(cb, "Blink");
    refresh();
    lv_area_t box = {100, 100, 125, 125};  // 22 px line + 2 px padding on each side
    // Unchecked: a 2 px green border (about 4 x 26 x 2 pixels less the rounded corners), white inside.
    int border = count(box, rgb565(0x4CAF50));
    EXPECT_GT(border, 120);
    EXPECT_LT(border, 210);
    int white_unchecked = count(box, rgb565(0xFFFFFF));
    EXPECT_GT(white_unchecked, 300);  // white inside the green border
    lv_obj_add_state(cb, LV_STATE_CHECKED);
    refresh();
    int green = count(box, rgb565(0x4CAF50));
    int white = count(box, rgb565(0xFFFFFF));
    EXPECT_GT(green, 250);  // filled
    EXPECT_GT(white, 20);   // the tick
    EXPECT_LT(white, 200);
    lv_area_t text = {100 + 26 + 8, 100, 100 + 26 + 8 + 50, 125};
    EXPECT_GT(dark(text), 30);
}

// A press grows the widget past its own area and the release eases it back: once the ease is
// over, the frame must be what a full redraw of the released widget gives, pixel for pixel.
struct PressCase {
    const char *name;
    bool checkbox;   // else a button (grows and casts a shadow)
    int held_reads;  // pointer reads (one per 33 ms) the press lasts
};

void PrintTo(const PressCase &c, std::ostream *os) { *os << c.name; }

class LvglPressRelease : public LvglRender, public ::testing::WithParamInterface<PressCase> {};

TEST_P(LvglPressRelease, ReleasedWidgetLeavesNothingOfItsPressedLookBehind) {
    FakePointer ptr;
    ptr.attach();
    lv_obj_t *w = nullptr;
    if (GetParam().checkbox) {
        w = lv_checkbox_create(lv_screen_active());
        lv_checkbox_set_text(w, "Blink");
    } else {
        w = lv_button_create(lv_screen_active());
        lv_obj_set_size(w, 250, 100);
    }
    lv_obj_set_pos(w, 100, 100);
    run_for(100);
    for (int i = 0; i < GetParam().held_reads; i++) ptr.queue.push_back({110, 110, true});
    ptr.queue.push_back({110, 110, false});
    run_for(500);
    ASSERT_FALSE(lv_obj_has_state(w, LV_STATE_PRESSED));
    ASSERT_EQ(lv_obj_has_state(w, LV_STATE_CHECKED), GetParam().checkbox) << "the tap was a click";
    const std::vector<uint16_t> after_tap = shown();

    lv_obj_invalidate(lv_screen_active());
    refresh();
    const std::vector<uint16_t> &fresh = shown();
    int differing = 0;
    int first_x = -1, first_y = -1;
    for (int32_t y = 0; y < kH; y++) {
        for (int32_t x = 0; x < kW; x++) {
            const size_t i = static_cast<size_t>(y) * kW + x;
            if (after_tap[i] == fresh[i]) continue;
            if (differing++ == 0) first_x = x, first_y = y;
        }
    }
    EXPECT_EQ(differing, 0) << "first at (" << first_x << ", " << first_y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Taps, LvglPressRelease,
    ::testing::Values(PressCase{"CheckBoxHeldUntilFullyGrown", true, 6},  // release after the 80 ms ease
                      PressCase{"CheckBoxTappedMidGrow", true, 1},        // release while still growing
                      PressCase{"ButtonHeldUntilFullyGrown", false, 6},  // grow and shadow
                      PressCase{"ButtonTappedMidGrow", false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LvglRender, ImagesCopyRgb565AndBlendRgb565A8ByAlpha) {
    lv_obj_t *logo = lv_image_create(lv_screen_active());
    lv_image_set_src(logo, host_logo());
    lv_obj_set_pos(logo, 100, 100);
    std::vector<uint16_t> px(4 * 3, rgb565(0x0000FF));
    lv_image_dsc_t small{};
    small.header.cf = LV_COLOR_FORMAT_RGB565;  // magic left 0, as the camera descriptor has it
    small.header.w = 4;
    small.header.h = 3;
    small.data_size = 4 * 3 * 2;
    small.data = reinterpret_cast<const uint8_t *>(px.data());
    lv_obj_t *im = lv_image_create(lv_screen_active());
    lv_image_set_src(im, &small);
    lv_obj_set_pos(im, 10, 10);
    refresh();
    EXPECT_EQ(lv_obj_get_width(logo), 250);
    EXPECT_EQ(lv_obj_get_height(logo), 50);
    EXPECT_EQ(lv_obj_get_width(im), 4);
    EXPECT_EQ(pixel(10, 10), rgb565(0x0000FF));
    EXPECT_EQ(pixel(13, 12), rgb565(0x0000FF));
    EXPECT_EQ(pixel(14, 12), rgb565(0xF5F5F5));
    // The logo: transparent corners show the background, the middle is opaque colour.
    const uint8_t *colour = bt_qspi_image + BT_QSPI_LOGO_OFFSET;
    const uint8_t *alpha = colour + 250 * 50 * 2;
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(pixel(100, 100), rgb565(0xF5F5F5));
    int x = 30, y = 25;
    ASSERT_EQ(alpha[y * 250 + x], 255);
    uint16_t c = static_cast<uint16_t>(colour[2 * (y * 250 + x)] | (colour[2 * (y * 250 + x) + 1] << 8));
    EXPECT_EQ(pixel(100 + x, 100 + y), c);
    // A half-transparent edge pixel lies between the two.
    for (int i = 0; i < 250; i++) {
        uint8_t a = alpha[25 * 250 + i];
        if (a > 60 && a < 200) {
            uint16_t got = pixel(100 + i, 125);
            EXPECT_NE(got, rgb565(0xF5F5F5));
            break;
        }
    }
}

// What lies under an object whose own drawing replaces every pixel of the redrawn area is not
// drawn, yet charged as if it were: the frame, the pixel count and every charge in its order are
// those of a full draw. A program that watches the screen's draw tasks gets that full draw (the
// screen's callback runs before anything else is drawn), and serves as the reference here.
struct CoverCase {
    const char *name;
    enum Top { kCopy, kAlphaImage, kHalfOpaque, kRounded } top;
    int hidden_layers;  // backgrounds wholly under the top object: the screen's, the box's
    bool box_shows;     // the box's colour shows at the top object's top-left pixel
};

void PrintTo(const CoverCase &c, std::ostream *os) { *os << c.name; }

class LvglCover : public LvglRender, public ::testing::WithParamInterface<CoverCase> {
protected:
    static constexpr int32_t kImgW = 40, kImgH = 30;
    static std::vector<uint64_t> charges;
    static void record(uint64_t ns) { charges.push_back(ns); }
    static uint64_t covered() {
        lv_sim_counters_t c{};
        lv_sim_get_counters(&c);
        return c.pixels_covered;
    }
    struct Frame {
        std::vector<uint16_t> px;
        std::vector<uint64_t> charges;
        uint64_t pixels, covered;
    };
    // Redraws the top object's area and keeps what came of it.
    Frame redraw(lv_obj_t *top) {
        charges.clear();
        uint64_t before = covered();
        lv_obj_invalidate(top);
        refresh();
        return {shown(), charges, lv_sim_pixels_last_refresh(), covered() - before};
    }
    void TearDown() override {
        charges.clear();
        LvglRender::TearDown();
    }
};
std::vector<uint64_t> LvglCover::charges;

TEST_P(LvglCover, HiddenBackgroundsAreChargedButNotDrawn) {
    const CoverCase &c = GetParam();
    // A pattern, then an alpha plane whose first column is transparent and the rest half.
    std::vector<uint8_t> data(kImgW * kImgH * 3);
    for (int32_t i = 0; i < kImgW * kImgH; i++) {
        data[2 * i] = static_cast<uint8_t>(i * 7);
        data[2 * i + 1] = static_cast<uint8_t>(i * 13 + 1);
        data[kImgW * kImgH * 2 + i] = i % kImgW == 0 ? 0 : 128;
    }
    lv_image_dsc_t img{};
    img.header.cf = c.top == CoverCase::kAlphaImage ? LV_COLOR_FORMAT_RGB565A8 : LV_COLOR_FORMAT_RGB565;
    img.header.w = kImgW;
    img.header.h = kImgH;
    img.data_size = static_cast<uint32_t>(data.size());
    img.data = data.data();

    lv_obj_t *box = lv_obj_create(lv_screen_active());
    lv_obj_set_pos(box, 100, 100);
    lv_obj_set_size(box, 200, 150);
    lv_obj_set_style_radius(box, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_color(box, lv_color_hex(0x2040C0), LV_PART_MAIN);
    lv_obj_t *top = nullptr;
    if (c.top == CoverCase::kRounded) {
        top = lv_obj_create(box);
        lv_obj_set_size(top, kImgW, kImgH);
        lv_obj_set_style_radius(top, 8, LV_PART_MAIN);
        lv_obj_set_style_bg_color(top, lv_color_hex(0xC04020), LV_PART_MAIN);
    } else {
        top = lv_image_create(box);
        lv_image_set_src(top, &img);
        if (c.top == CoverCase::kHalfOpaque) lv_obj_set_style_opa(top, 128, LV_PART_MAIN);
    }
    lv_obj_set_pos(top, 50, 40);
    refresh();
    redraw(top);  // from now on each frame first copies just this area from the one before
    lv_sim_spend_ns = record;
    const Frame got = redraw(top);
    lv_obj_add_event_cb(lv_screen_active(), [](lv_event_t *) {}, LV_EVENT_DRAW_TASK_ADDED, nullptr);
    lv_obj_add_flag(lv_screen_active(), LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS);
    const Frame full = redraw(top);

    lv_area_t a;
    lv_obj_get_coords(top, &a);
    ASSERT_EQ(lv_area_get_size(&a), static_cast<uint32_t>(kImgW * kImgH));
    EXPECT_EQ(full.covered, 0u);
    EXPECT_EQ(got.covered, static_cast<uint64_t>(c.hidden_layers) * kImgW * kImgH);
    EXPECT_EQ(got.pixels, full.pixels);
    EXPECT_EQ(got.charges, full.charges);
    EXPECT_TRUE(got.px == full.px) << "the frame differs from a full draw";
    EXPECT_EQ(pixel(a.x1, a.y1) == rgb565(0x2040C0), c.box_shows);
}

INSTANTIATE_TEST_SUITE_P(
    Tops, LvglCover,
    ::testing::Values(
        // An opaque RGB565 copy hides both backgrounds below it.
        CoverCase{"OpaqueImage", CoverCase::kCopy, 2, false},
        // Alpha lets the box through (fully at the transparent column); the box still hides the screen.
        CoverCase{"ImageWithAlpha", CoverCase::kAlphaImage, 1, true},
        // An image at half opacity blends onto the box.
        CoverCase{"HalfOpaqueImage", CoverCase::kHalfOpaque, 1, false},
        // Rounded corners leave the box showing at the corner.
        CoverCase{"RoundedObject", CoverCase::kRounded, 1, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Each frame starts from the one before: the areas drawn last are copied over first. A copy is
// left out only where the new frame's drawing replaces all of it; a copy larger than the area
// drawn over it still brings the rest.
TEST_F(LvglRender, AFrameKeepsWhatTheFrameBeforeDrewAroundWhatItRedraws) {
    std::vector<uint16_t> data(40 * 30, rgb565(0xC04020));
    lv_image_dsc_t img{};
    img.header.cf = LV_COLOR_FORMAT_RGB565;
    img.header.w = 40;
    img.header.h = 30;
    img.data_size = static_cast<uint32_t>(data.size() * 2);
    img.data = reinterpret_cast<const uint8_t *>(data.data());
    lv_obj_t *box = lv_obj_create(lv_screen_active());
    lv_obj_set_pos(box, 100, 100);
    lv_obj_set_size(box, 200, 150);
    lv_obj_set_style_radius(box, 0, LV_PART_MAIN);
    lv_obj_set_style_bg_color(box, lv_color_hex(0x2040C0), LV_PART_MAIN);
    lv_obj_t *im = lv_image_create(box);
    lv_image_set_src(im, &img);
    lv_obj_set_pos(im, 50, 40);
    refresh();
    refresh();  // both buffers hold the first look
    lv_obj_set_style_bg_color(box, lv_color_hex(0x20C040), LV_PART_MAIN);
    refresh();  // the whole box, into one buffer
    // Only the image now: the box's area comes over from the frame before, around the image
    // that replaces its own part of it.
    lv_area_t a;
    lv_obj_get_coords(im, &a);
    for (int frame = 0; frame < 2; frame++) {  // the second copies just the image's area, left out
        lv_obj_invalidate(im);
        refresh();
        EXPECT_EQ(pixel(110, 110), rgb565(0x20C040)) << frame;
        EXPECT_EQ(pixel(a.x2 + 1, a.y2), rgb565(0x20C040)) << frame;
        EXPECT_EQ(pixel(a.x1, a.y1), rgb565(0xC04020)) << frame;
        EXPECT_EQ(pixel(a.x2, a.y2), rgb565(0xC04020)) << frame;
    }
}

TEST_F(LvglRender, LedBrightnessDimsItAndRemovesTheGlow) {
    lv_obj_t *on = lv_led_create(lv_screen_active());
    lv_led_set_color(on, lv_palette_main(LV_PALETTE_RED));
    lv_obj_set_pos(on, 100, 100);
    lv_obj_t *off = lv_led_create(lv_screen_active());
    lv_led_set_color(off, lv_palette_main(LV_PALETTE_RED));
    lv_led_off(off);
    lv_obj_set_pos(off, 200, 100);
    refresh();
    EXPECT_EQ(lv_led_get_brightness(off), LV_LED_BRIGHT_MIN);
    EXPECT_EQ(pixel(113, 101), lv_color_to_u16(lv_color_hex(0xF44336)));  // top of the gradient
    uint16_t dim = pixel(213, 101);
    EXPECT_EQ(dim, lv_color_to_u16(lv_color_mix(lv_color_hex(0xF44336), lv_color_black(), 80)));
    EXPECT_NE(pixel(113, 98), rgb565(0xF5F5F5));  // glow around the lit one
    EXPECT_EQ(pixel(213, 97), rgb565(0xF5F5F5));  // none around the dark one
    lv_led_set_brightness(off, 255);
    refresh();
    EXPECT_EQ(pixel(213, 101), lv_color_to_u16(lv_color_hex(0xF44336)));
}

TEST_F(LvglRender, SpendHookAndPixelCountersFollowTheWork) {
    lv_obj_t *l = lv_label_create(lv_screen_active());
    refresh();
    uint64_t full = spent_ns;
    uint64_t px_full = lv_sim_pixels_last_refresh();
    EXPECT_GT(full, 1000000u);  // a full 1024 x 600 frame costs milliseconds on the board
    lv_label_set_text(l, "x");
    refresh();  // this one also copies the first frame into the other buffer
    uint64_t px_second = lv_sim_pixels_last_refresh();
    lv_label_set_text(l, "y");
    spent_ns = 0;
    refresh();
    EXPECT_GT(spent_ns, 0u);
    EXPECT_LT(spent_ns, full / 10);
    EXPECT_LT(lv_sim_pixels_last_refresh(), px_full / 10);
    EXPECT_EQ(lv_sim_pixels_total(), px_full + px_second + lv_sim_pixels_last_refresh());
}

}  // namespace
}  // namespace lvtest

#include "tervala_logo.h"

namespace lvtest {
namespace {

// The board's descriptor points into the flash window where the image puts the logo; only its
// fields are checked here (the window is not mapped in this test).
TEST(LvglBoardLogo, DescriptorMatchesTheFlashImage) {
    EXPECT_EQ(tervala_logo.header.magic, LV_IMAGE_HEADER_MAGIC);
    EXPECT_EQ(tervala_logo.header.cf, LV_COLOR_FORMAT_RGB565A8);
    EXPECT_EQ(tervala_logo.header.flags, 0u);
    EXPECT_EQ(tervala_logo.header.w, BT_QSPI_LOGO_WIDTH);
    EXPECT_EQ(tervala_logo.header.h, BT_QSPI_LOGO_HEIGHT);
    EXPECT_EQ(tervala_logo.header.stride, 0u);
    EXPECT_EQ(tervala_logo.data_size, BT_QSPI_LOGO_SIZE);
    EXPECT_EQ(tervala_logo.data_size, 37500u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tervala_logo.data), BT_QSPI_BASE_ADDR + BT_QSPI_LOGO_OFFSET);
    EXPECT_EQ(tervala_logo.data, tervala_logo_map);
    EXPECT_EQ(lv_image_src_get_type(&tervala_logo), LV_IMAGE_SRC_VARIABLE);
}

}  // namespace
}  // namespace lvtest
