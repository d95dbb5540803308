// The GUI task, the screen's update functions and the display and touch ports, on a board of
// their own: the start-up the screen needs (clocks, pins, SDRAM, display chain, touch bus, QSPI
// mapping), the queues, then the GUI task or a port routine on a board thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/screen.h"
#include "parts/camera.h"
#include "parts/core.h"
#include "parts/display.h"
#include "parts/gpio.h"
#include "parts/operator.h"
#include "report/screen_section.h"
#include "cmsis_os.h"
#include "canTask.h"
#include "ethTask.h"
#include "gui.h"
#include "guiTask.h"
#include "ledTask.h"
#include "lv_sim_hooks.h"
#include "lvgl_port_display.h"
#include "lvgl_port_touch.h"
#include "main.h"
#include "rs485Task.h"

extern "C" const unsigned char bt_qspi_image[];
extern "C" const unsigned int bt_qspi_image_size;

namespace {

constexpr sim::Time kMs = sim::kMs;

GuiEvent_t event(uint8_t type, uint32_t d0 = 0, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0) {
  GuiEvent_t e = {};
  e.type = static_cast<GuiEventType_t>(type);
  e.data[0] = d0;
  e.data[1] = d1;
  e.data[2] = d2;
  e.data[3] = d3;
  return e;
}

std::string view_text(const report::ScreenView& v) {
  std::string s;
  for (const auto& r : v.row_text) s += r + "|";
  for (const auto& p : v.ping) s += p + "|";
  for (int i = 0; i < 2; ++i) s += v.usb_vid[i] + "|" + v.usb_pid[i] + "|";
  for (int i : v.indicators) s += std::to_string(i);
  return s;
}

class GuiUnit : public ::testing::Test {
 protected:
  static inline int boards = 0;
  std::unique_ptr<sim::Board> board;

  void SetUp() override {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
  }

  void make_board(sim::BoardConfig config = {}) {
    config.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
    config.get<sim::OperatorPart::Config>().presses.clear();
    // The camera task the GUI starts finds no sensor: its probe ends at once instead of sharing
    // the GUI's priority level with bus transfers for milliseconds.
    config.get<sim::CameraPart::Config>().present = false;
    board = std::make_unique<sim::Board>(std::move(config));
  }

  // The part of start-up the screen needs, then `body` on the reset thread.
  static void screen_setup() {
    HAL_Init();
    SystemClock_Config();
    PeriphCommonClock_Config();
    MX_GPIO_Init();
    MX_USART1_UART_Init();
    MX_LTDC_Init();
    MX_FMC_Init();
    MX_DSIHOST_DSI_Init();
    MX_I2C3_Init();
    MX_QUADSPI_Init();
    (void)QSPI_Flash_Map();
  }

  // Start-up, the queues, `before` (before the scheduler), the GUI task, then the kernel.
  void run_gui(std::function<void()> before, sim::Time until) {
    board->power_on([before] {
      screen_setup();
      osKernelInitialize();
      ledQueueHandle = osMessageQueueNew(10, sizeof(LedEvent_t), &ledQueue_attributes);
      guiEventQueueHandle = osMessageQueueNew(10, sizeof(GuiEvent_t), &guiEventQueue_attributes);
      ethQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &ethQueue_attributes);
      rs485QueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &rs485Queue_attributes);
      canQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &canQueue_attributes);
      if (before) before();
      guiTaskHandle = osThreadNew(guiTask, NULL, &guiTask_attributes);
      osKernelStart();
    });
    board->run_until(until);
  }

  // `body` on a thread of its own (the ports wait with the kernel's delays), after the screen's
  // start-up.
  void run_plain(std::function<void()> body, sim::Time until) {
    static std::function<void()> task_body;
    task_body = std::move(body);
    board->power_on([] {
      screen_setup();
      osKernelInitialize();
      osThreadAttr_t a = {};
      a.name = "body";
      a.stack_size = 4096;
      a.priority = osPriorityNormal;
      osThreadNew([](void*) {
        task_body();
        for (;;) osDelay(1000);
      }, nullptr, &a);
      osKernelStart();
    });
    board->run_until(until);
  }

  // Samples the screen's read-out every 200 us in [from, to) and keeps each new state.
  struct Change {
    sim::Time at;
    report::ScreenView view;
  };
  // Also keeps each change of the number of events waiting in the GUI's queue.
  std::vector<std::pair<sim::Time, uint32_t>> waiting;
  void sample_changes(sim::Time from, sim::Time to, std::vector<Change>& out) {
    auto last = std::make_shared<std::string>();
    for (sim::Time t = from; t < to; t += 200 * sim::kUs) {
      board->cpu().at(t, [&out, last, this] {
        if (guiEventQueueHandle != nullptr) {
          const uint32_t n = osMessageQueueGetCount(guiEventQueueHandle);
          if (waiting.empty() || waiting.back().second != n) waiting.push_back({board->cpu().now(), n});
        }
        const std::optional<report::ScreenView> v = report::read_screen();
        if (!v) return;
        std::string s = view_text(*v);
        if (s == *last) return;
        *last = s;
        out.push_back({board->cpu().now(), *v});
      });
    }
  }
};

