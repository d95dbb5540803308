// lwIP's operating-system layer over the simulated kernel: mailboxes, semaphores, mutexes,
// threads, the clock and the critical sections, with board time measured around each wait.
#include <gtest/gtest.h>

#include <vector>

#include "board_fixture.h"
#include "lwip/sys.h"
#include "task.h"

namespace {

using lwiptest::BoardTest;
using sim::kMs;

// Adds nothing to BoardTest, so each test gets a CPU and kernel of its own and a cleared console.
class SysArch : public BoardTest {};

// The reader is the more urgent thread, so it is already waiting whenever the writer posts. It
// times out at 50 ms, receives a at 100 ms, and b and c at 120 ms.
TEST_F(SysArch, MailboxKeepsOrderAndTimesOut) {
  sys_mbox_t mbox = SYS_MBOX_NULL;
  int a = 1, b = 2, c = 3;
  std::vector<void*> got;
  std::vector<u32_t> waited;
  u32_t emptyTry = 0, timedOut = 0;
  std::uint64_t timedOutAt = 0;
  // Starts non-null, so the null found later can only have been written by the fetch that timed
  // out.
  void* nulledOnTimeout = &a;

  boot([&] {
    ASSERT_EQ(sys_mbox_new(&mbox, 2), ERR_OK);
    ASSERT_TRUE(sys_mbox_valid(&mbox));
    spawn("reader", osPriorityNormal, [&] {
      // The writer sleeps until 100 ms, so the box is certainly empty here. Only the return value
      // matters, hence no place for a message.
      emptyTry = sys_arch_mbox_tryfetch(&mbox, nullptr);
      // Nothing comes within 50 ms.
      timedOut = sys_arch_mbox_fetch(&mbox, &nulledOnTimeout, 50);
      timedOutAt = ms();
      for (int i = 0; i < 3; ++i) {
        void* m = nullptr;
        waited.push_back(sys_arch_mbox_fetch(&mbox, &m, 0));  // 0: no limit
        got.push_back(m);
      }
      // A FreeRTOS task function must not return, so the thread bodies here end in an endless
      // delay.
      for (;;) osDelay(1000);
    });
    spawn("writer", osPriorityLow, [&] {
      osDelay(100);
      sys_mbox_post(&mbox, &a);
      osDelay(20);
      // No delay separates the two tries, so c follows b within the same millisecond and the third
      // wait counts as 0. With two slots, both fit even if the reader has not run in between.
      ASSERT_EQ(sys_mbox_trypost(&mbox, &b), ERR_OK);
      ASSERT_EQ(sys_mbox_trypost(&mbox, &c), ERR_OK);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(500 * kMs);
  EXPECT_EQ(emptyTry, SYS_MBOX_EMPTY);
  EXPECT_EQ(timedOut, SYS_ARCH_TIMEOUT);
  EXPECT_EQ(nulledOnTimeout, nullptr);
  EXPECT_GE(timedOutAt, 50u);
  EXPECT_LE(timedOutAt, 51u);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], &a);
  EXPECT_EQ(got[1], &b);
  EXPECT_EQ(got[2], &c);
  // The first wait lasted from 50 ms to the post at 100 ms; the next found one waiting at
  // 120 ms after 20 ms, the last none.
  EXPECT_NEAR(waited[0], 50u, 1u);
  EXPECT_NEAR(waited[1], 20u, 1u);
  EXPECT_EQ(waited[2], 0u);
}

// With one slot, the writer's first post fills the box, the try is refused at once, and the third
// post blocks until the fetch at 40 ms frees the slot.
TEST_F(SysArch, FullMailboxRefusesTryAndHoldsABlockingPost) {
  sys_mbox_t mbox = SYS_MBOX_NULL;
  int x = 0;
  err_t tryFull = ERR_OK;
  std::uint64_t postDoneAt = 0;
  sys_mbox_t zero = SYS_MBOX_NULL;
  err_t zeroErr = ERR_OK;
  boot([&] {
    ASSERT_EQ(sys_mbox_new(&mbox, 1), ERR_OK);
    // A box without slots must be refused, and its handle must still read as invalid afterwards.
    zeroErr = sys_mbox_new(&zero, 0);
    spawn("writer", osPriorityNormal, [&] {
      sys_mbox_post(&mbox, &x);
      tryFull = sys_mbox_trypost(&mbox, &x);
      sys_mbox_post(&mbox, &x);  // waits for the reader
      postDoneAt = ms();
      for (;;) osDelay(1000);
    });
    spawn("reader", osPriorityLow, [&] {
      osDelay(40);
      void* m = nullptr;
      sys_arch_mbox_fetch(&mbox, &m, 0);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(200 * kMs);
  EXPECT_EQ(tryFull, ERR_MEM);
  EXPECT_GE(postDoneAt, 40u);
  EXPECT_LE(postDoneAt, 41u);
  EXPECT_NE(zeroErr, ERR_OK);
  EXPECT_FALSE(sys_mbox_valid(&zero));
}

TEST_F(SysArch, MailboxPostFromAnInterrupt) {
  // The interrupt handler captures nothing, so the box, the token and the result it touches are
  // static.
  static sys_mbox_t mbox = SYS_MBOX_NULL;
  static int token = 7;
  static err_t isrResult = ERR_VAL;
  void* got = nullptr;
  std::uint64_t gotAt = 0;
  boot([&] {
    ASSERT_EQ(sys_mbox_new(&mbox, 4), ERR_OK);
    spawn("reader", osPriorityNormal, [&] {
      sys_arch_mbox_fetch(&mbox, &got, 0);
      gotAt = ms();
      for (;;) osDelay(1000);
    });
  });
  cpu.set_vector(61, [] { isrResult = sys_mbox_trypost_fromisr(&mbox, &token); });
  cpu.nvic_set_priority(61, 5);
  cpu.nvic_enable(61);
  // Pending the interrupt at a fixed board time lets the test demand that the reader wakes in that
  // same millisecond, 30.
  cpu.at(30 * kMs, [&] { cpu.nvic_set_pending(61); });
  cpu.run_until(100 * kMs);
  EXPECT_EQ(isrResult, ERR_OK);
  EXPECT_EQ(got, &token);
  EXPECT_EQ(gotAt, 30u);
}

// The waiter takes the initial token of the first semaphore at 0 ms, is signalled on the second at
// 30 ms and times out at 55 ms. It then sleeps until 155 ms, past both signals at 70 ms, so the
// last wait gives up at about 165 ms.
TEST_F(SysArch, SemaphoreSignalWaitAndTimeOut) {
  sys_sem_t given = SYS_SEM_NULL, taken = SYS_SEM_NULL;
  u32_t immediate = 1, signalled = 0, timedOut = 0, secondAfterDouble = 0;
  boot([&] {
    ASSERT_EQ(sys_sem_new(&given, 1), ERR_OK);
    ASSERT_EQ(sys_sem_new(&taken, 0), ERR_OK);
    spawn("waiter", osPriorityNormal, [&] {
      immediate = sys_arch_sem_wait(&given, 10);
      signalled = sys_arch_sem_wait(&taken, 0);  // signalled at 30 ms
      timedOut = sys_arch_sem_wait(&taken, 25);
      osDelay(100);  // meanwhile two signals: one token only
      // Uses up the single token the two signals left; a counting semaphore would still hold
      // another for the next wait.
      sys_arch_sem_wait(&taken, 0);
      secondAfterDouble = sys_arch_sem_wait(&taken, 10);
      for (;;) osDelay(1000);
    });
    spawn("signaller", osPriorityLow, [&] {
      osDelay(30);
      sys_sem_signal(&taken);
      osDelay(40);
      sys_sem_signal(&taken);
      sys_sem_signal(&taken);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(400 * kMs);
  EXPECT_EQ(immediate, 0u);
  EXPECT_NEAR(signalled, 30u, 1u);
  EXPECT_EQ(timedOut, SYS_ARCH_TIMEOUT);
  EXPECT_EQ(secondAfterDouble, SYS_ARCH_TIMEOUT);
  // Invalidating a copy clears just that handle variable; the original handle must stay valid.
  sys_sem_t s = given;
  sys_sem_set_invalid(&s);
  EXPECT_FALSE(sys_sem_valid(&s));
  EXPECT_TRUE(sys_sem_valid(&given));
}

TEST_F(SysArch, MutexExcludes) {
  sys_mutex_t mutex;
  std::vector<std::string> order;
  boot([&] {
    ASSERT_EQ(sys_mutex_new(&mutex), ERR_OK);
    spawn("holder", osPriorityLow, [&] {
      sys_mutex_lock(&mutex);
      order.push_back("holder in");
      // Sleeping with the mutex held lets the contender run at 10 ms and block on it, although it
      // is the more urgent thread.
      osDelay(50);
      // Recorded before the unlock, because the unlock can switch to the contender at once and
      // reverse the two entries.
      order.push_back("holder out");
      sys_mutex_unlock(&mutex);
      for (;;) osDelay(1000);
    });
    spawn("contender", osPriorityNormal, [&] {
      osDelay(10);
      sys_mutex_lock(&mutex);
      order.push_back("contender in at " + std::to_string(ms()));
      sys_mutex_unlock(&mutex);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(200 * kMs);
  EXPECT_EQ(order, (std::vector<std::string>{"holder in", "holder out", "contender in at 50"}));
  EXPECT_TRUE(lwiptest::console().empty()) << lwiptest::console();
}

// A plain function rather than a lambda with captures, so the result vector comes through the
// argument and the time from the bound CPU.
void flagWaiter(void* arg) {
  auto* woke = static_cast<std::vector<std::uint64_t>*>(arg);
  for (;;) {
    uint32_t value = 0;
    // The ping client's wait: any notification, all bits cleared on exit.
    if (xTaskNotifyWait(0, 0xFFFFFFFF, &value, portMAX_DELAY) == pdTRUE && value != 0)
      woke->push_back(sim::cpu().now() / kMs);
  }
}

// The id from sys_thread_new must work as a CMSIS thread id, and flags set through it must arrive
// as a FreeRTOS task notification.
TEST_F(SysArch, ThreadIdReceivesThreadFlags) {
  std::vector<std::uint64_t> woke;
  sys_thread_t id = nullptr;
  boot([&] {
    // More urgent than the new thread, so the first flag is set before that thread waits.
    spawn("trigger", osPriorityHigh, [&] {
      id = sys_thread_new("ping_thread", flagWaiter, &woke, 2048, osPriorityNormal);
      osThreadFlagsSet(id, 1);  // before the thread ever waits: not lost
      // Lets the waiter consume the first flag. Without the pause both calls would set the same
      // bit before it ran, and it would wake only once.
      osDelay(30);
      osThreadFlagsSet(id, 1);
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(100 * kMs);
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(osThreadGetName(id), "ping_thread");
  EXPECT_EQ(osThreadGetPriority(id), osPriorityNormal);
  EXPECT_EQ(woke, (std::vector<std::uint64_t>{0, 30}));
}

// One kernel tick must count as one millisecond: a delay of 7 reads as 7, and a further 250 as
// exactly 250 more.
TEST_F(SysArch, ClockFollowsKernelTicks) {
  u32_t before = 0, after = 0;
  boot([&] {
    spawn("t", osPriorityNormal, [&] {
      osDelay(7);
      before = sys_now();
      osDelay(250);
      after = sys_now();
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(1000 * kMs);
  EXPECT_EQ(before, 7u);
  EXPECT_EQ(after - before, 250u);
}

// The signal readies the more urgent thread while two levels of protection are held. Releasing the
// inner level must keep it waiting; releasing the outer one must let it run before the next
// statement of the low thread.
TEST_F(SysArch, ProtectionNestsAndHoldsOffOtherThreads) {
  static sys_sem_t go = SYS_SEM_NULL;
  bool highRan = false;
  std::vector<std::string> seen;
  boot([&] {
    ASSERT_EQ(sys_sem_new(&go, 0), ERR_OK);
    spawn("high", osPriorityHigh, [&] {
      sys_arch_sem_wait(&go, 0);
      highRan = true;
      for (;;) osDelay(1000);
    });
    spawn("low", osPriorityLow, [&] {
      osDelay(5);
      // Each level keeps its saved state in a variable of its own, and the levels are released in
      // reverse order.
      SYS_ARCH_DECL_PROTECT(outer);
      SYS_ARCH_DECL_PROTECT(inner);
      SYS_ARCH_PROTECT(outer);
      SYS_ARCH_PROTECT(inner);
      sys_sem_signal(&go);  // the high thread is ready but must not run yet
      SYS_ARCH_UNPROTECT(inner);
      // Samples both effects after the inner release: whether the high thread got in, and whether
      // the kernel still reports itself locked.
      seen.push_back(std::string(highRan ? "ran" : "held") + (osKernelGetState() == osKernelLocked ? " locked" : " open"));
      SYS_ARCH_UNPROTECT(outer);
      seen.push_back(std::string(highRan ? "ran" : "held") + (osKernelGetState() == osKernelLocked ? " locked" : " open"));
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(50 * kMs);
  EXPECT_EQ(seen, (std::vector<std::string>{"held locked", "ran open"}));
}

}  // namespace
