#include "rs485Task.h"

osThreadId_t rs485TaskHandle;
const osThreadAttr_t rs485Task_attributes = {
  .name = "rs485Task",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityLow,
};
osMessageQueueId_t rs485QueueHandle;
const osMessageQueueAttr_t rs485Queue_attributes = {
  .name = "rs485Queue",
};

void rs485Task(void *argument)
{
  (void)argument;
  /* This test is not part of this build yet: the task only waits. */
  for (;;)
  {
    osThreadFlagsWait(0x40000000U, osFlagsWaitAny, osWaitForever);
  }
}