// Ten events waiting when the GUI first reads: one applied per loop turn, in posting order. Only
// the low byte of the first two words counts (258 is the SDRAM row); type 7 and a Button event
// for index 4 change nothing; the RS485 counter counts 1, 2, 3, fails and restarts at 1; the
// Ethernet time is carried whole (300 ms reads 300); a USB id reads in lower-case hexadecimal.
TEST_F(GuiUnit, TenWaitingEventsAreAppliedOnePerTurnInOrder) {
  make_board();
  std::vector<Change> changes;
  sample_changes(0, 2000 * kMs, changes);
  run_gui([] {
    const GuiEvent_t events[10] = {
        event(GuiEventType_Rs485, 1), event(GuiEventType_Rs485, 1), event(GuiEventType_Rs485, 1),
        event(GuiEventType_Rs485, 0), event(GuiEventType_Rs485, 1), event(7, 1, 1, 1, 1),
        event(GuiEventType_Test, 258, TestResult_OK), event(GuiEventType_Button, 4, 1),
        event(GuiEventType_Eth, 1, 300), event(GuiEventType_Usb, 0, 1, 0xA12, 0x1)};
    for (const GuiEvent_t& e : events) osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
  }, 2000 * kMs);

  ASSERT_FALSE(board->cpu().halt_info().has_value());
  ASSERT_EQ(changes.size(), 9u);  // the built screen, then eight visible updates
  for (const auto& r : changes[0].view.row_text) EXPECT_NE(r.find("IN PROGRESS"), std::string::npos) << r;
  const char* rs485[] = {"PING: 0", "PING: 1", "PING: 2", "PING: 3", "PING: FAILED", "PING: 1"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(changes[i].view.ping[0], rs485[i]) << i;
  EXPECT_EQ(changes[6].view.row_text[TestType_Sdram], "SDRAM.......OK");
  EXPECT_EQ(changes[6].view.row_text[2], "SDRAM.......OK");
  EXPECT_TRUE(changes[6].view.row_green[TestType_Sdram]);
  EXPECT_EQ(changes[7].view.ping[2], "PING: 1 [300 ms]");
  EXPECT_EQ(changes[8].view.usb_vid[0], "VID: 0xa12");
  EXPECT_EQ(changes[8].view.usb_pid[0], "PID: 0x1");
  for (int i : changes[8].view.indicators) EXPECT_EQ(i, 0);
  // One event per turn: the queue empties one message at a time, ten takes at ten moments (the
  // ignored events take turns of their own), and no two updates show at the same moment. After
  // them come the camera task's events, one every half second.
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(waiting.front().second, 10u);
  ASSERT_GE(waiting.size(), 11u);
  for (std::size_t i = 1; i < 11; ++i) {
    EXPECT_EQ(waiting[i].second, 10u - i);
    EXPECT_GT(waiting[i].first, waiting[i - 1].first);
  }
  for (std::size_t i = 2; i < changes.size(); ++i) EXPECT_GT(changes[i].at, changes[i - 1].at);
}

// A USB detach shows the dashes again, a Button event lights and darkens its indicator, a CAN
// failure reads "PING: FAILED", a verdict outside the catalogue's results reads FAILED without
// the red mark.
TEST_F(GuiUnit, UpdatesOfUsbButtonsCanAndOddVerdicts) {
  make_board();
  std::vector<Change> changes;
  sample_changes(0, 2000 * kMs, changes);
  run_gui([] {
    const GuiEvent_t events[6] = {event(GuiEventType_Usb, 1, 1, 0xBEEF, 0x42), event(GuiEventType_Button, 3, 1),
                                  event(GuiEventType_Can, 0), event(GuiEventType_Usb, 1, 0),
                                  event(GuiEventType_Button, 3, 0), event(GuiEventType_Test, TestType_Can, 9)};
    for (const GuiEvent_t& e : events) osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
  }, 2000 * kMs);
  ASSERT_EQ(changes.size(), 7u);
  EXPECT_EQ(changes[1].view.usb_vid[1], "VID: 0xbeef");
  EXPECT_EQ(changes[1].view.usb_pid[1], "PID: 0x42");
  EXPECT_EQ(changes[2].view.indicators[3], 1);
  EXPECT_EQ(changes[2].view.indicators[0], 0);
  EXPECT_EQ(changes[3].view.ping[1], "PING: FAILED");
  EXPECT_EQ(changes[4].view.usb_vid[1], "VID: ------");
  EXPECT_EQ(changes[4].view.usb_pid[1], "PID: ------");
  EXPECT_EQ(changes[5].view.indicators[3], 0);
  EXPECT_EQ(changes[6].view.row_text[TestType_Can], "CAN.........FAILED");
  EXPECT_FALSE(changes[6].view.row_red[TestType_Can]);
}

// A turn whose timer handler returns 0 does not sleep and does not move the library's clock.
TEST_F(GuiUnit, AHandlerTurnReturningZeroNeitherSleepsNorAdvancesTheClock) {
  make_board();
  struct Seen {
    std::vector<uint32_t> ticks;
    std::vector<sim::Time> at;
  };
  static Seen seen;
  run_gui([] {
    // A timer that is always due, for 40 turns; the GUI task's own lv_init finds the library up.
    lv_init();
    lv_timer_t* t = lv_timer_create([](lv_timer_t* timer) {
      seen.ticks.push_back(lv_tick_get());
      seen.at.push_back(sim::cpu().now());
      if (seen.ticks.size() == 40) lv_timer_delete(timer);
    }, 0, nullptr);
    (void)t;
  }, 1000 * kMs);
  ASSERT_EQ(seen.ticks.size(), 40u);
  // The first call may come from the start's first turn; the later ones from zero-wait turns.
  for (std::size_t i = 2; i < seen.ticks.size(); ++i) {
    EXPECT_EQ(seen.ticks[i], seen.ticks[1]) << i;
    EXPECT_LT(seen.at[i] - seen.at[i - 1], 1 * kMs) << "turn " << i << " slept";
  }
  // Afterwards the clock moves again with the time slept (slower than board time: the time spent
  // in the handler is not counted).
  EXPECT_GT(lv_tick_get(), seen.ticks.back() + 300);
}

// The LEDs tab's groups are radio buttons: "On" of "LED I.11" sends {2, On}; "On" again sends
// nothing and stays ticked; "Off" sends {2, Off}.
TEST_F(GuiUnit, LedGroupsSendOneCommandPerNewChoice) {
  sim::BoardConfig c;
  c.get<sim::OperatorPart::Config>().taps = {{1000, 100, "LEDs", "On", 2, 0, 0}, {2000, 100, "LEDs", "On", 2, 0, 0},
               {3000, 100, "LEDs", "Off", 2, 0, 0}};
  make_board(c);
  static std::vector<std::pair<sim::Time, LedEvent_t>> sent;
  std::vector<Change> changes;
  sample_changes(0, 4000 * kMs, changes);
  run_gui([] {
    osThreadAttr_t a = {};
    a.name = "ledReader";
    a.stack_size = 512;
    a.priority = osPriorityLow;
    osThreadNew([](void*) {
      for (;;) {
        LedEvent_t e;
        if (osMessageQueueGet(ledQueueHandle, &e, NULL, osWaitForever) == osOK) sent.push_back({sim::cpu().now(), e});
      }
    }, nullptr, &a);
  }, 4000 * kMs);
  ASSERT_TRUE(board->part<sim::OperatorPart>().op().missed_taps().empty());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].second.ledId, 2);
  EXPECT_EQ(sent[0].second.ledState, LedState_On);
  EXPECT_LT(sent[0].first, 1800 * kMs);  // the tab's title first, then the box
  EXPECT_EQ(sent[1].second.ledId, 2);
  EXPECT_EQ(sent[1].second.ledState, LedState_Off);
  EXPECT_GT(sent[1].first, 3000 * kMs);
  const std::optional<report::ScreenView> v = report::read_screen();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->led_group[2], 3);
  EXPECT_EQ(v->led_group[1], 1);
}

