// The probe: everything the station observes in the board program or sets on it that no bus or
// line of the board carries. The models see the program only through the chip's peripherals; the
// world sees the board only through its wires. What is left is listed here, and this unit is the
// only place that touches the program's variables to do it:
//
// 1. The GUI event queue's messages (GuiQueue). The report's events and results rows and the
//    traces' event file need every message the tasks put into guiEventQueue, dropped ones
//    included. Those messages go from one task to another in the chip's RAM; no pin shows them.
//    The probe watches the kernel's puts, keeps the ones for that queue, decodes them as the
//    program lays them out (a kind byte, then four words from offset 4) and keeps the first
//    verdict of each results row apart, as a long run's bounded record may leave it out.
//
// 2. The queue shortcuts (put_ping, put_led_command). A scenario may trigger a ping test or an
//    LED command without an operator's tap. On the board only the program's own GUI callbacks
//    put into rs485Queue, canQueue, ethQueue and ledQueue; there is no wire to drive instead, so
//    the probe puts what those callbacks put, as they put it (never waiting, status ignored).
//
// 3. The build-time ping target (ping_target, set_ping_target). The address the Ethernet test
//    pings is a constant of the program's image (ethPingTarget). A programmer would patch the
//    image; the probe writes the variable before the board runs, and the simulated LAN reads it
//    to answer the address the program will ping.
//
// 4. The program's own names (row_count, row_label, is_verdict, kind_name). The report shows the
//    results table's row labels and names the GUI event kinds. Those names are the program's
//    (its test catalogue and GUI event types), not the simulator's: the probe takes them from the
//    program's headers, so the report's core names no subsystem of the board.
//
// 5. The flash image built with the program (flash_image). The QSPI flash holds glyph bitmaps
//    and the logo, built with the program; the station writes them into the flash model as a
//    programmer would. An executable linked without the image (a test of the parts alone) gets an
//    empty one: the image is the one symbol referred to weakly, and only here.
//
// Everything else the station knows about the board it reads from the models (pins, wires,
// memories) or from the screen through the widget library, as a person at the bench would.
//
// The program is linked into every executable that has the station floor: the probe refers to
// its variables directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rtos/kernel.h"
#include "sim/bounded_log.h"
#include "sim/time.h"

namespace probe {

// ---- 1. The GUI event queue

// A message put into the GUI event queue, its bytes as the kernel copied them.
struct GuiPut {
  sim::Time at;
  std::vector<std::uint8_t> bytes;
  bool dropped;
};

// What a GUI event carries: its kind and four words (the producers clear the words their kind
// does not use).
struct GuiMessage {
  std::uint8_t kind;
  std::array<std::uint32_t, 4> words;
};

// The kind and words of a put; nullopt when it is too short to be a GUI event.
std::optional<GuiMessage> decode(const GuiPut& put);

// Watches the kernel's puts for the board's lifetime (the kernel has one observer: this one).
class GuiQueue {
 public:
  explicit GuiQueue(rtos::Kernel& kernel);
  ~GuiQueue();
  GuiQueue(const GuiQueue&) = delete;
  GuiQueue& operator=(const GuiQueue&) = delete;

  // Every put, in order: the first and last ones of a long run with the count (see
  // sim/bounded_log.h).
  const sim::BoundedLog<GuiPut>& puts() const { return puts_; }
  // The first verdict that reached the queue for each row, in the order they came: the results
  // rows follow from these alone, however many puts the bounded record left out.
  const std::vector<GuiPut>& first_verdicts() const { return verdicts_; }
  // Called with every put as it is made.
  void on_put(std::function<void(const GuiPut&)> fn) { sink_ = std::move(fn); }

 private:
  void observe(const rtos::QueuePut& p);

  rtos::Kernel& kernel_;
  sim::BoundedLog<GuiPut> puts_;
  std::vector<GuiPut> verdicts_;
  std::vector<bool> row_decided_ = std::vector<bool>(256, false);
  std::function<void(const GuiPut&)> sink_;
};

// ---- 2. The queue shortcuts (on the running board; nothing once it halted)

enum class PingTest { Rs485, Can, Eth };

// Puts a trigger into the test's queue as the Ping tab's button does (it puts 1). False when the
// queue does not exist yet, is full, or the board halted.
bool put_ping(PingTest test, std::uint8_t trigger);
// Puts an LED command into the LED task's queue as the LEDs tab does (state 0 blink, 1 on,
// 2 off; other values are passed on as they are). False as for put_ping.
bool put_led_command(std::uint8_t led, std::uint8_t state);

// ---- 3. The build-time ping target

// The address the program will ping, as built or as last set.
std::string ping_target();
// Writes an address into the program's ping target (cut to what the variable holds).
void set_ping_target(const std::string& address);

// ---- 4. The program's own names

// Rows of the results table, and the label of each ("USB1........": the name padded with dots
// to 12 characters).
int row_count();
std::string row_label(int row);
// A verdict event carries the row in the low byte of its first word and the result in the low
// byte of its second.
bool is_verdict(std::uint8_t kind);
// "Test", "Button", "Camera", ...; "Unknown" for a kind the program does not have.
const char* kind_name(std::uint8_t kind);

// ---- 5. The flash image built with the program

// The bytes the programmer writes into the QSPI flash; empty when this executable has no image.
std::span<const unsigned char> flash_image();

}  // namespace probe
