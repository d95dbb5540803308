/* guiTask: entry, handle and attributes; the guiEventQueue it reads. */
#ifndef GUITASK_H_
#define GUITASK_H_

#include <stdint.h>

#include "cmsis_os.h"

typedef enum GuiEventType : uint8_t {
  GuiEventType_Test = 0,
  GuiEventType_Button = 1,
  GuiEventType_Camera = 2,
  GuiEventType_Usb = 3,
  GuiEventType_Rs485 = 4,
  GuiEventType_Can = 5,
  GuiEventType_Eth = 6
} GuiEventType_t;

/* The only message of guiEventQueue, copied by value. */
typedef struct {
  GuiEventType_t type;
  uint32_t data[4];
} GuiEvent_t;

void guiTask(void *argument);
/* Applies one event of guiEventQueue to the screen (GUI task only). */
void guiDispatchEvent(const GuiEvent_t *event);
extern osThreadId_t guiTaskHandle;
extern const osThreadAttr_t guiTask_attributes;
extern osMessageQueueId_t guiEventQueueHandle;
extern const osMessageQueueAttr_t guiEventQueue_attributes;

#endif /* GUITASK_H_ */