// Backlight buttons: two clicks on "Backlight ON/OFF" leave PB11 as it was; one click on
// "Backlight MIN/MAX" drops PH11 (the dim level).
TEST_F(GuiUnit, BacklightButtonsToggleTheirLines) {
  sim::BoardConfig c;
  c.get<sim::OperatorPart::Config>().taps = {{1000, 100, "CB Test", "Backlight ON/OFF", 0, 0, 0},
               {1500, 100, "CB Test", "Backlight ON/OFF", 0, 0, 0},
               {2000, 100, "CB Test", "Backlight MIN/MAX", 0, 0, 0}};
  make_board(c);
  std::vector<std::pair<sim::Time, bool>> pb11;
  board->part<sim::GpioPart>().gpio().watch(*dev::parse_pin("PB11"), [&](bool high) { pb11.push_back({board->cpu().now(), high}); });
  run_gui(nullptr, 2500 * kMs);
  ASSERT_TRUE(board->part<sim::OperatorPart>().op().missed_taps().empty());
  EXPECT_TRUE(board->part<sim::GpioPart>().gpio().output_latch(*dev::parse_pin("PB11")));
  EXPECT_FALSE(board->part<sim::GpioPart>().gpio().output_latch(*dev::parse_pin("PH11")));
  // Switched on by the GUI task at start, off by the first click, on again by the second.
  std::vector<bool> levels;
  for (const auto& [at, high] : pb11) {
    if (levels.empty() ? high : levels.back() != high) levels.push_back(high);
  }
  EXPECT_EQ(levels, (std::vector<bool>{true, false, true}));
}

