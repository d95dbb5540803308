#include "sdTask.h"

osThreadId_t sdTaskHandle;
const osThreadAttr_t sdTask_attributes = {
  .name = "sdTask",
  .stack_size = 2048,
  .priority = (osPriority_t)osPriorityLow,
};

void sdTask(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
