#include "parts/display.h"

#include "board/board.h"
#include "board/trace_wires.h"
#include "devices/i2c.h"
#include "devices/rcc.h"
#include "devices/sdram.h"
#include "lv_sim_hooks.h"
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

DisplayPart::DisplayPart(Board& board) {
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
    return std::pair<std::uintptr_t, std::size_t>{ltdc_->layer_address(0), std::size_t{1024} * 600 * 2};
  });
  devices.add("LTDC", ltdc_.get());
  devices.add("DSI", panel_.get());
}

void DisplayPart::power_on() {
  // The widget library's endless loop parks the GUI thread; its drawing costs board time.
  lv_sim_assert_failed = [](const char* where) {
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->halt(HaltKind::LibraryAssert, where);
  };
  lv_sim_spend_ns = [](std::uint64_t ns) {
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->spend(static_cast<Time>(ns));
  };
  // The frame buffers live in SDRAM: plain memory only when the device is healthy and up.
  lv_sim_plain_memory_ctx = sdram_;
  lv_sim_plain_memory = [](void* ctx, const void* p, std::size_t n) -> int {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const bool in_sdram = a >= dev::Sdram::kBase && a - dev::Sdram::kBase + n <= dev::Sdram::kSize;
    return !in_sdram || static_cast<const dev::Sdram*>(ctx)->plain_memory();
  };
}

DisplayPart::~DisplayPart() {
  if (lv_sim_plain_memory_ctx == sdram_) {
    lv_sim_plain_memory = nullptr;
    lv_sim_plain_memory_ctx = nullptr;
  }
}

}  // namespace sim
