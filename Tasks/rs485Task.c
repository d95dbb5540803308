#include "rs485Task.h"

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

#include "FreeRTOS.h"
#include "guiTask.h"
#include "main.h"
#include "task.h"
#include "test.h"

#define PING_DATA "12 34 56\n"
#define PING_LEN 10U      /* the text and its terminating zero */
#define RX_LEN 20U        /* our own transmission, then the peer's answer */
#define COMPARE_LEN 9U    /* the 10th byte of each half is not compared */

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

static uint8_t rxData[RX_LEN];
static volatile uint8_t rxCompleted;

void UART6_RxCpltCallback(UART_HandleTypeDef *huart)
{
  if (huart == &huart6)
  {
    rxCompleted = 1;
  }
}

static void printRxData(void)
{
  printf("RS485 ERROR: [");
  for (uint32_t i = 0; i < RX_LEN; i++)
  {
    printf(" %x", rxData[i]);
  }
  puts("]\r");
}

void rs485Task(void *argument)
{
  (void)argument;
  bool testReported = false;
  uint8_t trigger;
  TickType_t timeout;
  TimeOut_t timeoutStart;

  huart6.RxCpltCallback = UART6_RxCpltCallback;

  for (;;)
  {
    trigger = 0;
    if (osMessageQueueGet(rs485QueueHandle, &trigger, NULL, 0) != osOK || trigger == 0)
    {
      continue;
    }

    /* A reception left over from a cycle whose answer never came would take this cycle's bytes
     * into the middle of the buffer (or refuse the new request): every cycle starts clean. */
    HAL_UART_AbortReceive(&huart6);
    rxCompleted = 0;
    memset(rxData, 0, sizeof(rxData));
    HAL_UART_Receive_IT(&huart6, rxData, RX_LEN);

    /* Drive the bus from 20 ms before until 20 ms after our frame: the transceiver needs to settle
     * and the peer must not answer into our driver. */
    HAL_GPIO_WritePin(GPIOD, GPIO_PIN_7, GPIO_PIN_SET);
    vTaskDelay(20);
    HAL_UART_Transmit(&huart6, (const uint8_t *)PING_DATA, PING_LEN, 100);
    vTaskDelay(20);
    HAL_GPIO_WritePin(GPIOD, GPIO_PIN_7, GPIO_PIN_RESET);

    timeout = 2000;
    vTaskSetTimeOutState(&timeoutStart);
    while (rxCompleted == 0)
    {
      vTaskDelay(20);
      if (xTaskCheckForTimeOut(&timeoutStart, &timeout) != pdFALSE)
      {
        break;
      }
    }

    GuiEvent_t event = {};
    event.type = GuiEventType_Rs485;
    event.data[0] = 0;
    if (strncmp((const char *)rxData, PING_DATA, COMPARE_LEN) == 0 &&
        strncmp((const char *)&rxData[PING_LEN], PING_DATA, COMPARE_LEN) == 0)
    {
      event.data[0] = 1;
    }
    else
    {
      printRxData();
    }
    osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);

    if (!testReported)
    {
      testReported = true;
      GuiEvent_t testReport = {};
      testReport.type = GuiEventType_Test;
      testReport.data[0] = TestType_Rs485;
      testReport.data[1] = event.data[0] == 1 ? TestResult_OK : TestResult_Failed;
      osMessageQueuePut(guiEventQueueHandle, &testReport, 0, 0);
    }
  }
}
