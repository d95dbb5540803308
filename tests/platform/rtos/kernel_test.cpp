// The kernel stand-in on the simulated CPU: scheduling, queues, time-outs, flags, heap, halts.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "cmsis_os2.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "task.h"

using sim::kMs;
using sim::kUs;
using sim::Time;

// An interrupt handler of the board that wrongly sleeps.
extern "C" void blocking_irq_handler() { osDelay(1); }

namespace {

// Runs small thread programs on a simulated CPU and checks when things happen in simulated time.
// Each test passes boot() a set-up that creates queues and threads, then run_until() drives the
// CPU to a fixed time. The thread bodies write to locals of the test captured by reference, and
// the expectations read them once the run has stopped. The CMSIS calls carry no kernel argument,
// so the fixture binds its own CPU and kernel for the length of each test.
class KernelTest : public ::testing::Test {
 protected:
  // Declared before the kernel, which is built on it and is therefore destroyed first.
  sim::Cpu cpu;
  rtos::Kernel kernel{cpu};
  // A list, because each thread holds the address of its element: a vector would move the
  // functions when it grows.
  std::list<std::function<void()>> bodies;
  std::vector<std::string> log;

  KernelTest() {
    sim::bind_cpu(&cpu);
    rtos::bind_kernel(&kernel);
  }
  ~KernelTest() override {
    // Unbound in the reverse order, while both objects still exist.
    rtos::bind_kernel(nullptr);
    sim::bind_cpu(nullptr);
  }

  // A thread entry is a plain function with one pointer, so a capturing lambda travels as the
  // address of its std::function.
  static void trampoline(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }

  // Returns null when the kernel refuses the thread. The zeroed attributes supply no memory for
  // the stack or control block, so both come from the kernel's heap.
  osThreadId_t spawn(const char* name, osPriority_t prio, std::function<void()> body,
                     std::uint32_t stack = 512) {
    bodies.push_back(std::move(body));
    osThreadAttr_t attr{};
    attr.name = name;
    attr.priority = prio;
    attr.stack_size = stack;
    return osThreadNew(&trampoline, &bodies.back(), &attr);
  }

  // Runs `setup` as main would before the scheduler, then starts the kernel.
  void boot(std::function<void()> setup) {
    // Captures the set-up by value, since boot's parameter is gone once boot returns. What the
    // set-up itself captured by reference must live until run_until() ends.
    rtos::create_reset_thread([setup] {
      osKernelInitialize();
      setup();
      osKernelStart();
    });
  }