// One frame of three refreshed areas: the first two flushes return at once; the last waits for
// the vertical sync, swaps the scanned buffer, then reports ready. The first completed frame
// leaves buffer 1 scanned, the second buffer 2.
TEST_F(GuiUnit, AFrameOfThreeAreasSwapsOnceAtTheVerticalSync) {
  make_board();
  struct Flush {
    bool last;
    sim::Time before, after;
    std::size_t swaps_before, swaps_after;
    std::uint64_t hits_before, hits_after;
  };
  static std::vector<Flush> flushes;
  static std::vector<std::vector<Flush>> frames;
  static dev::Ltdc* ltdc = nullptr;
  ltdc = &board->part<sim::DisplayPart>().ltdc();
  run_plain([] {
    lv_init();
    lvgl_display_init();
    lv_display_set_flush_cb(disp, [](lv_display_t* d, const lv_area_t* a, uint8_t* px) {
      Flush f{lv_display_flush_is_last(d), sim::cpu().now(), 0, ltdc->swaps().size(), 0,
              ltdc->vsync_hits(), 0};
      disp_flush(d, a, px);
      f.after = sim::cpu().now();
      f.swaps_after = ltdc->swaps().size();
      f.hits_after = ltdc->vsync_hits();
      flushes.push_back(f);
    });
    lv_obj_t* labels[3];
    const int32_t xs[3] = {0, 500, 900}, ys[3] = {0, 300, 550};
    for (int i = 0; i < 3; ++i) {
      labels[i] = lv_label_create(lv_screen_active());
      lv_label_set_text(labels[i], "a");
      lv_obj_set_pos(labels[i], xs[i], ys[i]);
    }
    lv_refr_now(disp);
    frames.push_back(flushes);
    flushes.clear();
    for (int i = 0; i < 3; ++i) lv_label_set_text(labels[i], "b");
    lv_refr_now(disp);
    frames.push_back(flushes);
  }, 500 * kMs);
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_FALSE(frames[0].empty());
  EXPECT_EQ(ltdc->swaps().at(ltdc->swaps().size() - 2).address, 0xC0000000u);
  EXPECT_EQ(ltdc->swaps().back().address, 0xC0400000u);
  const auto& f = frames[1];
  ASSERT_EQ(f.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(f[i].last);
    EXPECT_EQ(f[i].swaps_after, f[i].swaps_before);
    EXPECT_EQ(f[i].hits_after, f[i].hits_before);
    EXPECT_LT(f[i].after - f[i].before, 10 * sim::kUs);
  }
  EXPECT_TRUE(f[2].last);
  EXPECT_EQ(f[2].swaps_after, f[2].swaps_before + 1);
  EXPECT_EQ(f[2].hits_after, f[2].hits_before + 1);
  EXPECT_TRUE(ltdc->in_vsync(ltdc->swaps().back().at));
  // A wait is at most one frame (about 17.7 ms at 56.6 frames per second).
  EXPECT_NEAR(ltdc->frame_rate(), 56.6, 0.2);
  EXPECT_LE(f[2].after - f[2].before, ltdc->frame_period() + 1 * kMs);
}

