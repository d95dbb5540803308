#include "sim/cpu.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "fiber.h"

namespace sim {

namespace {
Cpu* g_cpu = nullptr;
// The scheduler's stack holds device events and every interrupt handler (nested ones on top of
// each other); only what is used is ever touched.
constexpr std::size_t kSchedulerStackBytes = 8u << 20;
}  // namespace

Cpu& cpu() {
  if (g_cpu == nullptr) {
    std::fprintf(stderr, "boardtest: platform call with no board bound\n");
    std::abort();
  }
  return *g_cpu;
}
Cpu* cpu_or_null() { return g_cpu; }
void bind_cpu(Cpu* c) { g_cpu = c; }

const char* halt_kind_name(HaltKind k) {
  switch (k) {
    case HaltKind::ErrorHandler: return "Error_Handler";
    case HaltKind::Fault: return "fault";
    case HaltKind::KernelAssert: return "kernel assert";
    case HaltKind::LibraryAssert: return "library assert";
  }
  return "?";
}

std::string function_at(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
    std::free(demangled);
    if (auto paren = name.find('('); paren != std::string::npos) name.resize(paren);
    return name;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", address);
  return buf;
}

Cpu::Cpu()
    : sched_fiber_(std::make_unique<Fiber>([this] { scheduler_main(); }, kSchedulerStackBytes)),
      caller_fiber_(std::make_unique<Fiber>()),
      scheduler_(events_, interrupts_, *sched_fiber_) {}

Cpu::~Cpu() {
  if (g_cpu == this) g_cpu = nullptr;
}

// ---------------------------------------------------------------- events

void Cpu::run_due_events() {
  while (!halted() && events_.run_next_due()) {
    dispatch_irqs(After::Event);
    if (restart_) return;
  }
}

// ---------------------------------------------------------------- interrupts

void Cpu::dispatch_irqs(After after) {
  while (!halted() && interrupts_.any_pending()) {
    const int irqn = interrupts_.best_pending();
    if (irqn == kNumIrqs) return;
    run_isr(irqn, after);
    if (restart_) return;
  }
}

void Cpu::run_isr(int irqn, After after) {
  const InterruptController::LineState& l = interrupts_.state(irqn);
  interrupts_.clear_pending(irqn);
  if (!l.quiet) scheduler_.touch();
  if (isr_depth_ == isr_frames_.size()) [[unlikely]] throw std::logic_error("interrupt handlers nested deeper than the priority levels allow");
  const std::size_t level = isr_depth_++;
  isr_frames_[level] = IsrFrame{irqn, l.prio, after};
  interrupts_.set_active_priority(l.prio);
  interrupts_.entered(l, irqn, now());
  sigjmp_buf escape;
  if (sigsetjmp(escape, 0) == 0) {  // the fault handler leaves the mask alone
    isr_frames_[level].escape = &escape;
    in_isr_code_ = true;
    if (l.handler != nullptr) {
      l.handler();
    } else {
      // An enabled line with no handler of its own lands in the default handler, which loops.
      halt_ = HaltInfo{HaltKind::Fault, "Default_Handler", now()};
    }
  }
  // Returned, or left by a halt.
  in_isr_code_ = false;
  const bool waited = isr_frames_[level].waited;
  isr_depth_ = level;
  interrupts_.set_active_priority(level == 0 ? 256 : isr_frames_[level - 1].prio);
  interrupts_.returned(l, irqn, now());
  if (waited) restart_ = true;
}

// The innermost handler burns its busy time: the scheduler runs what falls due meanwhile, from
// inside the handler's call, until the handler may go on. The steps and their order are the
// scheduler loop's: first what the dispatch that entered the handler would still do, then the
// loop's top (due events, pending lines, the end of the run, the handler's busy time).
void Cpu::isr_wait() {
  const std::size_t level = isr_depth_ - 1;
  in_isr_code_ = false;
  bool checks_first = false;
  if (!isr_frames_[level].waited) {
    isr_frames_[level].waited = true;
    dispatch_irqs(isr_frames_[level].after);
    checks_first = !take_restart() && isr_frames_[level].after == After::LoopTop;
  }
  for (;;) {
    if (!checks_first) {
      run_due_events();
      if (take_restart()) continue;
      dispatch_irqs(After::LoopTop);
      if (take_restart()) continue;
    }
    checks_first = false;
    if (halted()) escape_handler(level);  // a halted board never resumes its handlers
    if (now() >= end_) {
      yield_to_caller();
      continue;
    }
    IsrFrame& f = isr_frames_[level];
    if (!(f.busy > 0 || f.busy_until > now())) break;
    const Time target = std::min({events_.next_time(), end_, f.busy > 0 ? now() + f.busy : f.busy_until});
    if (f.busy > 0) f.busy -= target - now();
    events_.step_to(target);
  }
  in_isr_code_ = true;
}

void Cpu::escape_handler(std::size_t level) {
  siglongjmp(*static_cast<sigjmp_buf*>(isr_frames_[level].escape), 1);
}

// ---------------------------------------------------------------- busy time and blocking

void Cpu::spend(Time dt) {
  if (dt == 0) return;
  if (!in_isr_code_) {
    scheduler_.spend(dt);
    return;
  }
  // Nothing can happen meanwhile: the handler keeps running on the host.
  if (!interrupts_.any_pending() && events_.next_time() > now() + dt) {
    events_.pass(dt);
    return;
  }
  innermost().busy += dt;
  isr_wait();
}

void Cpu::spend_until(Time deadline) {
  if (!in_isr_code_) {
    scheduler_.spend_until(deadline);
    return;
  }
  if (deadline <= now()) return;
  if (!interrupts_.any_pending() && events_.next_time() > deadline) {
    events_.pass_to(deadline);  // nothing can happen meanwhile
    return;
  }
  innermost().busy_until = deadline;
  isr_wait();
}

void Cpu::block() {
  if (current() == nullptr) {
    halt(HaltKind::KernelAssert, "blocking call outside a thread");
    return;
  }
  scheduler_.block();
}

// ---------------------------------------------------------------- halts

void Cpu::halt(HaltKind kind, std::string where) {
  if (!halt_.has_value() || halt_->kind == HaltKind::LibraryAssert) {
    halt_ = HaltInfo{kind, std::move(where), now()};
  }
  if (kind == HaltKind::LibraryAssert && current() != nullptr) {
    // The library's endless loop: this thread burns its priority level for ever.
    for (;;) {
      current()->busy_remaining = kNever / 4;
      scheduler_.back_to_loop();
    }
  }
  if (in_isr_code_ && innermost().escape != nullptr) {
    siglongjmp(*static_cast<sigjmp_buf*>(innermost().escape), 1);
  }
  if (current() != nullptr) {
    scheduler_.back_to_loop();
    std::abort();  // a halted board is never resumed
  }
}

void Cpu::fault_from_signal(std::string where) {
  if (!halt_.has_value() || halt_->kind == HaltKind::LibraryAssert) {
    halt_ = HaltInfo{HaltKind::Fault, std::move(where), now()};
  }
  if (in_isr_code_ && innermost().escape != nullptr) {
    siglongjmp(*static_cast<sigjmp_buf*>(innermost().escape), 1);
  }
  Fiber::resume_from_signal(*sched_fiber_);
}

// ---------------------------------------------------------------- the loop

void Cpu::run_until(Time end) {
  if (halted()) return;
  end_ = end;
  Fiber::jump(*caller_fiber_, *sched_fiber_);
}

void Cpu::yield_to_caller() { Fiber::jump(*sched_fiber_, *caller_fiber_); }

void Cpu::scheduler_main() {
  for (;;) {
    schedule();
    yield_to_caller();
  }
}

// Runs the board until end_ or a halt. Handlers are not on the stack here: each one returns (or
// waits, inside its own call) before the loop goes on.
void Cpu::schedule() {
  while (!halted()) {
    run_due_events();
    if (take_restart()) continue;
    dispatch_irqs(After::LoopTop);
    if (take_restart()) continue;
    if (halted() || now() >= end_) break;
    scheduler_.step(std::min(events_.next_time(), end_));
  }
}

}  // namespace sim