  void note(const std::string& what) {
    log.push_back(std::to_string(cpu.now() / kUs) + "us " + what);
  }
};

// Global because an interrupt handler takes no argument through which it could receive the queue.
osMessageQueueId_t g_irq_queue = nullptr;
void test_irq_handler() {
  std::uint8_t one = 1;
  // The time-out must be 0 here: an interrupt handler may not wait for room.
  osMessageQueuePut(g_irq_queue, &one, 0, 0);
}


// The high thread blocks on the empty queue at once, so the low one works until 3.5 ms. The high
// thread then takes 2 ms, and the remaining 6.5 ms of low work end at about 12 ms.
TEST_F(KernelTest, InterruptWakesHigherPriorityThreadWhichPreemptsABusyOne) {
  Time high_woke = 0, low_done = 0;
  boot([&] {
    g_irq_queue = osMessageQueueNew(4, 1, nullptr);
    spawn("low", osPriorityLow, [&] {
      for (int i = 0; i < 10; ++i) cpu.spend(kMs);
      low_done = cpu.now();
      // A thread parks in a long delay rather than returning; 1000 ticks reach well past the 50 ms
      // run.
      for (;;) osDelay(1000);
    });
    spawn("high", osPriorityHigh, [&] {
      std::uint8_t b = 0;
      osMessageQueueGet(g_irq_queue, &b, nullptr, osWaitForever);
      high_woke = cpu.now();
      cpu.spend(2 * kMs);  // its own work delays the low thread
      for (;;) osDelay(1000);
    });
  });
  cpu.set_vector(20, &test_irq_handler);
  cpu.nvic_set_priority(20, 5);
  cpu.nvic_enable(20);
  cpu.at(3500 * kUs, [&] { cpu.nvic_set_pending(20); });
  cpu.run_until(50 * kMs);
  EXPECT_GE(high_woke, 3500 * kUs);
  EXPECT_LT(high_woke, 3510 * kUs);
  // 10 ms of its own work plus 2 ms of the high thread's, plus a few call costs.
  EXPECT_GE(low_done, 12 * kMs);
  EXPECT_LT(low_done, 12 * kMs + 20 * kUs);
}

TEST_F(KernelTest, EqualPrioritiesShareTheCpuByTicksAndBusyWaitsStarveLowerOnes) {
  std::vector<char> who_per_ms(8, '?');
  Time lowest_first_run = 0;
  boot([&] {
    for (char name : {'A', 'B'}) {
      // The name is captured by value because the loop variable is gone when the thread runs.
      spawn(name == 'A' ? "A" : "B", osPriorityNormal, [&, name] {
        for (;;) {
          const Time t = cpu.now();
          // Each pass overwrites the slot of its millisecond, so the last one to start there wins.
          // The guard also keeps the index within 0 to 7.
          if (t < 8 * kMs) who_per_ms[t / kMs] = name;
          cpu.spend(100 * kUs);
          // Both threads go to sleep for good after 8 ms; until then the lowest thread gets no
          // time at all.
          if (t > 8 * kMs) osDelay(osWaitForever - 1);
        }
      });
    }
    spawn("lowest", osPriorityLow, [&] {
      lowest_first_run = cpu.now();
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(20 * kMs);
  EXPECT_EQ(std::string(who_per_ms.begin(), who_per_ms.end()), "ABABABAB");
  EXPECT_GE(lowest_first_run, 8 * kMs);
}

TEST_F(KernelTest, QueuesCopyByValueAndDropWhenFull) {
  struct Case {
    const char* what;
    std::function<void(osMessageQueueId_t)> run;
  };
  osStatus_t puts[3]{};
  // Starts as osOK so that the check for a failed get cannot pass unless the get ran.
  osStatus_t empty_get = osOK;
  int got[2]{};
  boot([&] {
    osMessageQueueId_t q = osMessageQueueNew(2, sizeof(int), nullptr);
    // The handle is captured by value: q is a local of the set-up, not of the test.
    spawn("t", osPriorityNormal, [&, q] {
      int v = 1;
      puts[0] = osMessageQueuePut(q, &v, 0, 0);
      v = 2;  // the queue holds a copy: changing the sender's variable changes nothing
      puts[1] = osMessageQueuePut(q, &v, 0, 0);
      v = 3;
      // Both places are taken and the time-out is 0, so the put fails at once with
      // osErrorResource, not osErrorTimeout.
      puts[2] = osMessageQueuePut(q, &v, 0, 0);
      osMessageQueueGet(q, &got[0], nullptr, 0);
      osMessageQueueGet(q, &got[1], nullptr, 0);
      int dummy = 0;
      empty_get = osMessageQueueGet(q, &dummy, nullptr, 0);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(5 * kMs);
  EXPECT_EQ(puts[0], osOK);
  EXPECT_EQ(puts[1], osOK);
  EXPECT_EQ(puts[2], osErrorResource);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  EXPECT_NE(empty_get, osOK);
}

TEST_F(KernelTest, TimeoutsCountKernelTicks) {
  struct Result {
    const char* what;
    Time at = 0;
    int status = 99;
  };
  std::vector<Result> r(4);
  boot([&] {
    spawn("t", osPriorityNormal, [&] {
      // The wait of 5 then ends on the fifth tick, at 5 ms and not at 5.3 ms.
      cpu.spend(300 * kUs);  // start in the middle of a tick
      osMessageQueueId_t q = osMessageQueueNew(1, 1, nullptr);
      std::uint8_t b;
      r[0] = {"get 5", 0, osMessageQueueGet(q, &b, nullptr, 5)};
      // Taken after the wait: inside the braces, cpu.now() would be evaluated before the get and
      // give the starting time.
      r[0].at = cpu.now();
      osDelay(3);
      r[1] = {"delay 3", cpu.now(), 0};
      TimeOut_t start;
      TickType_t left = 10;
      vTaskSetTimeOutState(&start);
      int polls = 0;
      // Each check takes the elapsed ticks off `left`: 10, then 6, then 2, and the third delay of
      // 4 exceeds what remains. Starting at 8 ms, that ends at 20 ms after three polls.
      while (xTaskCheckForTimeOut(&start, &left) == pdFALSE) {
        vTaskDelay(4);
        ++polls;
      }
      r[2] = {"check 10", cpu.now(), polls};
      osSemaphoreId_t s = osSemaphoreNew(1, 0, nullptr);
      // The semaphore starts with no token and nobody releases it, so only the time-out can end
      // this wait.
      r[3] = {"sem 2", 0, osSemaphoreAcquire(s, 2)};
      r[3].at = cpu.now();
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(100 * kMs);
  EXPECT_EQ(r[0].status, osErrorTimeout);
  EXPECT_GE(r[0].at, 5 * kMs);
  EXPECT_LT(r[0].at, 5 * kMs + 10 * kUs);
  EXPECT_GE(r[1].at, 8 * kMs);
  EXPECT_LT(r[1].at, 8 * kMs + 10 * kUs);
  EXPECT_EQ(r[2].status, 3);  // 4 + 4 ticks not yet expired, 12 is
  EXPECT_GE(r[2].at, 20 * kMs);
  EXPECT_EQ(r[3].status, osErrorTimeout);
}

// The first flag is set at 2 ms and must still be there when the waiter looks at 10 ms. The
// second, set at 2 + 5 = 7 ms, must wake a thread that waits through the FreeRTOS call instead.
TEST_F(KernelTest, AFlagSetBeforeTheWaitIsNotLostAndReachesNotifyWait) {
  osThreadId_t waiter = nullptr, notified = nullptr;
  uint32_t flags_result = 0;
  BaseType_t notify_result = pdFALSE;
  uint32_t notify_value = 0;
  Time flags_at = 0, notify_at = 0;
  boot([&] {
    waiter = spawn("waiter", osPriorityLow, [&] {
      osDelay(10);  // the flag arrives while this thread sleeps
      flags_result = osThreadFlagsWait(1, osFlagsWaitAny, osWaitForever);
      flags_at = cpu.now();
      for (;;) osDelay(1000);
    });
    notified = spawn("notified", osPriorityLow, [&] {
      // Clears nothing on entry and every bit on exit; the value handed back is the one from
      // before that clearing.
      notify_result = xTaskNotifyWait(0, 0xffffffff, &notify_value, portMAX_DELAY);
      notify_at = cpu.now();
      for (;;) osDelay(1000);
    });
    spawn("setter", osPriorityNormal, [&] {
      osDelay(2);
      osThreadFlagsSet(waiter, 1);
      osDelay(5);
      osThreadFlagsSet(notified, 1);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(30 * kMs);
  EXPECT_EQ(flags_result & 1u, 1u);
  EXPECT_GE(flags_at, 10 * kMs);
  EXPECT_LT(flags_at, 11 * kMs);
  EXPECT_EQ(notify_result, pdTRUE);
  EXPECT_EQ(notify_value, 1u);
  EXPECT_GE(notify_at, 7 * kMs);
  EXPECT_LT(notify_at, 8 * kMs);
}

TEST_F(KernelTest, HeapExhaustionMakesCreationReturnNullAndKeepsTheHighWaterMark) {
  int created = 0;
  // Not null to begin with, so only a refused creation can make the later check pass.
  osThreadId_t refused = reinterpret_cast<osThreadId_t>(1);
  osMessageQueueId_t refused_queue = reinterpret_cast<osMessageQueueId_t>(1);
  boot([&] {
    for (;;) {
      osThreadId_t t = spawn("big", osPriorityLow, [] { for (;;) osDelay(1000); }, 16384);
      if (t == nullptr) {
        refused = t;
        break;
      }
      ++created;
    }
    // Needs 64000 bytes for its messages, while seven stacks leave less than 16384.
    refused_queue = osMessageQueueNew(1000, 64, nullptr);
  });
  cpu.run_until(2 * kMs);
  EXPECT_EQ(created, 7);  // 7 x (16384 + control block) fit in 131072 bytes, 8 do not
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(refused_queue, nullptr);
  EXPECT_LE(kernel.heap().high_water(), 131072u);
  EXPECT_GT(kernel.heap().high_water(), 7u * 16384u);
}

TEST_F(KernelTest, BlockingCallFromInterruptContextHaltsTheBoard) {
  boot([&] {
    spawn("t", osPriorityLow, [] { for (;;) osDelay(1); });
  });
  cpu.set_vector(30, &blocking_irq_handler);
  cpu.nvic_set_priority(30, 5);
  cpu.nvic_enable(30);
  // The interrupt comes at 4 ms, and the halt must carry exactly that time and the handler's name.
  cpu.at(4 * kMs, [&] { cpu.nvic_set_pending(30); });
  cpu.run_until(50 * kMs);
  ASSERT_TRUE(cpu.halt_info().has_value());
  EXPECT_EQ(cpu.halt_info()->kind, sim::HaltKind::Fault);
  EXPECT_EQ(cpu.halt_info()->where, "blocking_irq_handler");
  EXPECT_EQ(cpu.halt_info()->at, 4 * kMs);
  EXPECT_LT(cpu.now(), 5 * kMs);  // nothing runs after a halt
}

TEST_F(KernelTest, PollingLoopsCostBoardTimeButNoHostSwitchPerPoll) {
  Time got_at = 0;
  osMessageQueueId_t trigger = nullptr;
  boot([&] {
    trigger = osMessageQueueNew(5, 1, nullptr);
    osMessageQueueId_t other = osMessageQueueNew(5, 1, nullptr);
    for (auto q : {trigger, other}) {
      spawn("poller", osPriorityLow, [&, q] {
        for (;;) {
          std::uint8_t b = 0;
          if (osMessageQueueGet(q, &b, nullptr, 0) == osOK && b == 1) got_at = cpu.now();
        }
      });
    }
    // One level above the pollers, so it interrupts their polling every 100 ms.
    spawn("sleeper", osPriorityLow1, [] { for (;;) osDelay(100); });
  });
  cpu.at(700 * kMs + 300 * kUs, [&] {
    std::uint8_t one = 1;
    osMessageQueuePut(trigger, &one, 0, 0);
  });
  cpu.run_until(1000 * kMs);
  EXPECT_GE(got_at, 700 * kMs + 300 * kUs);
  // If the other poller has just begun its slice, the message waits up to one tick of 1 ms.
  EXPECT_LE(got_at, 701 * kMs + 300 * kUs);  // at the latest when its slice comes round
  // Two pollers alternate every tick; a switch per poll would be hundreds of thousands.
  EXPECT_LT(cpu.switches(), 200u);
}

}  // namespace
