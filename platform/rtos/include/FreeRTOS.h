/* The kernel's native types and settings as the board program and its libraries use them. */
#ifndef FREERTOS_H_
#define FREERTOS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t TickType_t;
typedef long BaseType_t;
typedef unsigned long UBaseType_t;
typedef uint32_t StackType_t;

#define pdFALSE ((BaseType_t)0)
#define pdTRUE ((BaseType_t)1)
#define pdPASS (pdTRUE)
#define pdFAIL (pdFALSE)
#define portMAX_DELAY ((TickType_t)0xffffffffUL)
#define configTICK_RATE_HZ ((TickType_t)1000)
#define configMAX_PRIORITIES 56
#define configTOTAL_HEAP_SIZE ((size_t)131072)
#define configMINIMAL_STACK_SIZE ((uint16_t)128)
#define configLIBRARY_LOWEST_INTERRUPT_PRIORITY 15
#define configLIBRARY_MAX_SYSCALL_INTERRUPT_PRIORITY 5
#define pdMS_TO_TICKS(xTimeInMs) ((TickType_t)(((TickType_t)(xTimeInMs) * (TickType_t)configTICK_RATE_HZ) / (TickType_t)1000U))
#define portTICK_PERIOD_MS ((TickType_t)1000 / configTICK_RATE_HZ)

/* A failed check stops the board: interrupts off, endless loop. */
void vAssertCalled(const char *file, int line);
#define configASSERT(x) do { if ((x) == 0) vAssertCalled(__FILE__, __LINE__); } while (0)

#ifdef __cplusplus
}
#endif

#endif /* FREERTOS_H_ */