// The panel's bring-up as the panel saw it: hardware reset, software reset, the eight register
// writes, exit sleep, display on, all on channel 0; then it shows pixels.
TEST_F(GuiUnit, PanelSeesItsCommandSequence) {
  make_board();
  run_plain([] {
    HAL_DSI_Start(&hdsi);
    if (LCD70DSI_Init() != HAL_OK) Error_Handler();
  }, 1000 * kMs);
  const auto& cmds = board->part<sim::DisplayPart>().panel().commands();
  ASSERT_EQ(cmds.size(), 11u);
  const uint32_t expected[11][2] = {{0x01, 0}, {0xB2, 0x50}, {0x80, 0x4B}, {0x81, 0xFF}, {0x82, 0x1A}, {0x83, 0x88},
                                    {0x84, 0x8F}, {0x85, 0x35}, {0x86, 0xB0}, {0x11, 0}, {0x29, 0}};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(cmds[i].param1, expected[i][0]) << i;
    EXPECT_EQ(cmds[i].param2, expected[i][1]) << i;
    EXPECT_EQ(cmds[i].channel, 0u);
    EXPECT_EQ(cmds[i].mode, (i == 0 || i >= 9) ? DSI_DCS_SHORT_PKT_WRITE_P0 : DSI_DCS_SHORT_PKT_WRITE_P1) << i;
  }
  // The waits (kernel delays: a delay of n ticks lasts between n - 1 and n tick periods): 120 ms
  // after the reset command, 50 ms after the registers, 120 ms after exit sleep.
  EXPECT_GE(cmds[1].at - cmds[0].at, 119 * kMs);
  EXPECT_GE(cmds[9].at - cmds[8].at, 49 * kMs);
  EXPECT_GE(cmds[10].at - cmds[9].at, 119 * kMs);
  EXPECT_TRUE(board->part<sim::DisplayPart>().panel().showing());
}

// A refused write ends the sequence at once with its status: nothing after it is sent.
TEST_F(GuiUnit, ARefusedPanelWriteEndsTheSequence) {
  sim::BoardConfig c;
  c.get<sim::DisplayPart::Config>().panel.refuse_write = 4;
  make_board(c);
  static HAL_StatusTypeDef status = HAL_OK;
  run_plain([] {
    HAL_DSI_Start(&hdsi);
    status = LCD70DSI_Init();
  }, 1000 * kMs);
  EXPECT_EQ(status, HAL_ERROR);
  EXPECT_EQ(board->part<sim::DisplayPart>().panel().commands().size(), 5u);
  EXPECT_FALSE(board->part<sim::DisplayPart>().panel().showing());
}

// A touch controller stand-in that answers fixed reports: 0xEE around bytes 2 to 5.
class FixedReports : public dev::I2cRegisterTarget {
 public:
  FixedReports() : I2cRegisterTarget(1) {}
  std::vector<std::array<uint8_t, 4>> reports;  // bytes 2 to 5, one per read
  std::size_t next = 0;

