/* canTask: entry, handle and attributes; the canQueue it reads. */
#ifndef CANTASK_H_
#define CANTASK_H_

#include <stdbool.h>
#include <stdint.h>

#include "cmsis_os.h"
#include "stm32h7xx_hal.h"


void canTask(void *argument);
/* Puts the ping result and, the first time only, the CAN row's verdict. */
void sendPingResult(uint8_t success, bool *testReported);
extern osThreadId_t canTaskHandle;
extern const osThreadAttr_t canTask_attributes;
extern osMessageQueueId_t canQueueHandle;
extern const osMessageQueueAttr_t canQueue_attributes;

#endif /* CANTASK_H_ */
