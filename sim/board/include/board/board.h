// The simulated board: the CPU, the kernel, every peripheral model and the world around them,
// assembled and bound for the board program. One board per process: the board program's own
// variables are the process's, as they are the chip's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/adc.h"
#include "devices/cache.h"
#include "devices/devices.h"
#include "devices/gpio.h"
#include "devices/qspi.h"
#include "devices/rcc.h"
#include "devices/sdram.h"
#include "devices/timebase.h"
#include "devices/uart.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "world/fixture.h"
#include "world/leds.h"

namespace sim {

struct BoardConfig {
  dev::Sdram::FaultConfig sdram;
  bool qspi_refuse = false;
  std::vector<std::uint8_t> qspi_image;
  std::set<std::string> failing_setup;
  std::vector<world::PairFault> fixture_faults;
};

// A message put into a kernel queue, as the board saw it.
struct QueueRecord {
  Time at;
  std::string queue;
  std::vector<std::uint8_t> bytes;
  bool dropped;
};

class Board {
 public:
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
  dev::Devices& devices() { return devices_; }
  dev::Gpio& gpio() { return gpio_; }
  const world::Leds& leds() const { return *leds_; }

  const std::string& console() const { return console_; }
  // Called with every console byte as it leaves the UART.
  void on_console(std::function<void(std::uint8_t)> fn) { console_sink_ = std::move(fn); }
  const std::vector<QueueRecord>& queue_puts() const { return puts_; }

 private:
  BoardConfig config_;
  Cpu cpu_;
  rtos::Kernel kernel_{cpu_};
  dev::Rcc rcc_;
  dev::Gpio gpio_{cpu_};
  dev::TimeBase tim15_;
  dev::Uart usart1_{cpu_, "USART1"};
  dev::Uart usart2_{cpu_, "USART2"};
  dev::Uart usart6_{cpu_, "USART6"};
  std::unique_ptr<dev::Sdram> sdram_;
  std::unique_ptr<dev::Qspi> qspi_;
  std::unique_ptr<dev::Adc> adc1_, adc3_;
  dev::Cache cache_;
  dev::Devices devices_;
  std::unique_ptr<world::Fixture> fixture_;
  std::unique_ptr<world::Leds> leds_;
  std::string console_;
  std::function<void(std::uint8_t)> console_sink_;
  std::vector<QueueRecord> puts_;
};

}  // namespace sim
