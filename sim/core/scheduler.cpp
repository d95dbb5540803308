/*
 * Runs simulated threads as fibers that pass control back and forth with one loop fiber. step
 * picks a thread and either lets board time pass or jumps into it; the thread returns through
 * back_to_loop when it spins, blocks, yields, exits or has to give way. epoch_ counts changes a
 * polling thread might notice, and a spinning thread is not resumed until that count moves.
 */
#include "sim/scheduler.h"

#include <algorithm>
#include <cstdlib>

#include "fiber.h"

namespace sim {

namespace {
constexpr std::size_t kHostStackBytes = 256 * 1024;
}  // namespace

Scheduler::Scheduler(EventQueue& events, const InterruptController& interrupts, Fiber& loop)
    : events_(events), interrupts_(interrupts), loop_(loop) {}

Scheduler::~Scheduler() = default;

Thread* Scheduler::create_thread(std::string name, int priority, std::function<void()> entry) {
  auto t = std::make_unique<Thread>();
  t->name = std::move(name);
  t->priority = priority;
  t->id = next_thread_id_++;
  t->entry = std::move(entry);
  // The fiber keeps this raw pointer, which stays good while threads_ grows because the Thread
  // itself sits on the heap.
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

void Scheduler::start_thread(Thread* t) {
  if (t->started || t->state == ThreadState::Dead) return;
  t->started = true;
  if (t->state == ThreadState::Ready) make_ready(t);
}

void Scheduler::make_ready(Thread* t) {
  if (!t->started) return;
  if (!ready_.contains(t, t->priority)) ready_.push_back(t, t->priority);
}

void Scheduler::switch_to(Thread* t) {
  // With epoch_ at 5, a first spin saves 5 and the return raises it to 6, so the thread polls once
  // more; that round saves 6, leaves the count at 6, and the thread then waits. Counting repeat
  // rounds too would let a poller wake itself for ever.
  const bool was_spinning = t->spinning;
  t->spinning = false;
  current_ = t;
  ++switches_;
  Fiber::jump(loop_, *t->fiber);
  current_ = nullptr;
  // A thread that only came round its polling loop again changed nothing anyone could see.
  if (!(was_spinning && t->spinning)) ++epoch_;
}

void Scheduler::back_to_loop() {
  Thread* self = current_;
  Fiber::jump(*self->fiber, loop_);
}

void Scheduler::spin() {
  if (current_ == nullptr) return;
  current_->spinning = true;
  current_->spin_epoch = epoch_;
  back_to_loop();
}

void Scheduler::block() {
  Thread* t = current_;
  t->state = ThreadState::Blocked;
  remove_ready(t);
  back_to_loop();
}

void Scheduler::wake(Thread* t) {
  if (t == nullptr || t->state != ThreadState::Blocked) return;
  t->state = ThreadState::Ready;
  ++epoch_;
  make_ready(t);
}

void Scheduler::reschedule() {
  if (current_ == nullptr) return;
  // The lock holds off other threads but not interrupts. The caller stays Ready, so it can be
  // picked again.
  if ((!locked_ && more_urgent_ready(current_)) || interrupts_.best_pending() != kNumIrqs) back_to_loop();
}

void Scheduler::yield() {
  Thread* t = current_;
  if (t == nullptr) return;
  ready_.rotate(t, t->priority);
  back_to_loop();
}

void Scheduler::exit_thread() {
  Thread* t = current_;
  t->state = ThreadState::Dead;
  remove_ready(t);
  ++epoch_;
  back_to_loop();
  std::abort();  // a dead thread is never resumed
}

void Scheduler::kill(Thread* t) {
  if (t == current_) exit_thread();
  t->state = ThreadState::Dead;
  remove_ready(t);
  ++epoch_;
}

void Scheduler::tick_time_slice() {
  // running_ stays set while the loop runs, when current_ is null.
  Thread* t = running_;
  if (t == nullptr || t->state != ThreadState::Ready) return;
  ready_.rotate(t, t->priority);
}

void Scheduler::set_priority(Thread* t, int priority) {
  if (t->priority == priority) return;
  const bool queued = t->started && t->state == ThreadState::Ready;
  // The ready list is addressed by priority, so the thread must leave its old level before the
  // number changes.
  if (queued) remove_ready(t);
  t->priority = priority;
  if (queued) {
    // The thread that holds the CPU keeps it at its new level.
    if (t == running_) ready_.push_front(t, priority); else ready_.push_back(t, priority);
  }
}

void Scheduler::step(Time next) {
  Thread* t = (locked_ && running_ != nullptr && running_->state == ThreadState::Ready) ? running_ : pick();
  if (t == nullptr) {
    events_.step_to(next);
    return;
  }
  running_ = t;
  if (t->busy_until > events_.now()) {
    events_.step_to(std::min(next, t->busy_until));
    return;
  }
  const bool spin_over = t->spinning && t->spin_epoch != epoch_;
  if (t->busy_remaining > 0 || (t->spinning && !spin_over)) {
    Time target = next;
    if (!t->spinning) {
      target = std::min(next, events_.now() + t->busy_remaining);
      // Taken off before step_to moves the clock: at 100 with 50 left and next at 130, the target
      // is 130 and 20 remain. Unlike busy_until, this counts down only in steps that pick this
      // thread.
      t->busy_remaining -= target - events_.now();
    }
    events_.step_to(target);
    return;
  }
  switch_to(t);
}

}  // namespace sim
