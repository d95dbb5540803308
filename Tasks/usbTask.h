/* usbTask: entry, handle and attributes; the host library's user callback. */
#ifndef USBTASK_H_
#define USBTASK_H_

#include <stdint.h>

#include "cmsis_os.h"
#include "usbh_core.h"

typedef enum UsbEventType : uint8_t {
  UsbEventType_Detached = 0,
  UsbEventType_Attached = 1
} UsbEventType_t;

/* Hand-over from the library's callback to the task, one per port. */
typedef struct {
  uint8_t active;
  UsbEventType_t type;
  uint32_t vid;
  uint32_t pid;
} UsbEvent_t;

void usbTask(void *argument);
void usbProcess(USBH_HandleTypeDef *phost, uint8_t id);
extern osThreadId_t usbTaskHandle;
extern const osThreadAttr_t usbTask_attributes;

#endif /* USBTASK_H_ */
