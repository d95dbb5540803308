/* buttonTask: entry, handle and attributes. */
#ifndef BUTTONTASK_H_
#define BUTTONTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void buttonTask(void *argument);
extern osThreadId_t buttonTaskHandle;
extern const osThreadAttr_t buttonTask_attributes;

#endif /* BUTTONTASK_H_ */
