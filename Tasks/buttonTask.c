#include "buttonTask.h"

osThreadId_t buttonTaskHandle;
const osThreadAttr_t buttonTask_attributes = {
  .name = "buttonTask",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityLow,
};

void buttonTask(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
