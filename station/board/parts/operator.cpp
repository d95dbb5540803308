/*
 * Turns the scenario's operator section into button presses, recorded input, queue entries and
 * taps, and builds the simulated operator that acts them out on the board. Reading only fills
 * OperatorPart::Config. The constructor later hands that configuration to world::Operator with a
 * set of callbacks, through which the operator moves the finger, looks up widgets and fills the
 * program's queues. The finger goes to the display's touch controller, so the display part has to
 * exist first. After the run, taps that did not land become notes for the user.
 */
#include "parts/operator.h"

#include <sstream>

#include "board/board.h"
#include "board/screen.h"
#include "board/trace_wires.h"
#include "parts/display.h"
#include "probe/probe.h"
#include "scenario/reader.h"

namespace sim {

namespace {

using scenario::bounded;
using scenario::Reader;

// Each entry is filled in a local and pushed only after its checks. The lines after a fail
// dereference the optional just tested, so this relies on fail not returning.
void read_operator(Reader& r, BoardConfig& config) {
  auto& c = config.get<OperatorPart::Config>();
  // A presses list replaces the presses the configuration already holds, while the other lists add
  // to theirs.
  if (r.get("presses")) c.presses.clear();
  scenario::read_list(r, "presses", [&](Reader& e, const YAML::Node& at) {
    world::ButtonPress p;
    auto b = bounded<int>(e, "button", 0, 3, "0 to 3");
    if (!b) e.fail(at, e.key("button"), "missing (0 to 3)");
    p.button = *b;
    // The upper limit of 86400000 ms, used for the times throughout this section, is 24 hours of
    // board time.
    auto t = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more (0: held at power-on)");
    if (!t) e.fail(at, e.key("at_ms"), "missing (0: held at power-on)");
    p.at_ms = *t;
    if (auto h = bounded<double>(e, "hold_ms", 0.001, 86400000.0, "more than 0")) p.hold_ms = *h;
    c.presses.push_back(p);
  });
  scenario::read_list(r, "recorded", [&](Reader& e, const YAML::Node& at) {
    world::RecordedInput in;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    // Dividing, cutting to a whole number and multiplying back shows whether the time sits on a
    // slice: 1234 becomes 123 and then 1230, which differs and is refused, while 1230 comes back
    // unchanged. It also means the cast to an integer further down loses nothing.
    if (*ms != 10.0 * static_cast<double>(static_cast<std::int64_t>(*ms / 10.0))) {
      e.fail(e.get("at_ms"), e.key("at_ms"), "must be a multiple of 10 (input reaches the board between 10 ms slices)");
    }
    // Comparing with the last entry is enough, because the entries before it passed the same test.
    // Equal times are allowed: 100, 100, 120 is accepted, 100, 90 is not.
    if (!c.recorded.empty() && *ms < static_cast<double>(c.recorded.back().at_ms)) {
      e.fail(e.get("at_ms"), e.key("at_ms"), "must not be earlier than the input before it");
    }
    in.at_ms = static_cast<std::int64_t>(*ms);
    auto what = e.choice("do", {"down", "move", "lift", "button"});
    if (!what) e.fail(at, e.key("do"), "missing (down, move, lift or button)");
    using K = world::RecordedInput::Kind;
    in.kind = *what == "down" ? K::Down : *what == "move" ? K::Move : *what == "lift" ? K::Lift : K::Button;
    // Only a finger that goes down or moves needs a point. A lift leaves x and y as they were
    // initialised.
    if (in.kind == K::Down || in.kind == K::Move) {
      auto x = bounded<int>(e, "x", 0, 1023, "0 to 1023");
      auto y = bounded<int>(e, "y", 0, 599, "0 to 599");
      if (!x || !y) e.fail(at, e.key("x"), "a finger goes down or moves to a point: give x and y");
      in.x = *x;
      in.y = *y;
    } else if (in.kind == K::Button) {
      auto b = bounded<int>(e, "button", 0, 3, "0 to 3");
      auto held = e.scalar<bool>("held");
      if (!b || !held) e.fail(at, e.key("button"), "a button input gives the button (0 to 3) and held (true or false)");
      // A button input reuses the point's fields: x holds the button number and y whether it is
      // held, so button 2 pressed is x = 2, y = 1.
      in.x = *b;
      in.y = *held ? 1 : 0;
    }
    c.recorded.push_back(in);
  });
  scenario::read_list(r, "queue_pings", [&](Reader& e, const YAML::Node& at) {
    world::PingPress p;
    auto t = e.choice("test", {"rs485", "can", "eth"});
    if (!t) e.fail(at, e.key("test"), "missing (rs485, can or eth)");
    p.test = *t == "rs485" ? world::PingTab::Rs485 : *t == "can" ? world::PingTab::Can : world::PingTab::Eth;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    p.at_ms = *ms;
    if (auto v = bounded<int>(e, "trigger", 0, 255, "0 to 255 (the Ping button puts 1)")) p.trigger = static_cast<std::uint8_t>(*v);
    c.queue_pings.push_back(p);
  });
  scenario::read_list(r, "queue_led_commands", [&](Reader& e, const YAML::Node& at) {
    world::LedCommand l;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    l.at_ms = *ms;
    // Numbers beyond the board's LEDs are accepted, so a scenario can queue a command for an LED
    // that does not exist.
    auto led = bounded<int>(e, "led", 0, 255, "0 to 255 (the board has LEDs 0 to 4)");
    if (!led) e.fail(at, e.key("led"), "missing");
    l.led = *led;
    // The state may be a word or a number, so the node is taken as it stands and its text compared
    // before it is read as a number.
    YAML::Node st = e.get("state");
    if (!st || !st.IsScalar()) e.fail(at, e.key("state"), "missing (blink, on, off or a number 0 to 255)");
    const std::string v = st.Scalar();
    if (v == "blink") l.state = 0;
    else if (v == "on") l.state = 1;
    else if (v == "off") l.state = 2;
    else {
      // The key is known to be there, so this gives a number or fails. The words are shorthand for
      // the first three numbers: "off" and 2 give the same command.
      auto num = bounded<int>(e, "state", 0, 255, "blink, on, off or a number 0 to 255");
      l.state = *num;
    }
    c.queue_led_commands.push_back(l);
  });
  scenario::read_list(r, "taps", [&](Reader& e, const YAML::Node& at) {
    world::Tap t;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    t.at_ms = *ms;
    if (auto h = bounded<double>(e, "hold_ms", 1.0, 60000.0, "1 to 60000")) t.hold_ms = *h;
    // Both ways of naming a target are read before either is chosen, so that a mixture of them can
    // be refused with a message instead of one half being ignored.
    auto text = e.scalar<std::string>("text");
    auto tab = e.choice("tab", {"CB Test", "LEDs", "USB", "Ping"});
    auto x = bounded<int>(e, "x", 0, 1023, "0 to 1023");
    auto y = bounded<int>(e, "y", 0, 599, "0 to 599");
    auto index = bounded<int>(e, "index", 0, 100, "0 to 100");
    if (text) {
      if (!tab) e.fail(at, e.key("tab"), "missing (a tap by text names its tab: CB Test, LEDs, USB or Ping)");
      if (x || y) e.fail(at, e.key("x"), "a tap is either by text or at x and y, not both");
      t.text = *text;
      t.tab = *tab;
      // Without an index the tap uses 0. The index goes to the text lookup together with the tab
      // and the text.
      t.index = index.value_or(0);
    } else {
      if (!x || !y) e.fail(at, e.key("x"), "missing (a tap is at x and y, or on a tab's text)");
      if (tab || index) e.fail(at, e.key("tab"), "tab and index go with text");
      t.x = *x;
      t.y = *y;
    }
    c.taps.push_back(t);
  });
}

// After the display: the operator's finger is on its touch controller.
// The operator's buttons in pins.vcd.
void trace_operator(Board&, TraceWires& wires) {
  // The scenario counts the buttons from 0 and the trace names them from 1: button 0 appears as
  // button1.
  for (int i = 0; i < 4; ++i) wires.pin(60 + i, "button" + std::to_string(i + 1), world::Operator::button_pin(i));
}

// A tap the scenario asked for and the operator could not make is the scenario's fault, not the
// board's.
void finish_operator(Board& board, RunEnd& end) {
  for (const auto& t : board.part<OperatorPart>().op().missed_taps()) {
    std::ostringstream note;  // the time as a stream writes a double: "1500", "1502.5"
    note << "the tap on " << t.what << " at " << t.at_ms << " ms did not land: " << t.why;
    end.notes.push_back(note.str());
  }
}

// The display is listed under uses because the constructor fetches DisplayPart, and the GPIO
// because the buttons are on its pins.
const PartRegistrar registrar({.name = "operator",
                               .order = 700,
                               .sections = {{"operator", read_operator}},
                               .build = build_part<OperatorPart>,
                               .uses = {"gpio", "display"},
                               .command = {.finish = finish_operator},
                               .trace = trace_operator});

// Converts the screen's point to the plain pair that the operator's callbacks return. No point
// stays no point.
std::optional<std::pair<int, int>> pair_of(std::optional<screen::Point> p) {
  if (!p) return std::nullopt;
  return std::pair{p->x, p->y};
}

}  // namespace

OperatorPart::OperatorPart(Board& board) {
  dev::TouchController& touch = board.part<DisplayPart>().touch();
  world::Operator::Screen screen;
  // The touch controller is captured by reference and has to outlive the operator. The coordinates
  // matter only while the finger is down; a release ignores them.
  screen.finger = [&touch](bool down, int x, int y) {
    if (down) {
      touch.press(x, y);
    } else {
      touch.release();
    }
  };
  // The lookups run when the operator asks, not here, so nothing about the screen has to be known
  // while the board is being built.
  screen.tab_button = [](const std::string& tab) { return pair_of(screen::tab_button(tab)); };
  screen.find_text = [](const std::string& tab, const std::string& text, int index) {
    return pair_of(screen::find_text(tab, text, index));
  };
  // Both values must be present before they are compared. Two empty optionals compare equal, so
  // comparing them directly would report an unknown tab as shown whenever no tab is active.
  screen.tab_shown = [](const std::string& tab) {
    auto active = screen::active_tab();
    auto idx = screen::tab_index(tab);
    return active && idx && *active == *idx;
  };
  // What only the program's own tabs put into its queues goes through the probe.
  screen.ping = [](world::PingTab tab, std::uint8_t pingTrigger) {
    (void)probe::put_ping(tab == world::PingTab::Rs485 ? probe::PingTest::Rs485
                          : tab == world::PingTab::Can ? probe::PingTest::Can : probe::PingTest::Eth,
                          pingTrigger);
  };
  screen.led = [](std::uint8_t led, std::uint8_t state) { (void)probe::put_led_command(led, state); };
  operator_ = std::make_unique<world::Operator>(board.cpu().events(), board.devices().get<dev::Gpio>("GPIO"),
                                                board.config().get<Config>(), std::move(screen));
}

}  // namespace sim
