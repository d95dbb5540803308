#include "ethTask.h"

osThreadId_t ethTaskHandle;
const osThreadAttr_t ethTask_attributes = {
  .name = "ethTask",
  .stack_size = 4096,
  .priority = (osPriority_t)osPriorityLow,
};
osMessageQueueId_t ethQueueHandle;
const osMessageQueueAttr_t ethQueue_attributes = {
  .name = "ethQueue",
};

void ethTask(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
