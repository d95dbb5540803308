/* ledTask: entry, handle and attributes; the ledQueue it reads. */
#ifndef LEDTASK_H_
#define LEDTASK_H_

#include <stdint.h>

#include "cmsis_os.h"

typedef enum LedState : uint8_t {
  LedState_Blink = 0,
  LedState_On = 1,
  LedState_Off = 2
} LedState_t;

/* The only message of ledQueue. */
typedef struct {
  uint8_t ledId;
  LedState_t ledState;
} LedEvent_t;

void ledTask(void *argument);
/* Lights (enabled non-zero) or darkens one LED; an id outside 0..4 does nothing. */
void setLedState(uint8_t ledId, uint8_t enabled);
extern osThreadId_t ledTaskHandle;
extern const osThreadAttr_t ledTask_attributes;
extern osMessageQueueId_t ledQueueHandle;
extern const osMessageQueueAttr_t ledQueue_attributes;

#endif /* LEDTASK_H_ */
