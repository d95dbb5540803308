// Host stacks for board threads: one fiber per thread, switched by the scheduler. Switching is
// cooperative, so board threads never run at the same time on the host.
//
// A switch saves the callee-saved registers and the floating-point control words on the leaving
// stack and loads them from the arriving one, in a few instructions: the signal mask is the same
// for every fiber, so unlike swapcontext it makes no system call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define BT_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BT_FIBER_ASAN 1
#endif
#endif

extern "C" void bt_fiber_switch(void** save_sp, void* load_sp);

namespace sim {

class Fiber {
 public:
  // The calling host context (the scheduler's).
  Fiber();
  // A new context that runs `body` on a stack of its own; `body` must never return.
  Fiber(std::function<void()> body, std::size_t stack_bytes);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Save the running context into `from` and continue `to`. Inline: a switch happens a few
  // thousand times per board second (every interrupt handler is entered and left by one).
  static void jump(Fiber& from, Fiber& to) {
    leaving_ = &from;
    arriving_ = &to;
#ifdef BT_FIBER_ASAN
    from.asan_start(to);
#endif
    bt_fiber_switch(&from.sp_, to.sp_);
#ifdef BT_FIBER_ASAN
    from.asan_finish();
#endif
  }
  // Continue `to` from a signal handler, abandoning whatever ran (used for faults). The fault
  // handler is installed with SA_NODEFER, so the mask needs no restoring on the way out.
  [[noreturn]] static void resume_from_signal(Fiber& to);

 private:
  static void trampoline();
  // AddressSanitizer's bookkeeping across a switch: the leaving side starts it, the arriving one
  // finishes it.
  void asan_start(Fiber& to);
  void asan_finish();

  // The fiber a switch leaves, so the arriving side can finish AddressSanitizer's bookkeeping,
  // and the one it enters: the trampoline's way to know which body to run.
  static inline thread_local Fiber* leaving_ = nullptr;
  static inline thread_local Fiber* arriving_ = nullptr;

  void* sp_ = nullptr;  // saved stack pointer while not running
  std::unique_ptr<char[]> stack_;
  std::size_t stack_bytes_ = 0;
  std::function<void()> body_;
  unsigned valgrind_id_ = 0;
  void* fake_stack_ = nullptr;  // AddressSanitizer's bookkeeping across switches
  const void* asan_bottom_ = nullptr;
  std::size_t asan_size_ = 0;
};

}  // namespace sim
