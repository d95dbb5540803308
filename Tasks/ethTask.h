/* ethTask: entry, handle and attributes; the ethQueue it reads. */
#ifndef ETHTASK_H_
#define ETHTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void ethTask(void *argument);
extern osThreadId_t ethTaskHandle;
extern const osThreadAttr_t ethTask_attributes;
extern osMessageQueueId_t ethQueueHandle;
extern const osMessageQueueAttr_t ethQueue_attributes;

#endif /* ETHTASK_H_ */
