// The simulated board: the CPU, the kernel, the device lookup the driver layer uses, the console
// and the queue record, and the parts that build every model and the world around them (see
// part.h). One board per process: the board program's own variables are the process's, as they
// are the chip's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "board/config.h"
#include "board/part.h"
#include "devices/devices.h"
#include "probe/probe.h"
#include "rtos/kernel.h"
#include "sim/bounded_log.h"
#include "sim/cpu.h"

namespace sim {

// A message put into the GUI event queue, as the probe recorded it.
using QueueRecord = probe::GuiPut;

class Board {
 public:
  // Builds every registered part, in their order.
  explicit Board(BoardConfig config);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Power on: the reset handler starts on the simulated CPU (it runs once run_until is called).
  void power_on();
  // Power on with another reset path in place of the program's main (for tests of single
  // routines of the board program on this board).
  void power_on(std::function<void()> reset);
  void run_until(Time end);

  Cpu& cpu() { return cpu_; }
  rtos::Kernel& kernel() { return kernel_; }
  // The chip's models by instance name, as the driver layer finds them.
  dev::Devices& devices() { return devices_; }
  BoardConfig& config() { return config_; }

  // A part by its type (every registered part is on every board).
  template <class P>
  P& part() {
    for (const auto& p : parts_) {
      if (auto* mine = dynamic_cast<P*>(p.get())) return *mine;
    }
    no_part(typeid(P));
  }
  template <class P>
  const P& part() const {
    return const_cast<Board*>(this)->part<P>();
  }

  // What the board sent on its console (USART1), and a sink called with every byte as it leaves.
  const std::string& console() const { return console_; }
  void on_console(std::function<void(std::uint8_t)> fn) { console_sink_ = std::move(fn); }
  // For the part that carries the console's UART.
  void console_out(std::uint8_t byte);

  // The GUI event queue's messages as the probe watches them (see probe::GuiQueue): all of them,
  // dropped ones included, within the bounds of a long run's record; every one as it is put; and
  // the first verdict of each row.
  const BoundedLog<QueueRecord>& queue_puts() const { return gui_queue_.puts(); }
  void on_gui_put(std::function<void(const QueueRecord&)> fn) { gui_queue_.on_put(std::move(fn)); }
  const std::vector<QueueRecord>& verdict_puts() const { return gui_queue_.first_verdicts(); }

 private:
  [[noreturn]] static void no_part(const std::type_info& type);

  BoardConfig config_;
  Cpu cpu_;
  rtos::Kernel kernel_{cpu_};
  probe::GuiQueue gui_queue_{kernel_};
  dev::Devices devices_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::string console_;
  std::function<void(std::uint8_t)> console_sink_;
};

}  // namespace sim
