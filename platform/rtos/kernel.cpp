// The kernel stand-in: CMSIS-RTOS2 and the FreeRTOS calls the board uses, on the simulated CPU.
#include "rtos/kernel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "cmsis_os2.h"
#include "task.h"

namespace rtos {

namespace {
// The kernel that all the C entry points below act on, since they take no kernel argument. It must
// be bound before any of them is called.
Kernel* g_kernel = nullptr;
// Far above the thread range of 1 to 56, so it also serves as the mark by which osKernelStart
// recognises the reset thread.
constexpr int kResetPriority = 1000;  // the reset thread runs alone before the kernel starts
constexpr sim::Time kTickPeriod = sim::kMs;
}  // namespace

Kernel& kernel() { return *g_kernel; }
// Stores the pointer only; the caller keeps ownership.
void bind_kernel(Kernel* k) { g_kernel = k; }

// The result is the full charge, which is what release() expects back. 13 bytes are padded to 16
// and charged as 24; a request for 0 still costs the 8-byte header, so it can't be confused with
// the 0 of a failure.
std::size_t HeapBudget::allocate(std::size_t bytes) {
  // heap_4: 8-byte aligned blocks with an 8-byte header.
  const std::size_t block = ((bytes + 7) & ~std::size_t{7}) + 8;
  // A refused request leaves both the use and the high-water mark untouched.
  if (used_ + block > size_) return 0;
  used_ += block;
  high_ = std::max(high_, used_);
  return block;
}

// Clamped so that the unsigned count can't wrap below zero. Releasing 0 does nothing, which the
// objects rely on after setting their charge to 0.
void HeapBudget::release(std::size_t block) { used_ -= std::min(block, used_); }

// ------------------------------------------------------------------ objects

struct KThread;

// Threads waiting on one object, most urgent first, then in arrival order.
struct WaitList {
  std::deque<KThread*> waiters;
  // Uses the priority at the moment of joining.
  void add(KThread* k);
  void remove(KThread* k) { waiters.erase(std::remove(waiters.begin(), waiters.end(), k), waiters.end()); }
  KThread* first() const { return waiters.empty() ? nullptr : waiters.front(); }
};

// The kernel's record of one thread; the simulated thread points back to it through kernel_data,
// which is how self() finds it.
struct KThread {
  sim::Thread* t = nullptr;
  std::string name;
  // Heap blocks of the control block and stack together. Set to 0 once given back, so that they
  // are never returned twice; the reset thread has 0 from the start.
  std::size_t charged = 0;
  // One word used as a set of flags by the osThreadFlags calls and as a counter by xTaskNotifyGive
  // and ulTaskNotifyTake.
  std::uint32_t notify_value = 0;
  // Kept apart from the value because a notification may be pending while the value is 0.
  bool notify_pending = false;
  // True only around a wait for a notification. The senders test it, so flags set during an
  // osDelay are stored but don't cut the delay short.
  bool waiting_notify = false;
  bool woken = false;         // woken by the object it waited on (not by its timeout)
  WaitList* waiting_on = nullptr;
  // The level to return to when a mutex release ends an inherited priority.
  int base_priority = 0;
  // Polling-loop detection: the last empty poll and when it ended.
  const void* last_poll = nullptr;
  sim::Time last_poll_end = sim::kNever;
};

void WaitList::add(KThread* k) {
  // Stops at the first waiter that is strictly less urgent, so equals stay in arrival order: into
  // 40, 24, 24 a thread of 32 goes second and one of 24 goes last.
  auto it = std::find_if(waiters.begin(), waiters.end(),
                         [k](KThread* w) { return w->t->priority < k->t->priority; });
  waiters.insert(it, k);
}

// A bounded queue of fixed-size messages, with separate waiters for "not empty" and "not full".
struct KQueue {
  std::string name;
  std::uint32_t count;
  std::uint32_t size;
  // Each message is held as its own copy of `size` bytes.
  std::deque<std::vector<std::uint8_t>> items;
  WaitList getters;
  WaitList putters;
  std::size_t charged = 0;
};

// count stays between 0 and max: new and release refuse to exceed max, and acquire takes only when
// count is above 0.
struct KSemaphore {
  std::uint32_t max;
  std::uint32_t count;
  WaitList waiters;
  std::size_t charged = 0;
};

// Free when owner is null; depth counts the owner's nested acquires and matters only for a
// recursive mutex.
struct KMutex {
  KThread* owner = nullptr;
  std::uint32_t depth = 0;
  bool recursive = false;
  WaitList waiters;
  std::size_t charged = 0;
};

// Owns every object. The handles given out are raw pointers to these, and they stay valid when a
// vector grows because only the unique_ptrs move. Deleting an object returns its heap charge but
// leaves the record here until the kernel itself is destroyed.
struct Kernel::Impl {
  std::vector<std::unique_ptr<KThread>> threads;
  std::vector<std::unique_ptr<KQueue>> queues;
  std::vector<std::unique_ptr<KSemaphore>> sems;
  std::vector<std::unique_ptr<KMutex>> mutexes;
  // A multimap, since several threads may be due at the same tick. Waits without a limit have no
  // entry.
  std::multimap<std::uint32_t, KThread*> delayed;  // wake tick -> thread
  bool initialized = false;
  std::uint32_t critical_nesting = 0;
  // The mask found by the outermost vPortEnterCritical, put back by the matching last exit.
  std::uint32_t saved_basepri = 0;
  int lock_depth = 0;
  KMutex stream_lock{nullptr, 0, true, {}, 0};  // the C library's stream lock (static, not charged)
  std::uint64_t tick_event = 0;
};

// The one friend of Kernel, through which the free functions below reach its private state; all of
// it goes to the bound kernel.
struct KernelAccess {
  static Kernel::Impl& impl() { return *g_kernel->impl_; }
  static Kernel& k() { return *g_kernel; }
  static void observe(const QueuePut& p) {
    if (g_kernel->put_observer_) g_kernel->put_observer_(p);
  }
  static void set_started() { g_kernel->started_ = true; }
  static std::uint32_t& tick() { return g_kernel->tick_; }
};

Kernel::Kernel(sim::Cpu& cpu) : cpu_(cpu), impl_(new Impl) {}

Kernel::~Kernel() {
  // Unbinds only itself, so destroying an old kernel doesn't detach another that has been bound
  // since.
  if (g_kernel == this) g_kernel = nullptr;
  delete impl_;
}

}  // namespace rtos

