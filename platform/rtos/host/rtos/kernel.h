// Host-side view of the kernel stand-in: what the simulation and the report need to see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/cpu.h"

namespace rtos {

// The kernel heap of the chip (heap_4): every stack, control block, queue and semaphore is
// charged here; creation fails when it is exhausted.
class HeapBudget {
 public:
  explicit HeapBudget(std::size_t size) : size_(size) {}
  // Returns the charged block size, or 0 when it does not fit.
  std::size_t allocate(std::size_t bytes);
  void release(std::size_t block);
  std::size_t size() const { return size_; }
  std::size_t used() const { return used_; }
  std::size_t high_water() const { return high_; }

 private:
  std::size_t size_;
  std::size_t used_ = 0;
  std::size_t high_ = 0;
};

// Sizes the chip's kernel charges for its objects (32-bit core, the C library's per-thread
// state kept in each task control block).
inline constexpr std::size_t kTcbBytes = 1160;
inline constexpr std::size_t kQueueBytes = 80;
inline constexpr std::size_t kIdleStackBytes = 128 * 4;
inline constexpr std::size_t kTimerQueueLength = 10;
inline constexpr std::size_t kTimerMessageBytes = 16;

// CPU time of kernel calls, at 400 MHz.
inline constexpr sim::Time kCallCost = 250 * sim::kNs;

struct QueuePut {
  std::string queue;
  const void* message;
  std::size_t size;
  bool dropped;
};

// One kernel per board. Created by the board before its reset runs.
class Kernel {
 public:
  explicit Kernel(sim::Cpu& cpu);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  sim::Cpu& cpu() { return cpu_; }
  HeapBudget& heap() { return heap_; }
  std::uint32_t tick_count() const { return tick_; }
  bool running() const { return started_; }
  // Every put into a message queue (dropped ones included), in order.
  void set_put_observer(std::function<void(const QueuePut&)> fn) { put_observer_ = std::move(fn); }

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend struct KernelAccess;
  sim::Cpu& cpu_;
  HeapBudget heap_{131072};
  std::uint32_t tick_ = 0;
  bool started_ = false;
  std::function<void(const QueuePut&)> put_observer_;
  Impl* impl_;
};

Kernel& kernel();
void bind_kernel(Kernel* k);

// The board's reset runs as the first thread, alone until osKernelStart, which ends it.
sim::Thread* create_reset_thread(std::function<void()> reset);

}  // namespace rtos
