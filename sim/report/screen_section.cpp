// The screen as the GUI shows it: the results table as drawn (the rows of the report) and the
// `screen` section. Read through the GUI's own read-out, in builds with the board program.
#include "report/screen_section.h"

#include "devices/gpio.h"
#include "gui.h"
#include "lv_sim_hooks.h"
#include "parts/gpio.h"

extern int guiReadScreen(GuiScreenView_t* view) __attribute__((weak));

namespace report {

namespace {
const char* kTabs[4] = {"CB Test", "LEDs", "USB", "Ping"};
const char* kLedGroups[5] = {"LED A.0", "LED A.5", "LED I.11", "LED E.6", "LED E.5"};
const char* kLedStates[4] = {"?", "Blink", "On", "Off"};
constexpr std::size_t kLabelLength = 12;
}  // namespace

void add_widget_memory(nlohmann::json& memory) {
  memory["lvgl_pool"] = {{"size", lv_sim_pool_size()}, {"high_water", lv_sim_pool_high_water()}};
}

bool add_screen(sim::Board& board, const std::vector<GuiEvent>& events, std::vector<Row>& rows,
                nlohmann::json& j) {
  if (&guiReadScreen == nullptr) return false;
  GuiScreenView_t view{};
  if (guiReadScreen(&view) == 0) return false;

  // Rows as drawn; the time of a row's verdict is that of the Test event that carried it.
  const std::vector<Row> by_events = rows_from_events(events);
  rows.clear();
  for (int i = 0; i < TestType_TestsCnt; ++i) {
    Row r{i, view.rowText[i], "", std::nullopt};
    const std::string shown = r.text.size() > kLabelLength ? r.text.substr(kLabelLength) : "";
    if (view.rowMarks[i] & LV_TABLE_CELL_CTRL_CUSTOM_1) {
      r.result = "OK";
    } else if (view.rowMarks[i] & LV_TABLE_CELL_CTRL_CUSTOM_2) {
      r.result = "FAILED";
    } else {
      r.result = shown;
    }
    if (r.result != "IN PROGRESS" && by_events[i].result == r.result) r.at_ms = by_events[i].at_ms;
    rows.push_back(r);
  }

  nlohmann::json s;
  s["tab"] = view.activeTab < 4 ? kTabs[view.activeTab] : "?";
  s["ping"] = {{"RS485", view.ping[0]}, {"CAN", view.ping[1]}, {"ETH", view.ping[2]}};
  s["usb"] = {{"USB1", {view.usbVid[0], view.usbPid[0]}}, {"USB2", {view.usbVid[1], view.usbPid[1]}}};
  nlohmann::json groups = nlohmann::json::object();
  for (int i = 0; i < 5; ++i) groups[kLedGroups[i]] = kLedStates[view.ledGroupState[i] & 3];
  s["led_groups"] = groups;
  s["indicators"] = {view.indicators[0], view.indicators[1], view.indicators[2], view.indicators[3]};
  const dev::Gpio& gpio = board.part<sim::GpioPart>().gpio();
  s["backlight"] = {{"enable", gpio.output_latch(*dev::parse_pin("PB11")) ? 1 : 0},
                    {"bright", gpio.output_latch(*dev::parse_pin("PH11")) ? 1 : 0}};
  j["screen"] = s;
  return true;
}

}  // namespace report
