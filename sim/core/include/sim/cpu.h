// The simulated CPU: one core that owns board time and the device events (EventQueue), the
// interrupt controller (InterruptController) and the board threads (Scheduler), and runs them.
// Models see only the narrow part they use: the event queue and the lines they raise. The
// platform layer reaches the CPU through sim::cpu().
//
// Rules the rest of the simulation relies on:
//  - Exactly one board thread runs at a time. Code between two platform calls takes no board time;
//    platform calls charge time with spend() and are the only points where another thread or an
//    interrupt can come in.
//  - Device events run when board time reaches them; pending interrupts run in interrupt context
//    before any thread resumes, in priority order, honouring enable bits, PRIMASK and BASEPRI.
//  - A handler runs on the loop's host stack, as a call, as on the chip. When it spends time,
//    the world goes on from inside that call: device events fall due at their own time, a line of
//    higher priority preempts it (a nested call), lines of equal or lower priority and the kernel
//    tick pend until it returns. The loop has a host stack of its own, so a run can end (and the
//    next one go on) while handlers are in the middle of such a wait.
//  - When nothing is ready, board time jumps to the next event.
#pragma once

#include <array>
#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/events.h"
#include "sim/interrupts.h"
#include "sim/scheduler.h"
#include "sim/time.h"

namespace sim {

class Fiber;

enum class HaltKind { ErrorHandler, Fault, KernelAssert, LibraryAssert };
const char* halt_kind_name(HaltKind k);

struct HaltInfo {
  HaltKind kind;
  std::string where;
  Time at;
};

class Cpu {
 public:
  using EventFn = EventQueue::EventFn;
  using IrqHandler = InterruptController::Handler;

  Cpu();
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Board time and the device events: what models schedule on.
  EventQueue& events() { return events_; }
  Time now() const { return events_.now(); }

  // ---- device side ----
  std::uint64_t at(Time t, EventFn fn) { return events_.at(t, std::move(fn)); }
  std::uint64_t after(Time dt, EventFn fn) { return events_.after(dt, std::move(fn)); }
  std::uint64_t every(Time period, EventFn fn) { return events_.every(period, std::move(fn)); }
  void cancel(std::uint64_t id) { events_.cancel(id); }

  // The interrupt controller, and the line with this number for a model to raise.
  InterruptController& interrupts() { return interrupts_; }
  IrqLine irq(int irqn) { return interrupts_.line(irqn); }
  void set_vector(int irqn, IrqHandler handler) { interrupts_.set_vector(irqn, handler); }
  IrqHandler vector(int irqn) const { return interrupts_.vector(irqn); }
  void nvic_set_priority(int irqn, std::uint32_t prio) { interrupts_.set_priority(irqn, prio); }
  std::uint32_t nvic_priority(int irqn) const { return interrupts_.priority(irqn); }
  void nvic_enable(int irqn) { interrupts_.enable(irqn); }
  void nvic_disable(int irqn) { interrupts_.disable(irqn); }
  bool nvic_enabled(int irqn) const { return interrupts_.enabled(irqn); }
  void nvic_set_pending(int irqn) { interrupts_.set_pending(irqn); }
  void nvic_clear_pending(int irqn) { interrupts_.clear_pending(irqn); }
  bool nvic_pending(int irqn) const { return interrupts_.pending(irqn); }
  void set_primask(bool masked) { interrupts_.set_primask(masked); }
  bool primask() const { return interrupts_.primask(); }
  void set_basepri(std::uint32_t level) { interrupts_.set_basepri(level); }
  std::uint32_t basepri() const { return interrupts_.basepri(); }
  // True while handler code runs (not while a device event runs between two steps of a handler).
  bool in_isr() const { return in_isr_code_; }
  // Handlers entered and not yet returned (nesting depth, suspended ones included).
  int isr_depth() const { return static_cast<int>(isr_depth_); }
  // Lines whose handlers only keep time (SysTick, the HAL time base): they do not end a spin.
  void set_quiet_irq(int irqn, bool quiet) { interrupts_.set_quiet(irqn, quiet); }

  // ---- thread side ----
  Scheduler& scheduler() { return scheduler_; }
  Thread* create_thread(std::string name, int priority, std::function<void()> entry) {
    return scheduler_.create_thread(std::move(name), priority, std::move(entry));
  }
  void start_thread(Thread* t) { scheduler_.start_thread(t); }  // make it eligible (the kernel starts)
  Thread* current() const { return scheduler_.current(); }
  const std::vector<std::unique_ptr<Thread>>& threads() const { return scheduler_.threads(); }

