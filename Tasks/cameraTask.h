/* cameraTask: entry, handle and attributes. */
#ifndef CAMERATASK_H_
#define CAMERATASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void cameraTask(void *argument);
extern osThreadId_t cameraTaskHandle;
extern const osThreadAttr_t cameraTask_attributes;

#endif /* CAMERATASK_H_ */
