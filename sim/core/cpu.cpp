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
constexpr std::size_t kHostStackBytes = 256 * 1024;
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
      caller_fiber_(std::make_unique<Fiber>()) {}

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
  if (!l.quiet) ++epoch_;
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

// ---------------------------------------------------------------- threads

Thread* Cpu::create_thread(std::string name, int priority, std::function<void()> entry) {
  auto t = std::make_unique<Thread>();
  t->name = std::move(name);
  t->priority = priority;
  t->id = next_thread_id_++;
  t->entry = std::move(entry);
  Thread* raw = t.get();
  raw->fiber = std::make_unique<Fiber>(
      [this, raw] {
        raw->entry();
        // A thread function that returns ends its thread.
        exit_thread();
      },
      kHostStackBytes);
  threads_.push_back(std::move(t));
  return raw;
}

void Cpu::start_thread(Thread* t) {
  if (t->started || t->state == ThreadState::Dead) return;
  t->started = true;
  if (t->state == ThreadState::Ready) make_ready(t);
}

void Cpu::make_ready(Thread* t) {
  if (!t->started) return;
  if (!ready_.contains(t, t->priority)) ready_.push_back(t, t->priority);
}

void Cpu::remove_ready(Thread* t) {
  ready_.remove(t, t->priority);
}

Thread* Cpu::pick() { return ready_.front(); }

bool Cpu::more_urgent_ready(const Thread* than) const {
  return than == nullptr ? ready_.any() : ready_.any_above(than->priority);
}

void Cpu::switch_to(Thread* t) {
  const bool was_spinning = t->spinning;
  t->spinning = false;
  current_ = t;
  ++switches_;
  Fiber::jump(*sched_fiber_, *t->fiber);
  current_ = nullptr;
  // A thread that only came round its polling loop again changed nothing anyone could see.
  if (!(was_spinning && t->spinning)) ++epoch_;
}

void Cpu::back_to_scheduler() {
  Thread* self = current_;
  Fiber::jump(*self->fiber, *sched_fiber_);
}

void Cpu::spend(Time dt) {
  if (dt == 0) return;
  if (in_isr_code_) {
    // Nothing can happen meanwhile: the handler keeps running on the host.
    if (!interrupts_.any_pending() && events_.next_time() > now() + dt) {
      events_.pass(dt);
      return;
    }
    innermost().busy += dt;
    isr_wait();
    return;
  }
  if (current_ == nullptr) {
    // Host code outside the board (a device event, a test driving a model).
    events_.pass(dt);
    return;
  }
  // Real-time pacing happens at the scheduler's steps; a cost that no event interrupts needs no step.
  if (!interrupts_.any_pending() && events_.next_time() > now() + dt) {
    events_.pass(dt);  // nothing can happen meanwhile: no need to leave the thread
    return;
  }
  current_->busy_remaining += dt;
  back_to_scheduler();
}

void Cpu::spend_until(Time deadline) {
  if (deadline <= now()) return;
  if (!interrupts_.any_pending() && events_.next_time() > deadline) {
    events_.pass_to(deadline);  // nothing can happen meanwhile
    return;
  }
  if (in_isr_code_) {
    innermost().busy_until = deadline;
    isr_wait();
  } else if (current_ != nullptr) {
    current_->busy_until = deadline;
    back_to_scheduler();
  } else {
    events_.pass_to(deadline);
  }
}

void Cpu::spin() {
  if (current_ == nullptr) return;
  current_->spinning = true;
  current_->spin_epoch = epoch_;
  back_to_scheduler();
}

void Cpu::block() {
  Thread* t = current_;
  if (t == nullptr) {
    halt(HaltKind::KernelAssert, "blocking call outside a thread");
    return;
  }
  t->state = ThreadState::Blocked;
  remove_ready(t);
  back_to_scheduler();
}

void Cpu::wake(Thread* t) {
  if (t == nullptr || t->state != ThreadState::Blocked) return;
  t->state = ThreadState::Ready;
  ++epoch_;
  make_ready(t);
}


void Cpu::reschedule() {
  if (current_ == nullptr) return;
  if ((!sched_locked_ && more_urgent_ready(current_)) || interrupts_.best_pending() != kNumIrqs) back_to_scheduler();
}

void Cpu::yield() {
  Thread* t = current_;
  if (t == nullptr) return;
  ready_.rotate(t, t->priority);
  back_to_scheduler();
}

void Cpu::exit_thread() {
  Thread* t = current_;
  t->state = ThreadState::Dead;
  remove_ready(t);
  ++epoch_;
  back_to_scheduler();
  std::abort();  // a dead thread is never resumed
}

void Cpu::kill(Thread* t) {
  if (t == current_) exit_thread();
  t->state = ThreadState::Dead;
  remove_ready(t);
  ++epoch_;
}

void Cpu::tick_time_slice() {
  Thread* t = running_;
  if (t == nullptr || t->state != ThreadState::Ready) return;
  ready_.rotate(t, t->priority);
}

void Cpu::set_priority(Thread* t, int priority) {
  if (t->priority == priority) return;
  const bool queued = t->started && t->state == ThreadState::Ready;
  if (queued) remove_ready(t);
  t->priority = priority;
  if (queued) {
    // The thread that holds the CPU keeps it at its new level.
    if (t == running_) ready_.push_front(t, priority); else ready_.push_back(t, priority);
  }
}

// ---------------------------------------------------------------- halts

void Cpu::halt(HaltKind kind, std::string where) {
  if (!halt_.has_value() || halt_->kind == HaltKind::LibraryAssert) {
    halt_ = HaltInfo{kind, std::move(where), now()};
  }
  if (kind == HaltKind::LibraryAssert && current_ != nullptr) {
    // The library's endless loop: this thread burns its priority level for ever.
    for (;;) {
      current_->busy_remaining = kNever / 4;
      back_to_scheduler();
    }
  }
  if (in_isr_code_ && innermost().escape != nullptr) {
    siglongjmp(*static_cast<sigjmp_buf*>(innermost().escape), 1);
  }
  if (current_ != nullptr) {
    back_to_scheduler();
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
    Thread* t = (sched_locked_ && running_ != nullptr && running_->state == ThreadState::Ready)
                    ? running_ : pick();
    const Time next = std::min(events_.next_time(), end_);
    if (t == nullptr) {
      events_.step_to(next);
      continue;
    }
    running_ = t;
    if (t->busy_until > now()) {
      const Time target = std::min(next, t->busy_until);
      events_.step_to(target);
      continue;
    }
    const bool spin_over = t->spinning && t->spin_epoch != epoch_;
    if (t->busy_remaining > 0 || (t->spinning && !spin_over)) {
      Time target = next;
      if (!t->spinning) target = std::min(next, now() + t->busy_remaining);
      if (!t->spinning) t->busy_remaining -= target - now();
      events_.step_to(target);
      continue;
    }
    switch_to(t);
  }
}

}  // namespace sim
