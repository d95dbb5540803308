// The kernel's semaphore calls as the file system's lock hooks use them, with counters, so the
// tests do not depend on the simulated kernel. Single-threaded: an acquire that would block
// times out at once.
#ifndef BT_TESTS_FATFS_FAKE_KERNEL_H_
#define BT_TESTS_FATFS_FAKE_KERNEL_H_

#include <cstdint>

namespace bt::fatfs::test {

struct FakeKernel {
  int created = 0;
  int deleted = 0;
  int acquires = 0;
  int releases = 0;
  int misuse = 0;              // release beyond the maximum, or a call on an unknown semaphore
  uint32_t lastMaxCount = 0;
  uint32_t lastInitialCount = 0;
  uint32_t lastTimeout = 0;
  bool failCreate = false;
  bool failAcquire = false;
  int live() const { return created - deleted; }
};

FakeKernel &fakeKernel();
void resetFakeKernel();
// Tokens left in a semaphore created by the fake; -1 when the id is not one of them.
int fakeSemaphoreTokens(void *id);

}  // namespace bt::fatfs::test

#endif  // BT_TESTS_FATFS_FAKE_KERNEL_H_
