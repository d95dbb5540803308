/* audioTask: entry, handle and attributes. */
#ifndef AUDIOTASK_H_
#define AUDIOTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void audioTask(void *argument);
extern osThreadId_t audioTaskHandle;
extern const osThreadAttr_t audioTask_attributes;

#endif /* AUDIOTASK_H_ */
