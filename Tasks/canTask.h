/* canTask: entry, handle and attributes; the canQueue it reads. */
#ifndef CANTASK_H_
#define CANTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void canTask(void *argument);
extern osThreadId_t canTaskHandle;
extern const osThreadAttr_t canTask_attributes;
extern osMessageQueueId_t canQueueHandle;
extern const osMessageQueueAttr_t canQueue_attributes;

#endif /* CANTASK_H_ */
