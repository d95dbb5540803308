// What the panel shows and where things are on it: the picture as the operator sees it (for
// screenshots and the window) and the widgets' places (for the operator's taps by text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Board;

namespace screen {

inline constexpr int kWidth = 1024;
inline constexpr int kHeight = 600;
// The GUI's tabs, by their titles, in the order of the tab bar.
inline constexpr const char* kTabTitles[4] = {"CB Test", "LEDs", "USB", "Ping"};

// 8-bit RGB, row by row: the buffer the display controller scans, black while the panel is not
// up or the backlight is off, at half brightness while the brightness line is low.
std::vector<std::uint8_t> panel_rgb(Board& board);
bool write_png(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);

struct Point {
  int x;
  int y;
};
// Index of the active tab, or nullopt while no screen exists.
std::optional<int> active_tab();
std::optional<int> tab_index(const std::string& title);
// Centre of a tab's button in the tab bar.
std::optional<Point> tab_button(const std::string& title);
// Centre of the `index`-th widget (in creation order) of tab `tab` whose visible text is `text`
// (a label, or a check box's text). Only meaningful while that tab is active.
std::optional<Point> find_text(const std::string& tab, const std::string& text, int index);

}  // namespace screen
}  // namespace sim
