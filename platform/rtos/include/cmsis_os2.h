/* CMSIS-RTOS2 interface of the simulated kernel: the operations the board program and the
 * libraries running on the board call, with the standard names, types and values. */
#ifndef CMSIS_OS2_H_
#define CMSIS_OS2_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Not a tick count but a marker: remaining() hands it through unchanged and wait_on() then makes
   no entry among the timed waits, so no tick can end such a wait. */
#define osWaitForever 0xFFFFFFFFU

/* Zero, so there is no bit to test: osThreadFlagsWait falls back to "any" whenever osFlagsWaitAll
   is absent. The other two options are separate bits and may be combined. */
#define osFlagsWaitAny 0x00000000U
#define osFlagsWaitAll 0x00000001U
#define osFlagsNoClear 0x00000002U

/* The top bit marks a returned flags word as an error, which leaves bits 0 to 30 for real flags.
   osThreadFlagsSet and osThreadFlagsWait refuse a mask that has it set. */
#define osFlagsError 0x80000000U
/* Each code is the matching osStatus_t value seen as 32 unsigned bits: 0xFFFFFFFE is -2,
   osErrorTimeout, and 0xFFFFFFFA is -6, osErrorISR. */
#define osFlagsErrorUnknown 0xFFFFFFFFU
#define osFlagsErrorTimeout 0xFFFFFFFEU
#define osFlagsErrorResource 0xFFFFFFFDU
#define osFlagsErrorParameter 0xFFFFFFFCU
#define osFlagsErrorISR 0xFFFFFFFAU

/* The simulated kernel's osThreadNew does not read attr_bits, so neither of these two changes how
   a thread behaves. */
#define osThreadDetached 0x00000000U
#define osThreadJoinable 0x00000001U
#define osMutexRecursive 0x00000001U
/* Of the mutex bits osMutexNew reads only osMutexRecursive; inheritance is applied to every mutex,
   with or without this bit. */
#define osMutexPrioInherit 0x00000002U
#define osMutexRobust 0x00000008U

/* osKernelGetState reports the first four: Inactive, then Ready after osKernelInitialize, and
   Running or Locked once the kernel has started. */
typedef enum {
  osKernelInactive = 0,
  osKernelReady = 1,
  osKernelRunning = 2,
  osKernelLocked = 3,
  osKernelSuspended = 4,
  osKernelError = -1,
  osKernelReserved = 0x7FFFFFFF
} osKernelState_t;

/* Running is reported only for the calling thread; another thread that could run shows as Ready. */
typedef enum {
  osThreadInactive = 0,
  osThreadReady = 1,
  osThreadRunning = 2,
  osThreadBlocked = 3,
  osThreadTerminated = 4,
  osThreadError = -1,
  osThreadReserved = 0x7FFFFFFF
} osThreadState_t;

/* Bands of eight levels, a larger number being more urgent: Normal covers 24 to 31 and AboveNormal
   starts at 32. */
typedef enum {
  /* In an osThreadAttr_t this means "not given", and osThreadNew then uses osPriorityNormal. */
  osPriorityNone = 0,
  osPriorityIdle = 1,
  osPriorityLow = 8,
  osPriorityLow1 = 8 + 1,
  osPriorityLow2 = 8 + 2,
  osPriorityLow3 = 8 + 3,
  osPriorityLow4 = 8 + 4,
  osPriorityLow5 = 8 + 5,
  osPriorityLow6 = 8 + 6,
  osPriorityLow7 = 8 + 7,
  osPriorityBelowNormal = 16,
  osPriorityBelowNormal1 = 16 + 1,
  osPriorityBelowNormal2 = 16 + 2,
  osPriorityBelowNormal3 = 16 + 3,
  osPriorityBelowNormal4 = 16 + 4,
  osPriorityBelowNormal5 = 16 + 5,
  osPriorityBelowNormal6 = 16 + 6,
  osPriorityBelowNormal7 = 16 + 7,
  osPriorityNormal = 24,
  osPriorityNormal1 = 24 + 1,
  osPriorityNormal2 = 24 + 2,
  osPriorityNormal3 = 24 + 3,
  osPriorityNormal4 = 24 + 4,
  osPriorityNormal5 = 24 + 5,
  osPriorityNormal6 = 24 + 6,
  osPriorityNormal7 = 24 + 7,
  osPriorityAboveNormal = 32,
  osPriorityAboveNormal1 = 32 + 1,
  osPriorityAboveNormal2 = 32 + 2,
  osPriorityAboveNormal3 = 32 + 3,
  osPriorityAboveNormal4 = 32 + 4,
  osPriorityAboveNormal5 = 32 + 5,
  osPriorityAboveNormal6 = 32 + 6,
  osPriorityAboveNormal7 = 32 + 7,
  osPriorityHigh = 40,
  osPriorityHigh1 = 40 + 1,
  osPriorityHigh2 = 40 + 2,
  osPriorityHigh3 = 40 + 3,
  osPriorityHigh4 = 40 + 4,
  osPriorityHigh5 = 40 + 5,
  osPriorityHigh6 = 40 + 6,
  osPriorityHigh7 = 40 + 7,
  osPriorityRealtime = 48,
  osPriorityRealtime1 = 48 + 1,
  osPriorityRealtime2 = 48 + 2,
  osPriorityRealtime3 = 48 + 3,
  osPriorityRealtime4 = 48 + 4,
  osPriorityRealtime5 = 48 + 5,
  osPriorityRealtime6 = 48 + 6,
  osPriorityRealtime7 = 48 + 7,
  osPriorityISR = 56,
  osPriorityError = -1,
  osPriorityReserved = 0x7FFFFFFF
} osPriority_t;

