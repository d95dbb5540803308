// Renders a screen like the board's (CB Test tab, then the other tabs after a click on their tab
// buttons) to PNG files in the build tree, so the look can be checked by eye, and checks a few
// figures of the default light theme on the way.
#include <string>

#include "demo_gui.h"
#include "lvgl_fixture.h"

namespace lvtest {
namespace {

class LvglDemoScreen : public LvglTest {
protected:
    DemoGui gui;
    FakePointer pointer;
    void save(const std::string &name) {
        std::string path = std::string(BT_LVGL_TEST_OUT) + "/" + name;
        ASSERT_TRUE(write_png(path.c_str(), shown().data(), kW, kH)) << path;
    }
};

TEST_F(LvglDemoScreen, RendersEveryTabInTheDefaultLightTheme) {
    gui.build();
    gui.set_row(1, "SDRAM.......", "OK", LV_TABLE_CELL_CTRL_CUSTOM_1);
    gui.set_row(4, "CAN.........", "FAILED", LV_TABLE_CELL_CTRL_CUSTOM_2);
    gui.set_row(9, "BT..........", "N/A", LV_TABLE_CELL_CTRL_CUSTOM_3);
    lv_led_set_brightness(gui.leds[3], 255);
    pointer.attach();
    run_for(100);
    EXPECT_TRUE(asserts.empty());
    // The whole board screen fits the 128 KiB pool with room to spare.
    RecordProperty("pool_high_water", static_cast<int>(lv_sim_pool_high_water()));
    EXPECT_LT(lv_sim_pool_high_water(), 64u * 1024u);
    save("demo_cb_test.png");
    // Screen background, tab bar, button colour.
    EXPECT_EQ(pixel(5, 300), rgb565(0xF5F5F5));
    EXPECT_EQ(pixel(900, 25), rgb565(0xFFFFFF));
    EXPECT_EQ(pixel(20 + 10 + 20, 70 + 20 + 10), rgb565(0x4CAF50));

    const char *files[3] = {"demo_leds.png", "demo_usb.png", "demo_ping.png"};
    for (int i = 1; i < 4; i++) {
        pointer.tap(256 * i + 128, 25);
        run_for(100);
        ASSERT_EQ(lv_tabview_get_tab_active(gui.tabview), static_cast<uint32_t>(i));
        save(files[i - 1]);
    }
    EXPECT_TRUE(asserts.empty());
}

}  // namespace
}  // namespace lvtest
