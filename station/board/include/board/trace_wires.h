// What a part offers to a trace of the board (`boardtest --trace DIR`): the one-bit lines it
// shows in pins.vcd and the files it fills. The recorder hands one TraceWires to every part's
// `trace` step, in build order, then lays the lines and the files out by their places: the order
// of the signals in pins.vcd (and so their identifiers), the order the files are made in and their
// errors named (ties keep the order offered). A part hooks its models to the writers it is given
// and undoes that in `on_detach`; the writers drop what comes once the trace is finished.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/gpio.h"
#include "sim/time.h"

namespace sim {

class Board;

class TraceWires {
 public:
  // The level of a line from board time `at` on. `at` may lie a little before the present or
  // ahead of it (the bits of a character that has just started); see trace/time_order.h.
  using Level = std::function<void(Time at, bool high)>;
  using Text = std::function<void(std::string_view text)>;
  using Frames = std::function<void(Time at, const std::vector<std::uint8_t>& frame)>;

  explicit TraceWires(Board& board) : board_(board) {}
  virtual ~TraceWires() = default;
  TraceWires(const TraceWires&) = delete;
  TraceWires& operator=(const TraceWires&) = delete;

  // A line of pins.vcd at `place` among the lines, with its level now.
  virtual Level line(int place, std::string name, bool level) = 0;
  // A text file of the trace directory at `place` among the files, starting with `start`.
  virtual Text text(int place, std::string file, std::string start) = 0;
  // A packet capture at `place` among the files, of Ethernet frames or of records of another
  // link type (pcap's numbering; each record's bytes as that type has them).
  static constexpr std::uint32_t kLinkEthernet = 1;
  virtual Frames frames(int place, std::string file, std::uint32_t link_type = kLinkEthernet) = 0;
  // Run when the trace finishes, before its files close: write out what the part still holds.
  virtual void on_finish(std::function<void()> fn) = 0;
  // Run when the recorder goes away: unhook what the part hooked.
  virtual void on_detach(std::function<void()> fn) = 0;

  // A board pin by its use: the line "<use>_<pin>" ("led_a0_pa0"), at the level the GPIO model
  // shows, following its changes.
  void pin(int place, const std::string& use, dev::PinId pin);

  Board& board() { return board_; }

 private:
  Board& board_;
};

}  // namespace sim
