/* The kernel's task calls that the board program makes directly. */
#ifndef TASK_H_
#define TASK_H_

#include "FreeRTOS.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The same pointer as osThreadId_t, so a handle from either interface works in the other. */
typedef void *TaskHandle_t;

/* Filled by vTaskSetTimeOutState and moved forward by xTaskCheckForTimeOut; a wait loop keeps one
   for its whole duration. */
typedef struct xTIME_OUT {
  BaseType_t xOverflowCount;
  TickType_t xTimeOnEntering;
} TimeOut_t;

void vTaskDelay(const TickType_t xTicksToDelay);
void vTaskDelete(TaskHandle_t xTaskToDelete);
TickType_t xTaskGetTickCount(void);
TickType_t xTaskGetTickCountFromISR(void);
TaskHandle_t xTaskGetCurrentTaskHandle(void);
void vTaskSetTimeOutState(TimeOut_t *const pxTimeOut);
BaseType_t xTaskCheckForTimeOut(TimeOut_t *const pxTimeOut, TickType_t *const pxTicksToWait);
/* Shares one 32-bit value per thread with the thread flags, so using both on one thread mixes
   their bits. */
BaseType_t xTaskNotifyWait(uint32_t ulBitsToClearOnEntry, uint32_t ulBitsToClearOnExit,
                           uint32_t *pulNotificationValue, TickType_t xTicksToWait);
BaseType_t xTaskNotifyGive(TaskHandle_t xTaskToNotify);
uint32_t ulTaskNotifyTake(BaseType_t xClearCountOnExit, TickType_t xTicksToWait);
void vTaskSuspendAll(void);
BaseType_t xTaskResumeAll(void);
void vPortEnterCritical(void);
void vPortExitCritical(void);
UBaseType_t ulPortRaiseBASEPRI(void);
void vPortSetBASEPRI(UBaseType_t ulNewMaskValue);
void taskYIELD(void);

#define taskENTER_CRITICAL() vPortEnterCritical()
#define taskEXIT_CRITICAL() vPortExitCritical()
/* Returns the previous mask, which must be handed to taskEXIT_CRITICAL_FROM_ISR; unlike the thread
   version it keeps no nesting count. */
#define taskENTER_CRITICAL_FROM_ISR() ulPortRaiseBASEPRI()
#define taskEXIT_CRITICAL_FROM_ISR(x) vPortSetBASEPRI(x)

#ifdef __cplusplus
}
#endif

#endif /* TASK_H_ */
