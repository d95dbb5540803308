/*
 * Builds the display controller, the panel and the touch controller, and checks whether the
 * program's results table became visible. Frames presented by the LTDC go to
 * TableWatch::presented, which has look run its checks and keeps the furthest stage reached;
 * look_now makes a last attempt and why_not words the outcome. power_on also installs global hooks
 * in the widget library, which charge drawing time to the running Cpu, halt it on an assertion and
 * report which memory is plain. The I2C3, RCC, GPIO and SDRAM devices must be registered before
 * construction.
 */
#include "parts/display.h"

#include <algorithm>

#include "board/board.h"
#include "board/screen.h"
#include "board/trace_wires.h"
#include "board/widgets.h"
#include "devices/i2c.h"
#include "devices/rcc.h"
#include "devices/sdram.h"
#include "lv_sim_hooks.h"
#include "lvgl.h"
#include "parts/core.h"
#include "parts/gpio.h"
#include "scenario/reader.h"

namespace sim {

namespace {

// A panel that refuses one of its DSI writes (counted from 0), a touch controller that never
// signals or whose reads fail, from power-on or from a board time on.
void read_display(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<DisplayPart::Config>();
  if (auto w = scenario::bounded<int>(r, "panel_refuses_write", 0, 1000, "0 to 1000 (0: the software reset)")) {
    c.panel.refuse_write = *w;
  }
  if (auto t = r.choice("touch", {"ok", "silent", "nack", "line-stuck-low"})) {
    // All three flags come from one word, so at most one is true, and "ok" clears them all.
    c.touch.silent = *t == "silent";
    c.touch.refuses_reads = *t == "nack";
    c.touch.holds_line_low = *t == "line-stuck-low";
  }
  if (auto ms = scenario::bounded<double>(r, "touch_fails_at_ms", 0.0, 86400e3, "0 to 86400000 ms")) {
    c.touch.fails_at = static_cast<Time>(*ms * 1e6);
  }
}

// The backlight, the panel's and the touch controller's lines in pins.vcd.
void trace_display(Board&, TraceWires& wires) {
  constexpr struct {
    const char* use;
    const char* pin;
  } kLines[] = {{"backlight", "PB11"}, {"brightness", "PH11"}, {"panel_reset", "PB0"}, {"touch_int", "PB10"},
                {"touch_reset", "PH6"}};
  // The lines take places 40 to 44 in table order; one inserted in the middle moves those after
  // it.
  int place = 40;
  for (const auto& l : kLines) wires.pin(place++, l.use, *dev::parse_pin(l.pin));
}

const PartRegistrar registrar({.name = "display",
                               .order = 600,
                               .sections = {{"display", read_display}},
                               .build = build_part<DisplayPart>,
                               .uses = {"core", "gpio"},
                               .fail = {.setup = {"MX_LTDC_Init", "MX_DMA2D_Init", "MX_DSIHOST_DSI_Init"},
                                        .setup_unchecked = {"HAL_DMA2D_MspInit", "HAL_DSI_MspInit", "HAL_LTDC_MspInit"}},
                               .trace = trace_display});

}  // namespace

namespace {
// Searches the widget tree afresh on each call, because the GUI may not have built the page yet.
// Null means that the page or a table on it is missing.
lv_obj_t* results_table() {
  lv_obj_t* page = widgets::tab_page(screen::kTabTitles[0]);
  return page != nullptr ? widgets::find_first(page, &lv_table_class) : nullptr;
}
}  // namespace

// Returns at the first check that fails. The checks have to follow the order of the Stage values,
// because presented compares stages to find the furthest one.
TableWatch::Stage TableWatch::look(std::uint32_t address, bool at_end) const {
  lv_obj_t* table = results_table();
  if (table == nullptr) return Stage::NoTable;
  if (!board_.part<DisplayPart>().panel().showing()) return Stage::PanelOff;
  const dev::Gpio& gpio = board_.part<GpioPart>().gpio();
  const dev::PinId backlight = *dev::parse_pin("PB11");
  // The latch can be high while the pin is not an output and so drives nothing; both have to hold
  // for the backlight to count as on.
  if (!gpio.output_latch(backlight) || gpio.config(backlight).mode != dev::PinMode::Output) return Stage::BacklightOff;
  if (screen::active_tab() != 0) return Stage::OtherTab;
  const std::size_t bytes = std::size_t{screen::kWidth} * screen::kHeight * 2;
  const dev::Sdram& sdram = board_.part<CorePart>().sdram();
  // The first test keeps the subtraction from wrapping below the device's base. The whole frame
  // must fit: one that starts inside the SDRAM but runs past its end is not read.
  if (address < dev::Sdram::kBase || address - dev::Sdram::kBase + bytes > dev::Sdram::kSize || !sdram.ready()) {
    return Stage::Flat;
  }
  // A faulty device's window is the fault model's: while the board runs only plain memory is read
  // (the report's last look reads it whatever it is, as a screenshot does).
  if (!sdram.plain_memory() && !at_end) return Stage::Flat;
  lv_area_t a;
  lv_obj_get_coords(table, &a);
  // Clips the table to the screen, since it may be partly scrolled off. Both corners are
  // inclusive, hence the minus 1 and the loops' <=.
  const int x1 = std::max(0, static_cast<int>(a.x1)), y1 = std::max(0, static_cast<int>(a.y1));
  const int x2 = std::min(screen::kWidth - 1, static_cast<int>(a.x2));
  const int y2 = std::min(screen::kHeight - 1, static_cast<int>(a.y2));
  // A table wholly off the screen ends up with crossed limits: on a 600-line screen, rows 610 to
  // 700 give y1 = 610 and y2 = 599.
  if (x1 > x2 || y1 > y2) return Stage::Flat;
  const auto* px = reinterpret_cast<const std::uint16_t*>(static_cast<std::uintptr_t>(address));
  // One pixel that differs from the first is enough to count as drawn. Only a flat area is scanned
  // to the end, which is the costly case that presented spaces out.
  const std::uint16_t first = px[static_cast<std::size_t>(y1) * screen::kWidth + x1];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (px[static_cast<std::size_t>(y) * screen::kWidth + x] != first) return Stage::Drawn;
    }
  }
  return Stage::Flat;
}

