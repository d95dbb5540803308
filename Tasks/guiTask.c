#include "guiTask.h"

osThreadId_t guiTaskHandle;
const osThreadAttr_t guiTask_attributes = {
  .name = "guiTask",
  .stack_size = 5120,
  .priority = (osPriority_t)osPriorityNormal,
};
osMessageQueueId_t guiEventQueueHandle;
const osMessageQueueAttr_t guiEventQueue_attributes = {
  .name = "guiEventQueue",
};

void guiTask(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