  // Burn CPU time in the calling context (a busy wait, or the cost of a platform call).
  // The thread keeps the CPU; interrupts and higher priorities still come in meanwhile.
  void spend(Time dt);
  // Poll until board time reaches `deadline` (a status bit that the hardware sets at a known
  // time, a tick count): unlike spend(), time taken meanwhile by interrupts or by more urgent
  // threads counts, so the caller resumes at the deadline or, if preempted across it, right after.
  void spend_until(Time deadline);
  // The calling thread is in a polling loop that can only end when something else runs (an
  // interrupt handler or another thread): keep it busy without running it on the host.
  void spin() { scheduler_.spin(); }
  // Block the calling thread until wake(). Never call from interrupt context.
  void block();
  void wake(Thread* t) { scheduler_.wake(t); }
  // Let the scheduler run now if a thread more urgent than the caller is ready or an interrupt is
  // pending (kernel calls end with this).
  void reschedule() { scheduler_.reschedule(); }
  // Give the CPU to the next ready thread of the same priority (a yield).
  void yield() { scheduler_.yield(); }
  [[noreturn]] void exit_thread() { scheduler_.exit_thread(); }
  // End another thread for good, whatever it was doing.
  void kill(Thread* t) { scheduler_.kill(t); }
  // Rotate the running thread behind its equals (kernel tick, time slicing).
  void tick_time_slice() { scheduler_.tick_time_slice(); }
  void set_priority(Thread* t, int priority) { scheduler_.set_priority(t, priority); }
  // While locked, no other thread takes the CPU from the caller (interrupts still run).
  void set_scheduler_locked(bool locked) { scheduler_.set_locked(locked); }
  bool scheduler_locked() const { return scheduler_.locked(); }
  std::uint64_t epoch() const { return scheduler_.epoch(); }
  void touch() { scheduler_.touch(); }

  // ---- halts ----
  // Stops the board. From a thread or an interrupt handler this does not return, except for a
  // library assert, after which the calling thread spins for ever at its priority.
  void halt(HaltKind kind, std::string where);
  bool halted() const { return halt_.has_value() && halt_->kind != HaltKind::LibraryAssert; }
  const std::optional<HaltInfo>& halt_info() const { return halt_; }
  // Called by the fault handler with the board's context; does not return.
  [[noreturn]] void fault_from_signal(std::string where);
  bool in_board_code() const { return current() != nullptr || in_isr(); }

  // ---- running ----
  void run_until(Time end);
  // Real-time pacing: called with the board time of the next step before it is taken.
  void set_pacer(std::function<void(Time)> pacer) { events_.set_pacer(std::move(pacer)); }
  std::uint64_t switches() const { return scheduler_.switches(); }
  std::uint64_t events_run() const { return events_.events_run(); }

 private:
  // Where a dispatch of pending lines was called from, which tells what the scheduler does after
  // it: after a device event, the events still due come next; at the top of the scheduler's loop,
  // the checks for the end of the run and for the innermost handler's busy time.
  enum class After : std::uint8_t { Event, LoopTop };
  void scheduler_main();
  void schedule();
  void run_due_events();
  void dispatch_irqs(After after);
  void run_isr(int irqn, After after);
  void isr_wait();
  [[noreturn]] void escape_handler(std::size_t level);
  void yield_to_caller();
  // A handler that had to wait returned: the scheduler goes back to the top of its loop, as it
  // does after resuming a handler, rather than on with the dispatch or events that entered it.
  bool take_restart() {
    const bool r = restart_;
    restart_ = false;
    return r;
  }

  EventQueue events_;
  InterruptController interrupts_;
  std::unique_ptr<Fiber> sched_fiber_;   // the loop, on a host stack of its own
  std::unique_ptr<Fiber> caller_fiber_;  // whoever called run_until
  Scheduler scheduler_;
  Time end_ = 0;                         // where the current run_until stops
  bool restart_ = false;

  // A handler entered and not yet returned. The innermost is the one that runs (or burns time).
  struct IsrFrame {
    int irqn;
    std::uint32_t prio;
    After after;               // where the dispatch that entered it was called from
    Time busy = 0;             // CPU time still to burn in a busy wait of the handler
    Time busy_until = 0;       // board time a polling loop of the handler waits for
    bool waited = false;       // the handler has waited at least once (see isr_wait)
    void* escape = nullptr;    // sigjmp_buf in the call that entered it, to leave a halted handler
  };
  // A handler is entered only from a more urgent level than the one running: sixteen levels
  // nest at most sixteen deep.
  std::array<IsrFrame, 16> isr_frames_;
  std::size_t isr_depth_ = 0;
  IsrFrame& innermost() { return isr_frames_[isr_depth_ - 1]; }
  bool in_isr_code_ = false;

  std::optional<HaltInfo> halt_;
};

// What a model of CPU-side work (a status register that the program polls) may do with the CPU:
// charge the calling code's busy time, no more.
class BusyWait {
 public:
  explicit BusyWait(Cpu& cpu) : cpu_(&cpu) {}
  void spend(Time dt) const { cpu_->spend(dt); }
  void spend_until(Time deadline) const { cpu_->spend_until(deadline); }

 private:
  Cpu* cpu_;
};

// The board the platform layer talks to. The board program's C interfaces carry no context, so
// the simulation binds one board at a time here (set by sim::Board for its lifetime).
Cpu& cpu();
Cpu* cpu_or_null();
void bind_cpu(Cpu* cpu);

// Name of the function that holds `address` (the board's functions are exported from the
// executable), or a hexadecimal address.
std::string function_at(const void* address);

}  // namespace sim