/* A wait with timeout 0 that finds nothing gives osErrorResource; osErrorTimeout is kept for a
   wait whose non-zero limit ran out. */
typedef enum {
  osOK = 0,
  osError = -1,
  osErrorTimeout = -2,
  osErrorResource = -3,
  osErrorParameter = -4,
  osErrorNoMemory = -5,
  osErrorISR = -6,
  osStatusReserved = 0x7FFFFFFF
} osStatus_t;

typedef void (*osThreadFunc_t)(void *argument);

/* All handles are plain void pointers to the kernel's own records. The compiler can't tell one
   kind from another, and the kernel casts without a check, so a semaphore handle must not reach a
   mutex call. */
typedef void *osThreadId_t;
typedef void *osMessageQueueId_t;
typedef void *osSemaphoreId_t;
typedef void *osMutexId_t;

typedef uint32_t TZ_ModuleId_t;

/* Only name, stack_size (in bytes) and priority are read. Zero the whole structure first, so that
   fields left out select the defaults. */
typedef struct {
  const char *name;
  uint32_t attr_bits;
  void *cb_mem;
  uint32_t cb_size;
  void *stack_mem;
  uint32_t stack_size;
  osPriority_t priority;
  TZ_ModuleId_t tz_module;
  uint32_t reserved;
} osThreadAttr_t;

/* Only name is read; storage is charged to the kernel heap whatever mq_mem and cb_mem say. */
typedef struct {
  const char *name;
  uint32_t attr_bits;
  void *cb_mem;
  uint32_t cb_size;
  void *mq_mem;
  uint32_t mq_size;
} osMessageQueueAttr_t;

typedef struct {
  const char *name;
  uint32_t attr_bits;
  void *cb_mem;
  uint32_t cb_size;
} osSemaphoreAttr_t;

typedef struct {
  const char *name;
  uint32_t attr_bits;
  void *cb_mem;
  uint32_t cb_size;
} osMutexAttr_t;

/* Kernel */
osStatus_t osKernelInitialize(void);
/* Does not return when called from a thread: the caller's thread ends inside it. */
osStatus_t osKernelStart(void);
osKernelState_t osKernelGetState(void);
uint32_t osKernelGetTickCount(void);
uint32_t osKernelGetTickFreq(void);
/* Returns the state before the call, 1 for locked and 0 for unlocked, so that a nested user can
   tell whether the lock was already taken. */
int32_t osKernelLock(void);
int32_t osKernelUnlock(void);

/* Threads */
osThreadId_t osThreadNew(osThreadFunc_t func, void *argument, const osThreadAttr_t *attr);
osThreadId_t osThreadGetId(void);
const char *osThreadGetName(osThreadId_t thread_id);
osThreadState_t osThreadGetState(osThreadId_t thread_id);
osPriority_t osThreadGetPriority(osThreadId_t thread_id);
osStatus_t osThreadYield(void);
osStatus_t osThreadTerminate(osThreadId_t thread_id);
void osThreadExit(void) __attribute__((noreturn));

/* Thread flags */
uint32_t osThreadFlagsSet(osThreadId_t thread_id, uint32_t flags);
uint32_t osThreadFlagsClear(uint32_t flags);
uint32_t osThreadFlagsGet(void);
uint32_t osThreadFlagsWait(uint32_t flags, uint32_t options, uint32_t timeout);

/* Delays */
osStatus_t osDelay(uint32_t ticks);
/* Takes an absolute tick to wake at, not a duration as osDelay does. */
osStatus_t osDelayUntil(uint32_t ticks);

/* Message queues */
osMessageQueueId_t osMessageQueueNew(uint32_t msg_count, uint32_t msg_size, const osMessageQueueAttr_t *attr);
osStatus_t osMessageQueuePut(osMessageQueueId_t mq_id, const void *msg_ptr, uint8_t msg_prio, uint32_t timeout);
/* msg_ptr must have room for the msg_size given when the queue was created; that many bytes are
   written. */
osStatus_t osMessageQueueGet(osMessageQueueId_t mq_id, void *msg_ptr, uint8_t *msg_prio, uint32_t timeout);
uint32_t osMessageQueueGetCount(osMessageQueueId_t mq_id);
uint32_t osMessageQueueGetSpace(osMessageQueueId_t mq_id);
osStatus_t osMessageQueueDelete(osMessageQueueId_t mq_id);

/* Semaphores */
osSemaphoreId_t osSemaphoreNew(uint32_t max_count, uint32_t initial_count, const osSemaphoreAttr_t *attr);
osStatus_t osSemaphoreAcquire(osSemaphoreId_t semaphore_id, uint32_t timeout);
osStatus_t osSemaphoreRelease(osSemaphoreId_t semaphore_id);
uint32_t osSemaphoreGetCount(osSemaphoreId_t semaphore_id);
osStatus_t osSemaphoreDelete(osSemaphoreId_t semaphore_id);

/* Mutexes */
osMutexId_t osMutexNew(const osMutexAttr_t *attr);
osStatus_t osMutexAcquire(osMutexId_t mutex_id, uint32_t timeout);
osStatus_t osMutexRelease(osMutexId_t mutex_id);
osStatus_t osMutexDelete(osMutexId_t mutex_id);

#ifdef __cplusplus
}
#endif

#endif /* CMSIS_OS2_H_ */
