// The test operator: presses the four carrier-board buttons (each pulls its input to ground
// while held), and uses the Ping and LEDs tabs of the screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/gpio.h"
#include "sim/events.h"

namespace world {

struct ButtonPress {
  int button = 0;      // 0..3
  double at_ms = 0;    // 0: already held when the board is powered on
  double hold_ms = 100;
};

enum class PingTab { Rs485, Can, Eth };

struct PingPress {
  PingTab test = PingTab::Rs485;
  double at_ms = 0;
  std::uint8_t trigger = 1;  // the byte put into the queue; the tab's button puts 1
};

struct LedCommand {
  double at_ms = 0;
  int led = 0;    // as the LEDs tab sends it (the board ignores ids above 4)
  int state = 0;  // 0 blink, 1 on, 2 off (the board ignores other values)
};

// A finger on the screen: at a point, or on the widget of a tab that shows `text` (the `index`-th
// such widget when the text repeats in that tab). A tap on another tab than the shown one first
// taps that tab's title in the tab bar. There is one finger: a tap that falls due while an
// earlier one is still on the glass waits for it to lift (and for the screen to see it lifted).
struct Tap {
  double at_ms = 0;
  double hold_ms = 100;
  std::string tab;   // with `text`
  std::string text;  // empty: a tap at (x, y)
  int index = 0;
  int x = 0, y = 0;
};

// What an operator did at the window, as it reached the board: a finger put down, moved or lifted
// on the panel, a button key held or let go. Replayed at the same board times it happened (each on
// a boundary of the window's 10 ms slices), it gives the same run.
struct RecordedInput {
  enum class Kind { Down, Move, Lift, Button } kind = Kind::Down;
  std::int64_t at_ms = 0;  // a multiple of 10
  int x = 0, y = 0;        // Down, Move: the point; Button: x is the button (0..3), y 1 held, 0 let go
};

struct OperatorConfig {
  // The bench: each button pressed once, one after the other. The presses start once the screen
  // has taken the start-up verdicts (the GUI reads its first event about 0.45 s after power-on,
  // with nine waiting), so that none of their events finds the GUI's queue full.
  std::vector<ButtonPress> presses = {{0, 1500, 120}, {1, 1800, 120}, {2, 2100, 120}, {3, 2400, 120}};
  std::vector<Tap> taps;
  // Put straight into the program's queues, as the Ping and LEDs tabs' callbacks put them, without
  // touching the screen.
  std::vector<PingPress> queue_pings;
  std::vector<LedCommand> queue_led_commands;
};

class Operator {
 public:
  // What a touch on the screen does to the program; the board assembly provides it.
  struct Screen {
    std::function<void(PingTab, std::uint8_t trigger)> ping;
    std::function<void(std::uint8_t led, std::uint8_t state)> led;
    // The finger on the glass (down at x, y; or lifted).
    std::function<void(bool down, int x, int y)> finger;
    // Where a tab's title and a tab's widgets are, and which tab is shown.
    std::function<std::optional<std::pair<int, int>>(const std::string& tab)> tab_button;
    std::function<std::optional<std::pair<int, int>>(const std::string& tab, const std::string& text, int index)>
        find_text;
    std::function<bool(const std::string& tab)> tab_shown;
  };
  Operator(sim::EventQueue& timeline, dev::Gpio& gpio, const OperatorConfig& config, Screen screen);
  ~Operator();

  // The buttons' pins, by index.
  static dev::PinId button_pin(int index);

  // A button held down or let go now (the window's keys).
  void hold(int button, bool down) {
    if (button >= 0 && button < 4) press(button, down);
  }
  // Taps that could not land (their tab or widget was not on the screen), with why.
  struct MissedTap {
    double at_ms;      // when the finger was to go down
    std::string what;  // "tab/text#index"
    std::string why;
  };
  const std::vector<MissedTap>& missed_taps() const { return missed_; }

 private:
  void press(int button, bool down);
  void tap_due(const Tap& t);
  void next_tap();
  void tap(const Tap& t);
  void touch_at(int x, int y, double hold_ms, std::function<void()> then);
  void finger_free();
  void missed(const Tap& t, const char* why);

  sim::EventQueue& timeline_;
  dev::Gpio& gpio_;
  Screen screen_;
  std::vector<std::uint64_t> events_;
  int held_[4] = {0, 0, 0, 0};
  std::deque<Tap> waiting_;  // taps due while the finger was busy, in order
  bool finger_busy_ = false;
  std::vector<MissedTap> missed_;
};

}  // namespace world
