/* sdTask: entry, handle and attributes. */
#ifndef SDTASK_H_
#define SDTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void sdTask(void *argument);
extern osThreadId_t sdTaskHandle;
extern const osThreadAttr_t sdTask_attributes;

#endif /* SDTASK_H_ */