void TableWatch::presented(std::uint32_t address, bool at_end) {
  const Time now = board_.cpu().now();
  // Once drawn, nothing more is checked. After a flat result the next look waits one second of
  // board time, so one at 2.0 s blocks looks until 3.0 s unless at_end is set. The other failures
  // stop before the pixel scan and are tried again on the next frame.
  if (drawn_at_ || (flat_at_ && now < *flat_at_ + kSec && !at_end)) return;
  const Stage s = look(address, at_end);
  // The stage only rises: switching tabs after a flat frame still leaves Flat as the reason.
  best_ = std::max(best_, s);
  if (s == Stage::Drawn) drawn_at_ = now;
  if (s == Stage::Flat) flat_at_ = now;
}

void TableWatch::look_now() {
  // With no frame presented there is no picture to judge, and NoFrame has to stay for why_not to
  // report it.
  if (drawn_at_ || best_ == Stage::NoFrame) return;
  presented(board_.part<DisplayPart>().ltdc().layer_address(0), true);
}

std::string TableWatch::why_not() const {
  switch (best_) {
    case Stage::NoFrame:
      // NoFrame has two possible causes, so the table is looked up again to tell them apart.
      return results_table() == nullptr ? "the GUI built no results table" : "no frame reached the display controller";
    case Stage::NoTable: return "the GUI built no results table";
    case Stage::PanelOff: return "the panel was not showing a picture";
    case Stage::BacklightOff: return "the backlight was off";
    case Stage::OtherTab: return "another tab was shown";
    case Stage::Flat: return "the table's area of the frame was one flat colour";
    case Stage::Drawn: break;
  }
  return "";
}

DisplayPart::DisplayPart(Board& board) : table_watch_(board) {
  const Config& config = board.config().get<Config>();
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  dev::Gpio& gpio = devices.get<dev::Gpio>("GPIO");
  ltdc_ = std::make_unique<dev::Ltdc>(board.cpu().events(), BusyWait(board.cpu()), [&rcc] {
    return static_cast<double>(rcc.ltdc_kernel());
  });
  panel_ = std::make_unique<dev::DsiPanel>(board.cpu().events(), gpio, *dev::parse_pin("PB0"), config.panel);
  touch_ = std::make_unique<dev::TouchController>(board.cpu().events(), gpio, *dev::parse_pin("PB10"), *dev::parse_pin("PH6"),
                                                  config.touch);
  devices.get<dev::I2cBus>("I2C3").attach(dev::TouchController::kAddress, touch_.get());
  sdram_ = &devices.get<dev::Sdram>("SDRAM");
  // The controller reads the layer's frame buffer every frame, opening its SDRAM rows.
  devices.get<dev::Sdram>("SDRAM").keep_rows_read_by([this] {
    // The address is asked for on each call, so the range follows the program when it switches
    // buffers. Its size is 1024 * 600 * 2 = 1228800 bytes.
    return std::pair<std::uintptr_t, std::size_t>{ltdc_->layer_address(0), std::size_t{1024} * 600 * 2};
  });
  devices.add("LTDC", ltdc_.get());
  devices.add("DSI", panel_.get());
  // The callback captures this, so the part must stay at one address while the LTDC can present
  // frames.
  ltdc_->on_present = [this](std::uint32_t address) { table_watch_.presented(address, false); };
}

void DisplayPart::power_on() {
  // The widget library's endless loop parks the GUI thread; its drawing costs board time.
  lv_sim_assert_failed = [](const char* where) {
    // Library calls made outside board code, or with no Cpu, neither halt nor cost time.
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->halt(HaltKind::LibraryAssert, where);
  };
  lv_sim_spend_ns = [](std::uint64_t ns) {
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->spend(static_cast<Time>(ns));
  };
  // The frame buffers live in SDRAM: plain memory only when the device is healthy and up.
  lv_sim_plain_memory_ctx = sdram_;
  // Only a range wholly inside the SDRAM window depends on the device's state; other memory counts
  // as plain. The context is set before the function that uses it.
  lv_sim_plain_memory = [](void* ctx, const void* p, std::size_t n) -> int {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const bool in_sdram = a >= dev::Sdram::kBase && a - dev::Sdram::kBase + n <= dev::Sdram::kSize;
    return !in_sdram || static_cast<const dev::Sdram*>(ctx)->plain_memory();
  };
}

DisplayPart::~DisplayPart() {
  // Another display part may have installed its own SDRAM since; the comparison leaves that one's
  // hook alone. The function is cleared before its context, so it is never left set with a null
  // context.
  if (lv_sim_plain_memory_ctx == sdram_) {
    lv_sim_plain_memory = nullptr;
    lv_sim_plain_memory_ctx = nullptr;
  }
}

}  // namespace sim
