/* usbTask: entry, handle and attributes. */
#ifndef USBTASK_H_
#define USBTASK_H_

#include <stdint.h>

#include "cmsis_os.h"

typedef enum UsbEventType : uint8_t {
  UsbEventType_Detached = 0,
  UsbEventType_Attached = 1
} UsbEventType_t;

void usbTask(void *argument);
extern osThreadId_t usbTaskHandle;
extern const osThreadAttr_t usbTask_attributes;

#endif /* USBTASK_H_ */
