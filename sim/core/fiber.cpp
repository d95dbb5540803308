#include "fiber.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define BT_HAVE_VALGRIND 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BT_ASAN 1
#endif
#endif

#ifdef BT_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace sim {

namespace {
// The fiber a switch leaves, so the arriving side can finish AddressSanitizer's bookkeeping.
thread_local Fiber* g_leaving = nullptr;
}  // namespace

Fiber::Fiber() {
  // The host context: its registers are saved into ctx_ on the first switch away.
}

Fiber::Fiber(std::function<void()> body, std::size_t stack_bytes)
    : stack_(new char[stack_bytes]), stack_bytes_(stack_bytes), body_(std::move(body)) {
  if (getcontext(&ctx_) != 0) throw std::runtime_error("getcontext failed");
  ctx_.uc_stack.ss_sp = stack_.get();
  ctx_.uc_stack.ss_size = stack_bytes_;
  ctx_.uc_link = nullptr;
  auto self = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&ctx_, reinterpret_cast<void (*)()>(&Fiber::trampoline), 2,
              static_cast<unsigned>(self >> 32), static_cast<unsigned>(self & 0xffffffffu));
  asan_bottom_ = stack_.get();
  asan_size_ = stack_bytes_;
#ifdef BT_HAVE_VALGRIND
  valgrind_id_ = VALGRIND_STACK_REGISTER(stack_.get(), stack_.get() + stack_bytes_);
#endif
}

Fiber::~Fiber() {
#ifdef BT_HAVE_VALGRIND
  if (stack_) VALGRIND_STACK_DEREGISTER(valgrind_id_);
#endif
}

void Fiber::trampoline(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
  self->after_switch();
  self->body_();
  std::abort();  // a fiber body never returns
}

void Fiber::before_switch_to([[maybe_unused]] Fiber& to) {
  g_leaving = this;
#ifdef BT_ASAN
  __sanitizer_start_switch_fiber(&fake_stack_, to.asan_bottom_, to.asan_size_);
#endif
}

void Fiber::after_switch() {
#ifdef BT_ASAN
  const void* old_bottom = nullptr;
  std::size_t old_size = 0;
  __sanitizer_finish_switch_fiber(fake_stack_, &old_bottom, &old_size);
  if (g_leaving != nullptr && g_leaving->stack_ == nullptr) {
    // The host context learns its own stack from the first switch away from it.
    g_leaving->asan_bottom_ = old_bottom;
    g_leaving->asan_size_ = old_size;
  }
#endif
}

void Fiber::jump(Fiber& from, Fiber& to) {
  from.before_switch_to(to);
  swapcontext(&from.ctx_, &to.ctx_);
  from.after_switch();
}

void Fiber::resume_from_signal(Fiber& to) {
  setcontext(&to.ctx_);
  std::abort();
}

}  // namespace sim
