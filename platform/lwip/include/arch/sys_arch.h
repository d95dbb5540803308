/* lwIP's operating-system types over the kernel's CMSIS-RTOS2 interface. */
#ifndef LWIP_ARCH_SYS_ARCH_H
#define LWIP_ARCH_SYS_ARCH_H

#include <stdint.h>

#include "cmsis_os2.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef osSemaphoreId_t sys_sem_t;
typedef osMutexId_t sys_mutex_t;
typedef osMessageQueueId_t sys_mbox_t; /* a queue of pointers */
/* The thread id itself, so that osThreadFlagsSet on what sys_thread_new returned reaches the
 * thread (the ping client is triggered that way). */
typedef osThreadId_t sys_thread_t;
/* The kernel lock state before sys_arch_protect, restored by sys_arch_unprotect. */
typedef int32_t sys_prot_t;

#define SYS_MBOX_NULL NULL
#define SYS_SEM_NULL NULL

#ifdef __cplusplus
}
#endif

#endif /* LWIP_ARCH_SYS_ARCH_H */
