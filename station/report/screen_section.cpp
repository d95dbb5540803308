// The screen as the GUI shows it: the results table as drawn (the rows of the report) and the
// `screen` section, read from the widget tree through the widget library: the tab view, the
// results table on "CB Test", the status labels under their titles, the ticked box of each LED
// group and the four button indicators.
#include "report/screen_section.h"

#include <cmath>

#include "board/screen.h"

#include "board/widgets.h"
#include "devices/gpio.h"
#include "lv_sim_hooks.h"
#include "lvgl.h"
#include "parts/display.h"
#include "parts/gpio.h"

namespace report {

namespace {
const auto& kTabs = sim::screen::kTabTitles;
const char* kLedGroups[5] = {"LED A.0", "LED A.5", "LED I.11", "LED E.6", "LED E.5"};
const char* kLedStates[4] = {"?", "Blink", "On", "Off"};
constexpr std::size_t kLabelLength = 12;
// The GUI marks a verdict's cell green or red.
constexpr lv_table_cell_ctrl_t kGreen = LV_TABLE_CELL_CTRL_CUSTOM_1;
constexpr lv_table_cell_ctrl_t kRed = LV_TABLE_CELL_CTRL_CUSTOM_2;

std::string text(lv_obj_t* o) {
  const char* t = o != nullptr ? sim::widgets::text_of(o) : nullptr;
  return t != nullptr ? t : "";
}

// The box on `page` whose first child is a label reading `title` (a status column, a USB column,
// an LED group), or null.
lv_obj_t* titled_box(lv_obj_t* page, const char* title) {
  lv_obj_t* found = nullptr;
  if (page == nullptr) return nullptr;
  sim::widgets::walk(page, [&](lv_obj_t* o) {
    if (found != nullptr) return false;
    lv_obj_t* first = lv_obj_get_child_count(o) > 0 ? lv_obj_get_child(o, 0) : nullptr;
    if (first != nullptr && lv_obj_check_type(first, &lv_label_class) && text(first) == title) found = o;
    return found == nullptr;
  });
  return found;
}

lv_obj_t* child(lv_obj_t* box, int index) {
  return box != nullptr && static_cast<int>(lv_obj_get_child_count(box)) > index ? lv_obj_get_child(box, index)
                                                                                 : nullptr;
}
}  // namespace

void add_widget_memory(nlohmann::json& memory) {
  memory["lvgl_pool"] = {{"size", lv_sim_pool_size()}, {"high_water", lv_sim_pool_high_water()}};
}

std::optional<ScreenView> read_screen() {
  lv_obj_t* tv = sim::widgets::tabview();
  lv_obj_t* cb_test = sim::widgets::tab_page("CB Test");
  lv_obj_t* table = cb_test != nullptr ? sim::widgets::find_first(cb_test, &lv_table_class) : nullptr;
  if (tv == nullptr || table == nullptr) return std::nullopt;

  ScreenView v;
  v.active_tab = static_cast<int>(lv_tabview_get_tab_active(tv));
  for (std::uint32_t row = 0; row < v.row_text.size(); ++row) {
    const char* cell = lv_table_get_cell_value(table, row, 0);
    v.row_text[row] = cell != nullptr ? cell : "";
    v.row_green[row] = lv_table_has_cell_ctrl(table, row, 0, kGreen);
    v.row_red[row] = lv_table_has_cell_ctrl(table, row, 0, kRed);
  }
  int led = 0;
  sim::widgets::walk(cb_test, [&](lv_obj_t* o) {
    if (lv_obj_check_type(o, &lv_led_class) && led < static_cast<int>(v.indicators.size())) {
      v.indicators[led++] = lv_led_get_brightness(o) > LV_LED_BRIGHT_MIN ? 1 : 0;
    }
    return true;
  });
  lv_obj_t* ping = sim::widgets::tab_page("Ping");
  const char* columns[3] = {"RS485", "CAN", "ETH"};
  for (int i = 0; i < 3; ++i) v.ping[i] = text(child(titled_box(ping, columns[i]), 1));
  lv_obj_t* usb = sim::widgets::tab_page("USB");
  for (int i = 0; i < 2; ++i) {
    lv_obj_t* box = titled_box(usb, i == 0 ? "USB1" : "USB2");
    v.usb_vid[i] = text(child(box, 1));
    v.usb_pid[i] = text(child(box, 2));
  }
  lv_obj_t* leds = sim::widgets::tab_page("LEDs");
  for (int g = 0; g < 5; ++g) {
    lv_obj_t* box = titled_box(leds, kLedGroups[g]);
    for (int i = 1; box != nullptr && i < static_cast<int>(lv_obj_get_child_count(box)); ++i) {
      if (lv_obj_has_state(lv_obj_get_child(box, i), LV_STATE_CHECKED)) {
        v.led_group[g] = i;
        break;
      }
    }
  }
  return v;
}

bool add_screen(sim::Board& board, const std::vector<GuiEvent>& events, std::vector<Row>& rows,
                nlohmann::json& j) {
  sim::TableWatch& watch = board.part<sim::DisplayPart>().table_watch();
  watch.look_now();
  nlohmann::json drawn = {{"table", watch.drawn_at().has_value()}};
  drawn["at_ms"] = watch.drawn_at() ? nlohmann::json(std::round(static_cast<double>(*watch.drawn_at()) / 1000.0) / 1000.0)
                                    : nlohmann::json(nullptr);
  if (!watch.drawn_at()) drawn["why"] = watch.why_not();
  const std::optional<ScreenView> view = read_screen();
  if (!view) {
    j["screen"] = {{"drawn", drawn}};
    return false;
  }

  // Rows as drawn; the time of a row's verdict is that of the Test event that carried it.
  const std::vector<Row> by_events = rows_from_events(events);
  rows.clear();
  for (int i = 0; i < static_cast<int>(view->row_text.size()); ++i) {
    Row r{i, view->row_text[i], "", std::nullopt};
    const std::string shown = r.text.size() > kLabelLength ? r.text.substr(kLabelLength) : "";
    if (view->row_green[i]) {
      r.result = "OK";
    } else if (view->row_red[i]) {
      r.result = "FAILED";
    } else {
      r.result = shown;
    }
    if (r.result != "IN PROGRESS" && by_events[i].result == r.result) r.at_ms = by_events[i].at_ms;
    rows.push_back(r);
  }

  nlohmann::json s;
  s["tab"] = view->active_tab >= 0 && view->active_tab < 4 ? kTabs[view->active_tab] : "?";
  s["ping"] = {{"RS485", view->ping[0]}, {"CAN", view->ping[1]}, {"ETH", view->ping[2]}};
  s["usb"] = {{"USB1", {view->usb_vid[0], view->usb_pid[0]}}, {"USB2", {view->usb_vid[1], view->usb_pid[1]}}};
  nlohmann::json groups = nlohmann::json::object();
  for (int i = 0; i < 5; ++i) groups[kLedGroups[i]] = kLedStates[view->led_group[i] & 3];
  s["led_groups"] = groups;
  s["indicators"] = {view->indicators[0], view->indicators[1], view->indicators[2], view->indicators[3]};
  const dev::Gpio& gpio = board.part<sim::GpioPart>().gpio();
  s["backlight"] = {{"enable", gpio.output_latch(*dev::parse_pin("PB11")) ? 1 : 0},
                    {"bright", gpio.output_latch(*dev::parse_pin("PH11")) ? 1 : 0}};
  s["drawn"] = drawn;
  j["screen"] = s;
  return true;
}

}  // namespace report
