/*
 * Declares signals, then streams their changes through the time order into the sink. Calls go add,
 * start, change and finally finish; without finish the changes still held are lost.
 */
#include "formats/vcd.h"

namespace trace {

namespace {
// Identifier codes: printable characters from '!' on, as many as needed.
std::string code_of(std::size_t i) {
  std::string c;
  do {
    // Digits in base 94, lowest first: 93 gives "~" and 94 gives "!" followed by a double quote.
    c.push_back(static_cast<char>('!' + i % 94));
    i /= 94;
  } while (i != 0);
  return c;
}
}  // namespace

int Vcd::add(std::string name, bool initial) {
  names_.push_back(std::move(name));
  codes_.push_back(code_of(codes_.size()));
  levels_.push_back(initial);
  return static_cast<int>(names_.size()) - 1;
}

void Vcd::start() {
  std::string h = "$version boardtest (simulated board) $end\n$timescale 1ns $end\n$scope module board $end\n";
  for (std::size_t i = 0; i < names_.size(); ++i) h += "$var wire 1 " + codes_[i] + " " + names_[i] + " $end\n";
  h += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (std::size_t i = 0; i < names_.size(); ++i) h += (levels_[i] ? "1" : "0") + codes_[i] + "\n";
  h += "$end\n";
  sink_.write(h);
}

void Vcd::change(int signal, sim::Time at, bool level, sim::Time now) {
  order_.add(at, {signal, level});
  order_.release(now, [this](sim::Time t, const Change& c) { write(t, c); });
}

void Vcd::finish() {
  order_.release_all([this](sim::Time t, const Change& c) { write(t, c); });
}

void Vcd::write(sim::Time at, const Change& c) {
  const auto i = static_cast<std::size_t>(c.signal);
  // Compared on the way out, in time order, because arrival order may differ from it.
  if (levels_[i] == c.level) return;
  levels_[i] = c.level;
  line_.clear();
  // Changes at the same time share one stamp. written_ starts at 0, matching the #0 that start()
  // wrote.
  if (at != written_) {
    line_ += "#" + std::to_string(at) + "\n";
    written_ = at;
  }
  line_ += (c.level ? "1" : "0") + codes_[i] + "\n";
  sink_.write(line_);
}

}  // namespace trace
