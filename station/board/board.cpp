/*
 * Assembles a board from the registered parts and runs it. The constructor only builds; power_on()
 * binds the CPU, kernel and devices, powers the parts and creates the reset thread, and
 * run_until() then advances the CPU. The destructor unbinds all three before it destroys the
 * parts.
 */
#include "board/board.h"

#include <cstdio>
#include <cstdlib>

#include "hal_startup.h"
#include "sim/memory_window.h"

namespace bt_libc {
void reset_stdout();
void reset_heap();
}  // namespace bt_libc

namespace sim {

Board::Board(BoardConfig config) : config_(std::move(config)) {
  install_fault_handler();
  // Copied before the parts are built, so a part's build already finds the failure lists in
  // devices_.
  devices_.failing_setup = config_.failing_setup;
  devices_.failing_calls = config_.failing_calls;
  for (const PartInfo& info : registered_parts()) parts_.push_back(info.build(*this));
}

Board::~Board() {
  dev::bind_devices(nullptr);
  rtos::bind_kernel(nullptr);
  bind_cpu(nullptr);
  // Later parts use the models of earlier ones: take them down in the reverse order.
  while (!parts_.empty()) parts_.pop_back();
}

void Board::no_part(const std::type_info& type) {
  std::fprintf(stderr, "boardtest: no part of type %s on this board\n", type.name());
  std::abort();
}

void Board::console_out(std::uint8_t byte) {
  console_.push_back(static_cast<char>(byte));
  if (console_sink_) console_sink_(byte);
}

void Board::power_on() { power_on([] { hal::reset_handler(); }); }

void Board::power_on(std::function<void()> reset) {
  bind_cpu(&cpu_);
  rtos::bind_kernel(&kernel_);
  dev::bind_devices(&devices_);
  bt_libc::reset_stdout();
  bt_libc::reset_heap();
  // Runs in build order, so a part is powered after the earlier ones it may use.
  for (auto& p : parts_) p->power_on();
  hal::install_vectors(cpu_);
  rtos::create_reset_thread(std::move(reset));
}

void Board::run_until(Time end) { cpu_.run_until(end); }

}  // namespace sim
