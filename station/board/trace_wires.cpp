/*
 * Gives a GPIO pin a trace line that starts at the pin's present level and then follows its
 * changes, stamped with CPU time.
 */
#include "board/trace_wires.h"

#include <cctype>

#include "board/board.h"

namespace sim {

void TraceWires::pin(int place, const std::string& use, dev::PinId pin) {
  dev::Gpio& gpio = board_.devices().get<dev::Gpio>("GPIO");
  std::string name = use + "_" + dev::pin_name(pin);
  // Only the pin's part is lowered; use keeps its case.
  for (std::size_t i = use.size(); i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  Level level = line(place, std::move(name), gpio.voltage(pin) >= dev::kVdd / 2);
  gpio.watch(pin, [level, &cpu = board_.cpu()](bool high) { level(cpu.now(), high); });
}

}  // namespace sim