using rtos::KernelAccess;
using rtos::KMutex;
using rtos::KQueue;
using rtos::KSemaphore;
using rtos::KThread;
using rtos::WaitList;

namespace {

sim::Cpu& cpu() { return rtos::kernel().cpu(); }
rtos::Kernel::Impl& impl() { return KernelAccess::impl(); }

KThread* self() {
  // There may be no current thread, so callers that can run in that situation must check for null.
  sim::Thread* t = cpu().current();
  return t == nullptr ? nullptr : static_cast<KThread*>(t->kernel_data);
}

std::string caller_name(const void* ret) { return sim::function_at(ret); }

// A blocking call from interrupt context, or before the kernel runs, stops the board.
bool may_block(const void* ret) {
  // Interrupt context has no thread to suspend. The caller's return address is passed in, so that
  // the halt names the code that made the kernel call and not this helper.
  if (cpu().in_isr()) {
    cpu().halt(sim::HaltKind::Fault, caller_name(ret));
    return false;
  }
  // Before the start no tick is scheduled, so a timed wait entered here would have nothing to end
  // it.
  if (!rtos::kernel().running() || self() == nullptr) {
    cpu().halt(sim::HaltKind::KernelAssert, caller_name(ret));
    return false;
  }
  return true;
}

void charge_call() { cpu().spend(rtos::kCallCost); }

// Wait on `list` (may be null: a plain delay) for at most `ticks` kernel ticks.
// Returns true when the object woke the thread, false on time-out.
bool wait_on(WaitList* list, std::uint32_t ticks) {
  KThread* k = self();
  // Cleared before blocking, so that a wake left from an earlier wait isn't taken for this one.
  k->woken = false;
  k->waiting_on = list;
  if (list != nullptr) list->add(k);
  const bool timed = ticks != osWaitForever;
  // Unsigned addition, which wraps with the tick counter.
  const std::uint32_t due = KernelAccess::tick() + ticks;
  // Both entries, here and in the object's list, are made before block(), so that whichever event
  // comes first finds the thread.
  if (timed) impl().delayed.emplace(due, k);
  cpu().block();
  if (timed) {
    // The tick may have taken the entry out already (a time-out); look it up by its key.
    auto range = impl().delayed.equal_range(due);
    for (auto it = range.first; it != range.second; ++it) {
      // Other threads may share the same wake tick, so the key alone doesn't identify the entry.
      if (it->second == k) {
        impl().delayed.erase(it);
        break;
      }
    }
  }
  // After a time-out the thread is still in the list and would otherwise take a later wake meant
  // for a real waiter. If wake_first already removed it, this finds nothing.
  if (list != nullptr) list->remove(k);
  k->waiting_on = nullptr;
  return k->woken;
}

void wake_first(WaitList& list) {
  KThread* k = list.first();
  if (k == nullptr) return;
  // Taken off at once, so that a second event before this thread runs goes to the next waiter.
  // Nothing is handed over: the woken thread checks the object again in its own loop, as another
  // thread may have been quicker.
  list.remove(k);
  k->woken = true;
  cpu().wake(k->t);
}

// Remaining ticks of a wait that started at `start` with `total` ticks.
std::uint32_t remaining(std::uint32_t start, std::uint32_t total) {
  if (total == osWaitForever) return osWaitForever;
  // Unsigned subtraction stays right across a wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32
  // ticks. A wait of 50 begun at tick 100 has 30 left at tick 120.
  const std::uint32_t spent = KernelAccess::tick() - start;
  return spent >= total ? 0 : total - spent;
}

// Advances the time first, then wakes the waits that have become due, and last lets the CPU rotate
// its time slice.
void systick_handler() {
  auto& tick = KernelAccess::tick();
  ++tick;
  auto& delayed = impl().delayed;
  // The map is ordered by wake tick, so the scan ends at the first entry still in the future. The
  // signed difference is 0 for an entry due now and negative for one already past.
  while (!delayed.empty() && static_cast<std::int32_t>(delayed.begin()->first - tick) <= 0) {
    KThread* k = delayed.begin()->second;
    delayed.erase(delayed.begin());
    // Tells wait_on() that this was a time-out; that call also takes the thread out of the
    // object's list.
    k->woken = false;
    cpu().wake(k->t);
  }
  cpu().tick_time_slice();
}

void schedule_tick() {
  // The periodic event only marks the interrupt as pending; the tick count changes in
  // systick_handler, so it depends on the interrupt being taken.
  impl().tick_event = cpu().every(rtos::kTickPeriod, [] { cpu().nvic_set_pending(sim::kSysTickIrq); });
}

KThread* new_thread(osThreadFunc_t func, void* argument, const char* name, std::uint32_t stack,
                    int priority) {
  auto& heap = rtos::kernel().heap();
  // Control block and stack are charged as two blocks, each with its own rounding and header. A
  // stack of 512 bytes costs 1168 + 520 = 1688 in all.
  const std::size_t tcb = heap.allocate(rtos::kTcbBytes);
  if (tcb == 0) return nullptr;
  const std::size_t stk = heap.allocate(stack);
  if (stk == 0) {
    // Gives back the first block, so that a failed creation leaves the heap use as it was.
    heap.release(tcb);
    return nullptr;
  }
  auto k = std::make_unique<KThread>();
  k->name = name != nullptr ? name : "";
  k->charged = tcb + stk;
  k->base_priority = priority;
  k->t = cpu().create_thread(k->name, priority, [func, argument] { func(argument); });
  // Set before the thread can start, because self() reads it in every kernel call the thread
  // makes.
  k->t->kernel_data = k.get();
  // A thread created before the kernel runs is only recorded; osKernelStart starts it later.
  if (rtos::kernel().running()) cpu().start_thread(k->t);
  KThread* raw = k.get();
  impl().threads.push_back(std::move(k));
  return raw;
}

}  // namespace

