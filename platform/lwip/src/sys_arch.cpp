// lwIP's operating-system layer over the kernel's CMSIS-RTOS2 interface: mailboxes are
// message queues of pointers, semaphores and mutexes are the kernel's, lwIP threads are
// kernel threads, and the short critical sections lock the scheduler.
#include "lwip/opt.h"
#include "lwip/sys.h"
#include "lwip/debug.h"

#include "cmsis_os2.h"

namespace {

// Waits of the kernel take osWaitForever for "no limit"; lwIP says 0.
uint32_t kernelTimeout(u32_t timeout) { return timeout == 0 ? osWaitForever : timeout; }

// The time spent in a wait that succeeded. lwIP reserves SYS_ARCH_TIMEOUT for a time-out,
// so a successful wait never reports that value, and never more than it was allowed to wait.
u32_t elapsedSince(uint32_t start, u32_t timeout) {
  u32_t elapsed = osKernelGetTickCount() - start;
  if (timeout != 0 && elapsed > timeout) elapsed = timeout;
  if (elapsed == SYS_ARCH_TIMEOUT) elapsed = SYS_ARCH_TIMEOUT - 1;
  return elapsed;
}

// Seed and steps of the C library generator of the board's toolchain: fixed, so runs repeat.
uint64_t randState = 1;

}  // namespace

