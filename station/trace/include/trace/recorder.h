// `boardtest --trace DIR`: what went over the board's wires, in board time, in the formats the
// field's own tools read, written while the board runs. The board's parts offer their wires (see
// board/trace_wires.h); with the parts of this board the directory holds:
//
//   pins.vcd    the board's pins (LEDs, buttons, RS485 driver enable, USART6 TX and RX and the
//               console's TX at bit level, VBUS switches, backlight and brightness, panel and touch
//               reset and interrupt, PHY reset, the fixture's pins, the I2C buses and the PHY's
//               management bus at bit level, a line per interrupt high while its handler runs),
//               1 ns steps
//   eth.pcap    every Ethernet frame the MAC sent or received (nanosecond pcap)
//   usb.pcap    every transfer of both USB controllers in usbmon's format (link type 220)
//   can.log     every CAN frame on the bus, candump's log format, stamped at the frame's end
//   rs485.log   every byte put on the RS485 bus, by whom and when
//   events.log  every message of the GUI event queue (the report keeps the first and last ones)
//   leds.log    every change of the five LEDs (the report keeps the first and last ones)
//
// Attach it to a board before power-on; it stops recording when finished or destroyed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "formats/sink.h"

namespace trace {

class Recorder {
 public:
  // Creates DIR (and its parents) if needed and the files in it; throws Error when it cannot.
  // `check` is given the path of every file first, before any is made (it throws to refuse them).
  using CheckFiles = std::function<void(const std::vector<std::string>& files)>;
  Recorder(sim::Board& board, const std::filesystem::path& dir, const CheckFiles& check = {});
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Writes out what is still held and closes the files: each file's write error, if any.
  std::vector<std::string> finish();

  struct State;

 private:
  sim::Board& board_;
  std::shared_ptr<State> state_;
};

}  // namespace trace
