#include "audioTask.h"

osThreadId_t audioTaskHandle;
const osThreadAttr_t audioTask_attributes = {
  .name = "audioTask",
  .stack_size = 1024,
  .priority = (osPriority_t)osPriorityRealtime,
};

void audioTask(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