extern "C" {

uint32_t bt_lwip_rand(void) {
  randState = randState * 6364136223846793005ULL + 1;
  return static_cast<uint32_t>((randState >> 32) & 0x7FFFFFFFu);
}

void sys_init(void) {}

// The start-up code may give the stack another millisecond clock of the same tick.
__attribute__((weak)) u32_t sys_now(void) { return osKernelGetTickCount(); }

// ---- Critical sections ---------------------------------------------------------------
// Sections nest: only the outermost one locks the scheduler and its unprotect unlocks it;
// an inner one finds the lock taken and leaves it alone.
sys_prot_t sys_arch_protect(void) {
  if (osKernelGetState() == osKernelLocked) return 1;
  return osKernelLock();
}

void sys_arch_unprotect(sys_prot_t pval) {
  if (pval == 0) osKernelUnlock();
}

// ---- Semaphores ----------------------------------------------------------------------
err_t sys_sem_new(sys_sem_t *sem, u8_t count) {
  LWIP_ASSERT("sys_sem_new: sem != NULL", sem != NULL);
  if (sem == NULL) return ERR_ARG;
  // lwIP signals its semaphores once per event: one token, as the kernel's binary semaphores.
  *sem = osSemaphoreNew(1, count > 0 ? 1 : 0, NULL);
  if (*sem == NULL) return ERR_MEM;
  return ERR_OK;
}

void sys_sem_free(sys_sem_t *sem) {
  if (sem == NULL || *sem == NULL) return;
  osSemaphoreDelete(*sem);
  *sem = NULL;
}

void sys_sem_signal(sys_sem_t *sem) {
  // Signals that come before the wait leave the one token: the waiter wakes once for them.
  osSemaphoreRelease(*sem);
}

u32_t sys_arch_sem_wait(sys_sem_t *sem, u32_t timeout) {
  uint32_t start = osKernelGetTickCount();
  if (osSemaphoreAcquire(*sem, kernelTimeout(timeout)) != osOK) return SYS_ARCH_TIMEOUT;
  return elapsedSince(start, timeout);
}

int sys_sem_valid(sys_sem_t *sem) { return sem != NULL && *sem != NULL; }

void sys_sem_set_invalid(sys_sem_t *sem) {
  if (sem != NULL) *sem = NULL;
}

// ---- Mutexes (the core lock among them) ---------------------------------------------
err_t sys_mutex_new(sys_mutex_t *mutex) {
  LWIP_ASSERT("sys_mutex_new: mutex != NULL", mutex != NULL);
  if (mutex == NULL) return ERR_ARG;
  // Priority inheritance, as the kernel's mutexes have on the chip: the ping thread and the
  // link thread share the core lock with the stack's thread at different priorities.
  osMutexAttr_t attr = {};
  attr.name = "lwip";
  attr.attr_bits = osMutexPrioInherit;
  *mutex = osMutexNew(&attr);
  if (*mutex == NULL) return ERR_MEM;
  return ERR_OK;
}

void sys_mutex_free(sys_mutex_t *mutex) {
  if (mutex == NULL || *mutex == NULL) return;
  osMutexDelete(*mutex);
  *mutex = NULL;
}

void sys_mutex_lock(sys_mutex_t *mutex) {
  osStatus_t st = osMutexAcquire(*mutex, osWaitForever);
  LWIP_ASSERT("sys_mutex_lock failed", st == osOK);
  LWIP_UNUSED_ARG(st);
}

void sys_mutex_unlock(sys_mutex_t *mutex) {
  osStatus_t st = osMutexRelease(*mutex);
  LWIP_ASSERT("sys_mutex_unlock failed", st == osOK);
  LWIP_UNUSED_ARG(st);
}

int sys_mutex_valid(sys_mutex_t *mutex) { return mutex != NULL && *mutex != NULL; }

void sys_mutex_set_invalid(sys_mutex_t *mutex) {
  if (mutex != NULL) *mutex = NULL;
}

// ---- Mailboxes -----------------------------------------------------------------------
err_t sys_mbox_new(sys_mbox_t *mbox, int size) {
  LWIP_ASSERT("sys_mbox_new: mbox != NULL", mbox != NULL);
  if (mbox == NULL) return ERR_ARG;
  *mbox = NULL;
  if (size <= 0) return ERR_VAL;
  *mbox = osMessageQueueNew(static_cast<uint32_t>(size), sizeof(void *), NULL);
  if (*mbox == NULL) return ERR_MEM;
  return ERR_OK;
}

void sys_mbox_free(sys_mbox_t *mbox) {
  if (mbox == NULL || *mbox == NULL) return;
  // lwIP empties its mailboxes before freeing them; a message left here would be lost.
  LWIP_ASSERT("sys_mbox_free: mailbox not empty", osMessageQueueGetCount(*mbox) == 0);
  osMessageQueueDelete(*mbox);
  *mbox = NULL;
}

void sys_mbox_post(sys_mbox_t *mbox, void *msg) {
  osStatus_t st = osMessageQueuePut(*mbox, &msg, 0, osWaitForever);
  LWIP_ASSERT("sys_mbox_post failed", st == osOK);
  LWIP_UNUSED_ARG(st);
}

err_t sys_mbox_trypost(sys_mbox_t *mbox, void *msg) {
  return osMessageQueuePut(*mbox, &msg, 0, 0) == osOK ? ERR_OK : ERR_MEM;
}

err_t sys_mbox_trypost_fromisr(sys_mbox_t *mbox, void *msg) {
  // The kernel's put with no wait is callable from an interrupt handler.
  return sys_mbox_trypost(mbox, msg);
}

u32_t sys_arch_mbox_fetch(sys_mbox_t *mbox, void **msg, u32_t timeout) {
  void *received = NULL;
  uint32_t start = osKernelGetTickCount();
  if (osMessageQueueGet(*mbox, &received, NULL, kernelTimeout(timeout)) != osOK) {
    if (msg != NULL) *msg = NULL;
    return SYS_ARCH_TIMEOUT;
  }
  if (msg != NULL) *msg = received;
  return elapsedSince(start, timeout);
}

u32_t sys_arch_mbox_tryfetch(sys_mbox_t *mbox, void **msg) {
  void *received = NULL;
  if (osMessageQueueGet(*mbox, &received, NULL, 0) != osOK) return SYS_MBOX_EMPTY;
  if (msg != NULL) *msg = received;
  return 0;
}

int sys_mbox_valid(sys_mbox_t *mbox) { return mbox != NULL && *mbox != NULL; }

void sys_mbox_set_invalid(sys_mbox_t *mbox) {
  if (mbox != NULL) *mbox = NULL;
}

// ---- Threads -------------------------------------------------------------------------
sys_thread_t sys_thread_new(const char *name, lwip_thread_fn thread, void *arg, int stacksize,
                            int prio) {
  osThreadAttr_t attr = {};
  attr.name = name;
  attr.stack_size = stacksize > 0 ? static_cast<uint32_t>(stacksize) : 0;  // bytes
  attr.priority = static_cast<osPriority_t>(prio);
  osThreadId_t id = osThreadNew(thread, arg, &attr);
  LWIP_ASSERT("sys_thread_new: thread not created", id != NULL);
  return id;
}

}  // extern "C"
