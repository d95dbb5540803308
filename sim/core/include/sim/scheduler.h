// Board threads and their scheduling under the kernel stand-in: priority-preemptive (larger
// number = more urgent, as the CMSIS priorities), time slicing at each kernel tick among ready
// threads of equal priority, busy waits that keep the CPU.
//
// Exactly one board thread runs at a time, on a host stack of its own. A thread gives the CPU
// back to the CPU's loop at every platform call that may let another thread or an interrupt in;
// the loop then picks the thread that holds the CPU next (step()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/events.h"
#include "sim/interrupts.h"
#include "sim/ready_queues.h"
#include "sim/time.h"

namespace sim {

class Fiber;

enum class ThreadState { Ready, Blocked, Dead };

// A board thread. The kernel stand-in keeps its own bookkeeping in `kernel_data`.
struct Thread {
  std::string name;
  int priority = 0;
  ThreadState state = ThreadState::Ready;
  Time busy_remaining = 0;     // CPU time still to burn in a busy wait
  Time busy_until = 0;         // board time a polling loop waits for (see Scheduler::spend_until)
  bool spinning = false;       // in a pure polling loop: burns CPU until something changes
  std::uint64_t spin_epoch = 0;
  bool started = false;        // eligible to run (the kernel has started, or the reset thread)
  void* kernel_data = nullptr;
  std::unique_ptr<Fiber> fiber;
  std::function<void()> entry;
  std::uint64_t id = 0;
};

class Scheduler {
 public:
  // `loop` is the host context of the CPU's loop, where a thread that gives the CPU back goes.
  // A thread's wait ends early for an event that falls due or a line that pends meanwhile.
  Scheduler(EventQueue& events, const InterruptController& interrupts, Fiber& loop);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  Thread* create_thread(std::string name, int priority, std::function<void()> entry);
  void start_thread(Thread* t);  // make it eligible (the kernel starts)
  // The thread whose code is executing on the host, if any.
  Thread* current() const { return current_; }
  const std::vector<std::unique_ptr<Thread>>& threads() const { return threads_; }

  // ---- called from the running thread's code (or from host code, where they only keep time) ----

  // Burn CPU time: the thread keeps the CPU; interrupts and higher priorities still come in.
  void spend(Time dt) {
    if (current_ == nullptr || (!interrupts_.any_pending() && events_.next_time() > events_.now() + dt)) {
      // Host code outside the board (a device event, a test driving a model), or nothing can
      // happen meanwhile: no need to leave the thread. Real-time pacing happens at the loop's
      // steps; a cost that nothing interrupts needs no step.
      events_.pass(dt);
      return;
    }
    current_->busy_remaining += dt;
    back_to_loop();
  }
  // Poll until board time reaches `deadline`: unlike spend(), time taken meanwhile by
  // interrupts or by more urgent threads counts, so the thread resumes at the deadline or, if
  // preempted across it, right after.
  void spend_until(Time deadline) {
    if (deadline <= events_.now()) return;
    if (current_ == nullptr || (!interrupts_.any_pending() && events_.next_time() > deadline)) {
      events_.pass_to(deadline);  // nothing can happen meanwhile
      return;
    }
    current_->busy_until = deadline;
    back_to_loop();
  }
  // The thread is in a polling loop that can only end when something else runs (an interrupt
  // handler or another thread): keep it busy without running it on the host.
  void spin();
  // Block the running thread until wake(). There must be one.
  void block();
  void wake(Thread* t);
  // Let the loop run now if a thread more urgent than the caller is ready or an interrupt may run
  // (kernel calls end with this).
  void reschedule();
  // Give the CPU to the next ready thread of the same priority.
  void yield();
  [[noreturn]] void exit_thread();
  // End another thread for good, whatever it was doing.
  void kill(Thread* t);
  // Rotate the thread that holds the CPU behind its equals (kernel tick, time slicing).
  void tick_time_slice();
  void set_priority(Thread* t, int priority);
  // While locked, no other thread takes the CPU from the one that holds it (interrupts still run).
  void set_locked(bool locked) { locked_ = locked; }
  bool locked() const { return locked_; }
  // Bumps whenever code other than a spinning thread may have run: a spin ends when it moves.
  std::uint64_t epoch() const { return epoch_; }
  void touch() { ++epoch_; }
  std::uint64_t switches() const { return switches_; }

  // ---- for the CPU's loop ----

  // From the running thread's code back to the loop; returns when the loop runs it again.
  void back_to_loop();
  // One step of the threads, taken when no event is due and no interrupt may run: the thread that
  // should hold the CPU burns its busy time up to `next` at most, or runs until it gives the CPU
  // back. With no thread ready, board time moves on to `next`.
  void step(Time next);

 private:
  Thread* pick() { return ready_.front(); }
  void make_ready(Thread* t);
  void remove_ready(Thread* t) { ready_.remove(t, t->priority); }
  bool more_urgent_ready(const Thread* than) const {
    return than == nullptr ? ready_.any() : ready_.any_above(than->priority);
  }
  void switch_to(Thread* t);

  EventQueue& events_;
  const InterruptController& interrupts_;
  Fiber& loop_;
  std::vector<std::unique_ptr<Thread>> threads_;
  ReadyQueues<Thread> ready_;
  Thread* current_ = nullptr;  // thread whose code is executing on the host, if any
  Thread* running_ = nullptr;  // thread that holds the CPU (for time slicing)
  bool locked_ = false;
  std::uint64_t epoch_ = 0;
  std::uint64_t switches_ = 0;
  std::uint64_t next_thread_id_ = 1;
};

}  // namespace sim
