/*
 * Implements four semaphore calls over a map whose key, the address of the heap object, is also
 * the handle. Each call looks its handle up there and records the outcome in the one shared
 * FakeKernel, whose fail flags make creating or acquiring fail on demand.
 */
#include "fake_kernel.h"

#include <map>
#include <memory>

#include "cmsis_os2.h"

namespace bt::fatfs::test {
namespace {

struct Semaphore {
  uint32_t max;
  uint32_t tokens;
};

std::map<void *, std::unique_ptr<Semaphore>> &semaphores() {
  static std::map<void *, std::unique_ptr<Semaphore>> all;
  return all;
}

// The id is only compared, not dereferenced, so a deleted handle gives null.
Semaphore *find(void *id) {
  auto it = semaphores().find(id);
  return it == semaphores().end() ? nullptr : it->second.get();
}

}  // namespace

FakeKernel &fakeKernel() {
  static FakeKernel k;
  return k;
}

// Leftover semaphores are freed without counting as deleted. The object is assigned in place, so
// references to it stay valid.
void resetFakeKernel() {
  semaphores().clear();
  fakeKernel() = FakeKernel{};
}

int fakeSemaphoreTokens(void *id) {
  const Semaphore *s = find(id);
  return s ? static_cast<int>(s->tokens) : -1;
}

}  // namespace bt::fatfs::test

using bt::fatfs::test::fakeKernel;
using bt::fatfs::test::Semaphore;

extern "C" {

osSemaphoreId_t osSemaphoreNew(uint32_t max_count, uint32_t initial_count, const osSemaphoreAttr_t *) {
  auto &k = fakeKernel();
  k.lastMaxCount = max_count;
  k.lastInitialCount = initial_count;
  // The arguments are recorded above even when creation is refused.
  if (k.failCreate || max_count == 0 || initial_count > max_count) return nullptr;
  auto s = std::make_unique<Semaphore>(Semaphore{max_count, initial_count});
  // Taken before the move below empties s.
  void *id = s.get();
  bt::fatfs::test::semaphores().emplace(id, std::move(s));
  ++k.created;
  return id;
}

osStatus_t osSemaphoreAcquire(osSemaphoreId_t id, uint32_t timeout) {
  auto &k = fakeKernel();
  k.lastTimeout = timeout;
  Semaphore *s = bt::fatfs::test::find(id);
  if (s == nullptr) {
    ++k.misuse;
    return osErrorParameter;
  }
  if (k.failAcquire || s->tokens == 0) return timeout == 0 ? osErrorResource : osErrorTimeout;
  --s->tokens;
  ++k.acquires;
  return osOK;
}

osStatus_t osSemaphoreRelease(osSemaphoreId_t id) {
  auto &k = fakeKernel();
  Semaphore *s = bt::fatfs::test::find(id);
  // A full semaphore keeps its count: releasing at 1 of 1 is misuse.
  if (s == nullptr || s->tokens >= s->max) {
    ++k.misuse;
    return s == nullptr ? osErrorParameter : osErrorResource;
  }
  ++s->tokens;
  ++k.releases;
  return osOK;
}

osStatus_t osSemaphoreDelete(osSemaphoreId_t id) {
  auto &k = fakeKernel();
  if (bt::fatfs::test::semaphores().erase(id) == 0) {
    ++k.misuse;
    return osErrorParameter;
  }
  ++k.deleted;
  return osOK;
}

}  // extern "C"