 protected:
  void begin_read() override { current_ = reports.at(std::min(next++, reports.size() - 1)); }
  std::uint8_t read_register(std::uint16_t reg) override {
    return reg >= 0x12 && reg < 0x16 ? current_[reg - 0x12] : 0xEE;
  }
  bool write_register(std::uint16_t, std::uint8_t) override { return true; }

 private:
  std::array<uint8_t, 4> current_{};
};

// The touch port's rules: bytes 0x34 0xF2 0x2C 0x91 are (564, 300); two interrupts between polls
// report the later point once; a poll without an interrupt reports a release at the last point;
// line 14 changes nothing; a read that finds the bus busy reports a release and keeps the point.
TEST_F(GuiUnit, TouchReportsFollowTheInterrupts) {
  make_board();
  static FixedReports fixed;
  fixed.reports = {{0x34, 0xF2, 0x2C, 0x91}, {0x10, 0x01, 0x20, 0x02}, {0x30, 0x00, 0x40, 0x00}};
  board->devices().get<dev::I2cBus>("I2C3").attach(0x41, &fixed);
  struct Poll {
    int x, y;
    lv_indev_state_t state;
  };
  static std::vector<Poll> polls;
  run_plain([] {
    auto poll = [] {
      lv_indev_data_t d = {};
      d.point.x = last_x;  // as the library presets it: the last reported point, released
      d.point.y = last_y;
      lvgl_touchscreen_read(nullptr, &d);
      polls.push_back({d.point.x, d.point.y, d.state});
    };
    HAL_GPIO_EXTI_Callback(GPIO_PIN_10);
    poll();                                // (564, 300) pressed
    HAL_GPIO_EXTI_Callback(GPIO_PIN_10);
    HAL_GPIO_EXTI_Callback(GPIO_PIN_10);
    poll();                                // only the later point (48, 64)
    poll();                                // no interrupt: released at (48, 64)
    HAL_GPIO_EXTI_Callback(GPIO_PIN_14);
    poll();                                // line 14: still released
    hi2c3.Lock = HAL_LOCKED;               // another context is mid-transfer
    HAL_GPIO_EXTI_Callback(GPIO_PIN_10);
    hi2c3.Lock = HAL_UNLOCKED;
    poll();                                // busy bus: released, point kept
  }, 100 * kMs);
  ASSERT_EQ(polls.size(), 5u);
  EXPECT_EQ(polls[0].x, 564);
  EXPECT_EQ(polls[0].y, 300);
  EXPECT_EQ(polls[0].state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(polls[1].x, 48);
  EXPECT_EQ(polls[1].y, 64);
  EXPECT_EQ(polls[1].state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(polls[2].state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(polls[2].x, 48);
  EXPECT_EQ(polls[3].state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(polls[4].state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(polls[4].x, 48);
  EXPECT_EQ(polls[4].y, 64);
  EXPECT_EQ(fixed.next, 3u);  // the busy read never reached the bus
}

// The report read runs in the interrupt, where the tick cannot advance: it is bounded by its
// time-out in board time. A transfer longer than the time-out gives up after exactly that long.
TEST_F(GuiUnit, ABusReadIsBoundedByItsTimeOut) {
  make_board();
  static sim::Time took = 0, took_ok = 0;
  static HAL_StatusTypeDef status = HAL_OK, status_ok = HAL_ERROR;
  run_plain([] {
    uint8_t buf[16];
    HAL_GPIO_WritePin(GPIOH, GPIO_PIN_6, GPIO_PIN_SET);  // the controller out of reset
    sim::Time t0 = sim::cpu().now();
    status_ok = HAL_I2C_Mem_Read(&hi2c3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, buf, 16, 100);
    took_ok = sim::cpu().now() - t0;
    t0 = sim::cpu().now();
    status = HAL_I2C_Mem_Read(&hi2c3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, buf, 16, 1);
    took = sim::cpu().now() - t0;
  }, 100 * kMs);
  EXPECT_EQ(status_ok, HAL_OK);
  EXPECT_GT(took_ok, 1 * kMs);  // 20 bytes at 100 kbit/s
  EXPECT_LT(took_ok, 3 * kMs);
  EXPECT_EQ(status, HAL_TIMEOUT);
  EXPECT_LT(took, 1 * kMs + 10 * sim::kUs);
  EXPECT_EQ(hi2c3.State, HAL_I2C_STATE_READY);
}

}  // namespace

namespace {

// The cost of drawing: one full-screen render of the built screen (board time charged by the
// renderer and host time), and what a steady screen redraws per frame (nothing changes: nothing is
// drawn). Printed for the record; the bounds only catch a renderer gone astray.
TEST_F(GuiUnit, RenderCostOfAFullScreenAndOfASteadyScreen) {
  make_board();
  static sim::Time board_ns = 0;
  static double host_ms = 0;
  static uint64_t full_pixels = 0, steady_pixels = 0, steady_refreshes = 0;
  run_plain([] {
    lv_init();
    lvgl_display_init();
    lv_theme_default_init(NULL, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_NONE), false,
                          &lv_font_montserrat_20);
    guiInit();
    lv_refr_now(disp);
    lv_sim_counters_t before{}, after{};
    lv_sim_get_counters(&before);
    lv_obj_invalidate(lv_screen_active());
    const sim::Time t0 = sim::cpu().now();
    const auto h0 = std::chrono::steady_clock::now();
    lv_refr_now(disp);
    host_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - h0).count();
    board_ns = sim::cpu().now() - t0;
    lv_sim_get_counters(&after);
    full_pixels = after.pixels_total - before.pixels_total;
    // A second of the GUI's own loop with nothing to show.
    for (int i = 0; i < 30; ++i) {
      const uint32_t ms = lv_timer_handler();
      osDelay(ms);
      lv_tick_inc(ms);
    }
    lv_sim_get_counters(&before);
    for (int i = 0; i < 30; ++i) {
      const uint32_t ms = lv_timer_handler();
      osDelay(ms);
      lv_tick_inc(ms);
    }
    lv_sim_get_counters(&after);
    steady_pixels = after.pixels_total - before.pixels_total;
    steady_refreshes = after.refreshes - before.refreshes;
  }, 3000 * kMs);
  std::printf("full-screen render: %llu pixels, %.1f ms of board time (frame wait included), %.2f ms of host time\n",
              static_cast<unsigned long long>(full_pixels), static_cast<double>(board_ns) / 1e6, host_ms);
  std::printf("steady screen: %llu pixels drawn in %llu refreshes over 30 turns\n",
              static_cast<unsigned long long>(steady_pixels), static_cast<unsigned long long>(steady_refreshes));
  EXPECT_GE(full_pixels, 1024u * 600u);
  EXPECT_GT(board_ns, 1 * kMs);
  EXPECT_LT(board_ns, 200 * kMs);
  EXPECT_EQ(steady_pixels, 0u);
}

}  // namespace

namespace {

// The library's endless loop on a failed allocation parks the GUI's thread at its priority; the
// board goes on (a lower-priority thread is starved, a more urgent one still runs) and the report
// names the halt.
TEST_F(GuiUnit, AnExhaustedPoolParksTheCallingThreadOnly) {
  make_board();
  static int created = 0;
  static sim::Time urgent_last = 0;
  run_plain([] {
    osThreadAttr_t a = {};
    a.name = "urgent";
    a.stack_size = 512;
    a.priority = osPriorityRealtime;
    osThreadNew([](void*) {
      for (;;) {
        osDelay(10);
        urgent_last = sim::cpu().now();
      }
    }, nullptr, &a);
    lv_init();
    lvgl_display_init();
    for (;;) {
      lv_obj_t* o = lv_obj_create(lv_screen_active());
      if (o == nullptr) break;  // never reached on the board: the assert does not return
      ++created;
    }
    created = -1;
  }, 2000 * kMs);
  const auto& halt = board->cpu().halt_info();
  ASSERT_TRUE(halt.has_value());
  EXPECT_EQ(halt->kind, sim::HaltKind::LibraryAssert);
  EXPECT_FALSE(board->cpu().halted());
  EXPECT_GT(created, 100);
  EXPECT_GT(urgent_last, 1900 * kMs);
}

}  // namespace
