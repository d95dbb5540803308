// A value change dump of one-bit signals in board time (1 ns steps), as GTKWave, PulseView and
// sigrok read it. Signals are declared with their level at time 0; changes may come in any
// order within the horizon of TimeOrder and are written in time order, a change to the level a
// signal already has is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/sink.h"
#include "formats/time_order.h"

namespace trace {

class Vcd {
 public:
  explicit Vcd(Sink& sink) : sink_(sink) {}

  // Before start(): a signal and its level at time 0; its index.
  int add(std::string name, bool initial);
  // Writes the header and the levels at time 0.
  void start();
  void change(int signal, sim::Time at, bool level, sim::Time now);
  // Writes what is still held.
  void finish();
  std::uint64_t late() const { return order_.late(); }

 private:
  struct Change {
    int signal;
    bool level;
  };
  void write(sim::Time at, const Change& c);

  Sink& sink_;
  std::vector<std::string> names_;
  std::vector<std::string> codes_;
  std::vector<bool> levels_;
  TimeOrder<Change> order_;
  sim::Time written_ = 0;
  std::string line_;
};

}  // namespace trace