namespace rtos {
// The board's reset runs as the first thread; the kernel keeps its bookkeeping for it too.
sim::Thread* create_reset_thread(std::function<void()> reset) {
  // No heap charge is made here, and the thread is started at once, unlike those created through
  // new_thread() at this stage.
  auto k = std::make_unique<KThread>();
  k->name = "reset";
  k->base_priority = kResetPriority;
  k->t = kernel().cpu().create_thread("reset", kResetPriority, std::move(reset));
  k->t->kernel_data = k.get();
  kernel().cpu().start_thread(k->t);
  sim::Thread* t = k->t;
  KernelAccess::impl().threads.push_back(std::move(k));
  return t;
}
}  // namespace rtos

extern "C" {

// Halts the simulated board in place of the chip's endless loop. The halt is labelled with the
// function that contains the failed check; file and line are not used.
void vAssertCalled(const char* file, int line) {
  (void)file;
  (void)line;
  cpu().halt(sim::HaltKind::KernelAssert, caller_name(__builtin_return_address(0)));
}

// ------------------------------------------------------------------ kernel

osStatus_t osKernelInitialize(void) {
  if (cpu().in_isr()) return osErrorISR;
  impl().initialized = true;
  return osOK;
}

// Charges the kernel's own objects, sets up the tick, starts the threads created so far and then
// ends the calling thread.
osStatus_t osKernelStart(void) {
  if (cpu().in_isr()) return osErrorISR;
  auto& heap = rtos::kernel().heap();
  // The idle task and the timer service's command queue come from the heap as on the chip; the
  // timer task's own stack and control block are static.
  heap.allocate(rtos::kTcbBytes);
  heap.allocate(rtos::kIdleStackBytes);
  // 80 + 10 * 16 = 240 bytes, charged as 248. With 1168 and 520 for the idle task, starting the
  // kernel takes 1936 bytes of the heap.
  heap.allocate(rtos::kQueueBytes + rtos::kTimerQueueLength * rtos::kTimerMessageBytes);
  // From here on running() is true, so blocking calls are allowed and new threads start as soon as
  // they are created.
  KernelAccess::set_started();
  // The handler is installed, given its priority and enabled before the periodic event that makes
  // it pending is scheduled.
  cpu().set_vector(sim::kSysTickIrq, &systick_handler);
  // On Cortex-M a larger number is less urgent; 15 is configLIBRARY_LOWEST_INTERRUPT_PRIORITY, so
  // the tick gives way to the other levels.
  cpu().nvic_set_priority(sim::kSysTickIrq, 15);
  cpu().nvic_enable(sim::kSysTickIrq);
  cpu().set_quiet_irq(sim::kSysTickIrq, true);
  schedule_tick();
  for (auto& k : impl().threads) {
    // The reset thread is in the same list but is already running, so it must not be started
    // again.
    if (k->base_priority != rtos::kResetPriority) cpu().start_thread(k->t);
  }
  // The reset thread ends here: main is never resumed.
  cpu().exit_thread();
}

osKernelState_t osKernelGetState(void) {
  // sys_arch_protect in the lwIP port depends on Locked being reported here to recognise a nested
  // section.
  if (rtos::kernel().running()) return impl().lock_depth > 0 ? osKernelLocked : osKernelRunning;
  return impl().initialized ? osKernelReady : osKernelInactive;
}

uint32_t osKernelGetTickCount(void) { return KernelAccess::tick(); }
uint32_t osKernelGetTickFreq(void) { return configTICK_RATE_HZ; }

// Locks nest by count. The scheduler stays locked until osKernelUnlock has been called once for
// each lock.
int32_t osKernelLock(void) {
  const int32_t was = impl().lock_depth > 0 ? 1 : 0;
  ++impl().lock_depth;
  cpu().set_scheduler_locked(true);
  return was;
}

int32_t osKernelUnlock(void) {
  const int32_t was = impl().lock_depth > 0 ? 1 : 0;
  // An unlock without a lock changes nothing and returns 0. Only the last one frees the scheduler,
  // and then reschedules for threads that became ready in the meantime.
  if (impl().lock_depth > 0 && --impl().lock_depth == 0) {
    cpu().set_scheduler_locked(false);
    cpu().reschedule();
  }
  return was;
}

void vTaskSuspendAll(void) { (void)osKernelLock(); }
BaseType_t xTaskResumeAll(void) {
  (void)osKernelUnlock();
  // The result never reports that a switch took place.
  return pdFALSE;
}

void vPortEnterCritical(void) {
  // Only the outermost entry saves the mask; an inner one would save the raised value, and the
  // last exit would then leave interrupts masked.
  if (impl().critical_nesting++ == 0) {
    impl().saved_basepri = cpu().basepri();
    cpu().set_basepri(configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY);
  }
}

void vPortExitCritical(void) {
  // An exit without an entry is ignored, since the unsigned nesting count would otherwise wrap.
  if (impl().critical_nesting == 0) return;
  if (--impl().critical_nesting == 0) {
    cpu().set_basepri(impl().saved_basepri);
    // A thread made ready inside the section can take over now that the mask is back.
    cpu().reschedule();
  }
}

UBaseType_t ulPortRaiseBASEPRI(void) {
  const UBaseType_t was = cpu().basepri();
  cpu().set_basepri(configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY);
  return was;
}

void vPortSetBASEPRI(UBaseType_t value) { cpu().set_basepri(static_cast<std::uint32_t>(value)); }

// ------------------------------------------------------------------ threads

osThreadId_t osThreadNew(osThreadFunc_t func, void* argument, const osThreadAttr_t* attr) {
  // Creation fails with null here, for a priority out of range and when the heap is exhausted.
  if (cpu().in_isr() || func == nullptr) return nullptr;
  const char* name = attr != nullptr ? attr->name : nullptr;
  // A size of 0 selects the default of 512 bytes, which is configMINIMAL_STACK_SIZE (128 words of
  // 4 bytes).
  std::uint32_t stack = attr != nullptr && attr->stack_size != 0 ? attr->stack_size : 512;
  int prio = attr != nullptr && attr->priority != osPriorityNone ? attr->priority : osPriorityNormal;
  if (prio < osPriorityIdle || prio > osPriorityISR) return nullptr;
  KThread* k = new_thread(func, argument, name, stack, prio);
  charge_call();
  // Lets a more urgent new thread run, possibly before its creator has received the handle.
  cpu().reschedule();
  return k;
}

osThreadId_t osThreadGetId(void) { return self(); }

const char* osThreadGetName(osThreadId_t id) {
  return id == nullptr ? nullptr : static_cast<KThread*>(id)->name.c_str();
}

osThreadState_t osThreadGetState(osThreadId_t id) {
  if (id == nullptr) return osThreadError;
  auto* k = static_cast<KThread*>(id);
  // Checked first because the simulated states seen below have no separate value for running.
  if (k == self()) return osThreadRunning;
  switch (k->t->state) {
    case sim::ThreadState::Ready: return osThreadReady;
    case sim::ThreadState::Blocked: return osThreadBlocked;
    case sim::ThreadState::Dead: return osThreadTerminated;
  }
  return osThreadError;
}

osPriority_t osThreadGetPriority(osThreadId_t id) {
  if (id == nullptr) return osPriorityError;
  // The current level, which may be an inherited one and not the one given at creation.
  return static_cast<osPriority_t>(static_cast<KThread*>(id)->t->priority);
}

osStatus_t osThreadYield(void) {
  if (cpu().in_isr()) return osErrorISR;
  cpu().yield();
  return osOK;
}

void osThreadExit(void) {
  KThread* k = self();
  // The charge is returned before leaving, as nothing after exit_thread() runs in this thread. The
  // record stays in the thread list.
  if (k != nullptr) rtos::kernel().heap().release(k->charged), k->charged = 0;
  cpu().exit_thread();
}

osStatus_t osThreadTerminate(osThreadId_t id) {
  if (cpu().in_isr()) return osErrorISR;
  if (id == nullptr) return osErrorParameter;
  auto* k = static_cast<KThread*>(id);
  // osThreadExit does not return, so what follows deals only with other threads.
  if (k == self()) osThreadExit();
  if (k->t->state == sim::ThreadState::Dead) return osErrorResource;
  // Another thread: it simply never runs again.
  if (k->waiting_on != nullptr) k->waiting_on->remove(k);
  for (auto it = impl().delayed.begin(); it != impl().delayed.end();) {
    it = it->second == k ? impl().delayed.erase(it) : std::next(it);
  }
  cpu().kill(k->t);
  rtos::kernel().heap().release(k->charged);
  k->charged = 0;
  return osOK;
}

void vTaskDelete(TaskHandle_t task) {
  if (task == nullptr || task == self()) osThreadExit();
  (void)osThreadTerminate(task);
}

TaskHandle_t xTaskGetCurrentTaskHandle(void) { return self(); }

// ------------------------------------------------------------------ time

osStatus_t osDelay(uint32_t ticks) {
  if (!may_block(__builtin_return_address(0))) return osErrorISR;
  charge_call();
  // No wait of zero ticks is entered; the thread only offers the CPU to others.
  if (ticks == 0) {
    cpu().yield();
    return osOK;
  }
  wait_on(nullptr, ticks);
  return osOK;
}

osStatus_t osDelayUntil(uint32_t ticks) {
  if (!may_block(__builtin_return_address(0))) return osErrorISR;
  // The distance to the target, right across a wrap. With the tick at 1000, target 1500 gives 500,
  // while 900 gives a value above 0x7fffffff and is refused as already past.
  const std::uint32_t delta = ticks - KernelAccess::tick();
  if (delta == 0 || delta > 0x7fffffffu) return osErrorParameter;
  wait_on(nullptr, delta);
  return osOK;
}

void vTaskDelay(const TickType_t ticks) {
  if (!may_block(__builtin_return_address(0))) return;
  charge_call();
  if (ticks == 0) {
    cpu().yield();
    return;
  }
  wait_on(nullptr, ticks);
}

TickType_t xTaskGetTickCount(void) { return KernelAccess::tick(); }
TickType_t xTaskGetTickCountFromISR(void) { return KernelAccess::tick(); }

void vTaskSetTimeOutState(TimeOut_t* const t) {
  // The overflow count isn't needed, since elapsed time is taken by unsigned subtraction.
  t->xOverflowCount = 0;
  t->xTimeOnEntering = KernelAccess::tick();
  charge_call();
}

BaseType_t xTaskCheckForTimeOut(TimeOut_t* const t, TickType_t* const ticks_to_wait) {
  charge_call();
  if (*ticks_to_wait == portMAX_DELAY) return pdFALSE;
  const TickType_t now = KernelAccess::tick();
  const TickType_t elapsed = now - t->xTimeOnEntering;
  // Charges the elapsed part and restarts the measurement, so no tick is counted twice. Entered at
  // 1000 with 100 to wait, a check at 1030 leaves 70 and moves the entry time to 1030.
  if (elapsed < *ticks_to_wait) {
    *ticks_to_wait -= elapsed;
    t->xTimeOnEntering = now;
    return pdFALSE;
  }
  *ticks_to_wait = 0;
  return pdTRUE;
}

void taskYIELD(void) { cpu().yield(); }

// ------------------------------------------------------------------ thread flags / notifications

uint32_t osThreadFlagsSet(osThreadId_t id, uint32_t flags) {
  if (id == nullptr || (flags & osFlagsError) != 0) return osFlagsErrorParameter;
  auto* k = static_cast<KThread*>(id);
  // Flags accumulate: setting one that is already set adds nothing, so repeated signals merge
  // until the thread clears them.
  k->notify_value |= flags;
  k->notify_pending = true;
  // Read before the target can run, so the result still shows flags which that thread may clear
  // straight after waking.
  const uint32_t result = k->notify_value;
  cpu().touch();
  if (k->waiting_notify) {
    // Cleared by the sender, so that a second signal before the thread runs doesn't wake it again.
    k->waiting_notify = false;
    k->woken = true;
    cpu().wake(k->t);
  }
  charge_call();
  cpu().reschedule();
  return result;
}

uint32_t osThreadFlagsClear(uint32_t flags) {
  KThread* k = self();
  if (k == nullptr) return osFlagsErrorISR;
  // Returns the flags as they were before clearing.
  const uint32_t was = k->notify_value;
  k->notify_value &= ~flags;
  return was;
}

uint32_t osThreadFlagsGet(void) {
  KThread* k = self();
  return k == nullptr ? 0 : k->notify_value;
}

uint32_t osThreadFlagsWait(uint32_t flags, uint32_t options, uint32_t timeout) {
  if (cpu().in_isr()) {
    // With timeout 0 the call merely reports the error; asking to wait in an interrupt stops the
    // board.
    if (timeout != 0) cpu().halt(sim::HaltKind::Fault, caller_name(__builtin_return_address(0)));
    return osFlagsErrorISR;
  }
  if ((flags & osFlagsError) != 0) return osFlagsErrorParameter;
  KThread* k = self();
  charge_call();
  const std::uint32_t start = KernelAccess::tick();
  for (;;) {
    // Tested before the time limit, so flags that arrive at the last moment still count. A wake
    // without all the wanted flags goes round again with the time that is left.
    const uint32_t have = k->notify_value & flags;
    const bool done = (options & osFlagsWaitAll) != 0 ? have == flags : have != 0;
    if (done) {
      // The result is the whole value before clearing, so it may hold flags that were not asked
      // for. Only the requested ones are cleared: waiting for 0x1 with 0x5 set returns 0x5 and
      // leaves 0x4.
      const uint32_t was = k->notify_value;
      if ((options & osFlagsNoClear) == 0) k->notify_value &= ~flags;
      if (k->notify_value == 0) k->notify_pending = false;
      return was;
    }
    const std::uint32_t left = remaining(start, timeout);
    if (left == 0) return timeout == 0 ? osFlagsErrorResource : osFlagsErrorTimeout;
    if (!may_block(__builtin_return_address(0))) return osFlagsErrorISR;
    k->waiting_notify = true;
    wait_on(nullptr, left);
    k->waiting_notify = false;
  }
}

BaseType_t xTaskNotifyWait(uint32_t clear_on_entry, uint32_t clear_on_exit, uint32_t* value,
                           TickType_t ticks) {
  KThread* k = self();
  if (k == nullptr || cpu().in_isr()) {
    cpu().halt(sim::HaltKind::Fault, caller_name(__builtin_return_address(0)));
    return pdFALSE;
  }
  charge_call();
  // A notification that is already pending is taken at once, and clear_on_entry is not applied, so
  // its bits are not lost.
  if (!k->notify_pending) {
    k->notify_value &= ~clear_on_entry;
    if (ticks > 0) {
      k->waiting_notify = true;
      wait_on(nullptr, ticks);
      k->waiting_notify = false;
    }
  }
  // Written on a time-out too, and before clear_on_exit, so the caller sees the bits that are
  // about to go.
  if (value != nullptr) *value = k->notify_value;
  if (!k->notify_pending) return pdFALSE;
  k->notify_value &= ~clear_on_exit;
  k->notify_pending = false;
  return pdTRUE;
}

BaseType_t xTaskNotifyGive(TaskHandle_t task) {
  auto* k = static_cast<KThread*>(task);
  if (k == nullptr) return pdFAIL;
  // Counts events where osThreadFlagsSet merges them; ulTaskNotifyTake is the matching receiver.
  ++k->notify_value;
  k->notify_pending = true;
  cpu().touch();
  if (k->waiting_notify) {
    k->waiting_notify = false;
    k->woken = true;
    cpu().wake(k->t);
  }
  cpu().reschedule();
  return pdPASS;
}

uint32_t ulTaskNotifyTake(BaseType_t clear_on_exit, TickType_t ticks) {
  KThread* k = self();
  if (!may_block(__builtin_return_address(0))) return 0;
  charge_call();
  // Waits once, with no loop: after a time-out the value is still 0 and that is what is returned.
  if (k->notify_value == 0 && ticks > 0) {
    k->waiting_notify = true;
    wait_on(nullptr, ticks);
    k->waiting_notify = false;
  }
  const uint32_t v = k->notify_value;
  // Returns the count before this change. From 3 it returns 3 and leaves 2, or leaves 0 with
  // clear_on_exit, which takes all the events in one go.
  if (v != 0) k->notify_value = clear_on_exit != pdFALSE ? 0 : v - 1;
  k->notify_pending = false;
  return v;
}

// ------------------------------------------------------------------ message queues

osMessageQueueId_t osMessageQueueNew(uint32_t count, uint32_t size, const osMessageQueueAttr_t* attr) {
  if (cpu().in_isr() || count == 0 || size == 0) return nullptr;
  // Storage for all messages is charged at creation, so a later put can't fail for lack of heap.
  // The multiplication is done in size_t.
  const std::size_t charged = rtos::kernel().heap().allocate(rtos::kQueueBytes + std::size_t{count} * size);
  charge_call();
  if (charged == 0) return nullptr;
  auto q = std::make_unique<KQueue>();
  q->name = attr != nullptr && attr->name != nullptr ? attr->name : "";
  q->count = count;
  q->size = size;
  q->charged = charged;
  KQueue* raw = q.get();
  impl().queues.push_back(std::move(q));
  return raw;
}

osStatus_t osMessageQueuePut(osMessageQueueId_t id, const void* msg, uint8_t prio, uint32_t timeout) {
  (void)prio;
  auto* q = static_cast<KQueue*>(id);
  if (q == nullptr || msg == nullptr) return osErrorParameter;
  const bool isr = cpu().in_isr();
  // Only the no-wait form may be used in an interrupt; sys_mbox_trypost_fromisr relies on it.
  if (isr && timeout != 0) {
    cpu().halt(sim::HaltKind::Fault, caller_name(__builtin_return_address(0)));
    return osErrorParameter;
  }
  charge_call();
  const std::uint32_t start = KernelAccess::tick();
  for (;;) {
    if (q->items.size() < q->count) {
      const auto* bytes = static_cast<const std::uint8_t*>(msg);
      // Copies the bytes, so the sender may reuse its buffer. When the message is itself a
      // pointer, as in lwIP's mailboxes, what it points to is not copied and must outlive the
      // queue entry.
      q->items.emplace_back(bytes, bytes + q->size);
      KernelAccess::observe({q->name, msg, q->size, false});
      cpu().touch();
      // One new message can satisfy one getter, so one is woken.
      wake_first(q->getters);
      cpu().reschedule();
      return osOK;
    }
    const std::uint32_t left = remaining(start, timeout);
    if (left == 0) {
      // A put that runs out of time is reported as dropped exactly once, whether or not it waited.
      KernelAccess::observe({q->name, msg, q->size, true});
      return timeout == 0 ? osErrorResource : osErrorTimeout;
    }
    if (!may_block(__builtin_return_address(0))) return osErrorISR;
    // A wake means that a slot was freed, not that it is reserved, so the loop checks the room
    // again.
    wait_on(&q->putters, left);
  }
}

osStatus_t osMessageQueueGet(osMessageQueueId_t id, void* msg, uint8_t* prio, uint32_t timeout) {
  auto* q = static_cast<KQueue*>(id);
  if (q == nullptr || msg == nullptr) return osErrorParameter;
  if (cpu().in_isr() && timeout != 0) {
    cpu().halt(sim::HaltKind::Fault, caller_name(__builtin_return_address(0)));
    return osErrorParameter;
  }
  const std::uint32_t start = KernelAccess::tick();
  KThread* k = self();
  for (;;) {
    if (!q->items.empty()) {
      std::memcpy(msg, q->items.front().data(), q->size);
      q->items.pop_front();
      if (prio != nullptr) *prio = 0;
      // Ends the polling record: the next empty poll counts as a first one.
      if (k != nullptr) k->last_poll = nullptr;
      charge_call();
      wake_first(q->putters);
      cpu().reschedule();
      return osOK;
    }
    if (timeout == 0) {
      // A thread that polls the same empty queue again with nothing in between is in a pure
      // polling loop: it keeps the CPU until something else runs, without a host round trip
      // per poll.
      if (k != nullptr && k->last_poll == q && k->last_poll_end == cpu().now()) {
        cpu().spin();
        // A message may have arrived during the spin; it is then taken now and not reported as an
        // empty queue.
        if (!q->items.empty()) continue;
      }
      charge_call();
      if (k != nullptr) {
        k->last_poll = q;
        // Taken after the call's cost was charged, so that an immediate repeat sees the same time.
        k->last_poll_end = cpu().now();
      }
      return osErrorResource;
    }
    const std::uint32_t left = remaining(start, timeout);
    if (left == 0) return osErrorTimeout;
    if (!may_block(__builtin_return_address(0))) return osErrorISR;
    charge_call();
    wait_on(&q->getters, left);
  }
}

uint32_t osMessageQueueGetCount(osMessageQueueId_t id) {
  auto* q = static_cast<KQueue*>(id);
  return q == nullptr ? 0 : static_cast<uint32_t>(q->items.size());
}

uint32_t osMessageQueueGetSpace(osMessageQueueId_t id) {
  auto* q = static_cast<KQueue*>(id);
  return q == nullptr ? 0 : q->count - static_cast<uint32_t>(q->items.size());
}

osStatus_t osMessageQueueDelete(osMessageQueueId_t id) {
  auto* q = static_cast<KQueue*>(id);
  if (q == nullptr) return osErrorParameter;
  if (cpu().in_isr()) return osErrorISR;
  rtos::kernel().heap().release(q->charged);
  // A second delete of the same handle then releases 0 bytes.
  q->charged = 0;
  return osOK;
}

// ------------------------------------------------------------------ semaphores

osSemaphoreId_t osSemaphoreNew(uint32_t max_count, uint32_t initial, const osSemaphoreAttr_t* attr) {
  (void)attr;
  if (cpu().in_isr() || max_count == 0 || initial > max_count) return nullptr;
  // Charged like a queue without message storage: 80 bytes, 88 with the header.
  const std::size_t charged = rtos::kernel().heap().allocate(rtos::kQueueBytes);
  charge_call();
  if (charged == 0) return nullptr;
  auto s = std::make_unique<KSemaphore>();
  s->max = max_count;
  s->count = initial;
  s->charged = charged;
  KSemaphore* raw = s.get();
  impl().sems.push_back(std::move(s));
  return raw;
}

osStatus_t osSemaphoreAcquire(osSemaphoreId_t id, uint32_t timeout) {
  auto* s = static_cast<KSemaphore*>(id);
  if (s == nullptr) return osErrorParameter;
  if (cpu().in_isr() && timeout != 0) {
    cpu().halt(sim::HaltKind::Fault, caller_name(__builtin_return_address(0)));
    return osErrorParameter;
  }
  charge_call();
  const std::uint32_t start = KernelAccess::tick();
  for (;;) {
    // Tokens are taken without regard to the waiting list, so a running thread may get one ahead
    // of a thread just woken for it; that one waits again for its remaining time.
    if (s->count > 0) {
      --s->count;
      return osOK;
    }
    const std::uint32_t left = remaining(start, timeout);
    if (left == 0) return timeout == 0 ? osErrorResource : osErrorTimeout;
    if (!may_block(__builtin_return_address(0))) return osErrorISR;
    wait_on(&s->waiters, left);
  }
}

osStatus_t osSemaphoreRelease(osSemaphoreId_t id) {
  auto* s = static_cast<KSemaphore*>(id);
  if (s == nullptr) return osErrorParameter;
  charge_call();
  // At the limit the signal is not counted. For lwIP's one-token semaphores this is how several
  // signals before a wait become one.
  if (s->count >= s->max) return osErrorResource;
  ++s->count;
  cpu().touch();
  wake_first(s->waiters);
  cpu().reschedule();
  return osOK;
}

uint32_t osSemaphoreGetCount(osSemaphoreId_t id) {
  auto* s = static_cast<KSemaphore*>(id);
  return s == nullptr ? 0 : s->count;
}

osStatus_t osSemaphoreDelete(osSemaphoreId_t id) {
  auto* s = static_cast<KSemaphore*>(id);
  if (s == nullptr) return osErrorParameter;
  rtos::kernel().heap().release(s->charged);
  s->charged = 0;
  return osOK;
}

// ------------------------------------------------------------------ mutexes

osMutexId_t osMutexNew(const osMutexAttr_t* attr) {
  if (cpu().in_isr()) return nullptr;
  const std::size_t charged = rtos::kernel().heap().allocate(rtos::kQueueBytes);
  charge_call();
  if (charged == 0) return nullptr;
  auto m = std::make_unique<KMutex>();
  m->recursive = attr != nullptr && (attr->attr_bits & osMutexRecursive) != 0;
  m->charged = charged;
  KMutex* raw = m.get();
  impl().mutexes.push_back(std::move(m));
  return raw;
}

osStatus_t osMutexAcquire(osMutexId_t id, uint32_t timeout) {
  auto* m = static_cast<KMutex*>(id);
  if (m == nullptr) return osErrorParameter;
  if (cpu().in_isr()) return osErrorISR;
  KThread* k = self();
  charge_call();
  // osMutexRelease returns early in the same way, so acquire and release pairs made before the
  // start leave no owner behind.
  if (!rtos::kernel().running()) return osOK;  // one thread only before the kernel starts
  const std::uint32_t start = KernelAccess::tick();
  for (;;) {
    if (m->owner == nullptr) {
      m->owner = k;
      m->depth = 1;
      return osOK;
    }
    if (m->owner == k) {
      // A second acquire by the owner fails at once even with osWaitForever, as the thread would
      // otherwise wait for itself.
      if (!m->recursive) return osErrorResource;
      ++m->depth;
      return osOK;
    }
    const std::uint32_t left = remaining(start, timeout);
    if (left == 0) return timeout == 0 ? osErrorResource : osErrorTimeout;
    // Priority inheritance: the owner runs at least at the waiter's level.
    if (m->owner->t->priority < k->t->priority) cpu().set_priority(m->owner->t, k->t->priority);
    wait_on(&m->waiters, left);
  }
}

osStatus_t osMutexRelease(osMutexId_t id) {
  auto* m = static_cast<KMutex*>(id);
  if (m == nullptr) return osErrorParameter;
  if (cpu().in_isr()) return osErrorISR;
  if (!rtos::kernel().running()) return osOK;
  KThread* k = self();
  // Only the owner may release; this also refuses a mutex that is free.
  if (m->owner != k) return osErrorResource;
  charge_call();
  // Inner releases of a recursive mutex only lower the depth.
  if (--m->depth > 0) return osOK;
  m->owner = nullptr;
  // Drops an inherited priority before the reschedule below, so that a more urgent waiter can take
  // over there.
  if (k->t->priority != k->base_priority) cpu().set_priority(k->t, k->base_priority);
  cpu().touch();
  wake_first(m->waiters);
  cpu().reschedule();
  return osOK;
}

// The C library's lock around the shared standard output: held for a whole printf or puts, so
// that lines of different tasks never interleave.
void bt_stream_lock(void) {
  // An interrupt can't wait for a mutex and there is no kernel to wait with before the start, so
  // output then goes unlocked. The unlock tests the same conditions to stay paired.
  if (!rtos::kernel().running() || cpu().in_isr() || self() == nullptr) return;
  (void)osMutexAcquire(&impl().stream_lock, osWaitForever);
}

void bt_stream_unlock(void) {
  if (!rtos::kernel().running() || cpu().in_isr() || self() == nullptr) return;
  (void)osMutexRelease(&impl().stream_lock);
}

osStatus_t osMutexDelete(osMutexId_t id) {
  auto* m = static_cast<KMutex*>(id);
  if (m == nullptr) return osErrorParameter;
  // Returns the heap charge without looking at owner or waiters, so the mutex should be free and
  // unused by then.
  rtos::kernel().heap().release(m->charged);
  m->charged = 0;
  return osOK;
}

}  // extern "C"
