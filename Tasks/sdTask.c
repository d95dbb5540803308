#include "sdTask.h"

#include <stdio.h>
#include <string.h>

#include "fatfs.h"
#include "guiTask.h"
#include "main.h"
#include "test.h"

#define SD_TEST_FILE "0:/testfile.txt"
#define SD_TEST_TEXT "testfile"
#define SD_TEST_LEN 8U

osThreadId_t sdTaskHandle;
const osThreadAttr_t sdTask_attributes = {
  .name = "sdTask",
  .stack_size = 2048,
  .priority = (osPriority_t)osPriorityLow,
};

/* Eight bytes from the file and two zeros behind them: always a terminated text. */
static char fileBytesBuffer[10];
static FIL fileObject;

void sdTask(void *argument)
{
  (void)argument;
  GuiEvent_t event = {};
  UINT bytesRead = 0;

  /* The DMA transfers below never meet stale or dirty lines while the cache is off. */
  SCB_DisableDCache();

  HAL_GPIO_WritePin(GPIOC, GPIO_PIN_7, GPIO_PIN_RESET);

  event.type = GuiEventType_Test;
  event.data[0] = TestType_Sd;
  event.data[1] = TestResult_OK;

  if (f_mount(&SDFatFS, "", 1) != FR_OK)
  {
    puts("SD mount FAILED\r");
    event.data[1] = TestResult_Failed;
    osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
  }
  else if (f_open(&fileObject, SD_TEST_FILE, FA_READ) != FR_OK)
  {
    puts("SD file open FAILED\r");
    event.data[1] = TestResult_Failed;
    osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
  }
  else
  {
    bytesRead = 0;
    if ((f_read(&fileObject, fileBytesBuffer, SD_TEST_LEN, &bytesRead) != FR_OK) || (bytesRead != SD_TEST_LEN))
    {
      printf("SD file read [%d] FAILED\r\n", (int)bytesRead);
      event.data[1] = TestResult_Failed;
      osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
    }
    else
    {
      printf("SD file content \"%s\".\r\n", fileBytesBuffer);
      if (strncmp(fileBytesBuffer, SD_TEST_TEXT, SD_TEST_LEN) != 0)
      {
        puts("SD file content FAILED.\r");
        event.data[1] = TestResult_Failed;
        osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
      }
      else
      {
        f_close(&fileObject);
        osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
      }
    }
  }

  /* Every path ends here: the rest of the system gets its data cache back. */
  SCB_EnableDCache();
  osThreadExit();
}
