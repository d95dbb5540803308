/*
 * For each non-zero byte taken from canQueue, sends a three-byte frame on FDCAN1 and waits up to
 * 2000 ticks for the same identifier and bytes to come back. The receive callback copies the
 * incoming frame into rxHeader and rxBuffer and raises rxCompleted; the task lowers that flag
 * before sending and reads the frame only once it is up. The outcome goes to the GUI queue through
 * sendPingResult.
 */
#include "canTask.h"

#include <stdbool.h>
#include <string.h>

#include "FreeRTOS.h"
#include "guiTask.h"
#include "main.h"
#include "task.h"
#include "test.h"

#define PING_ID 0x123U

osThreadId_t canTaskHandle;
const osThreadAttr_t canTask_attributes = {
  .name = "canTask",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityLow,
};
osMessageQueueId_t canQueueHandle;
const osMessageQueueAttr_t canQueue_attributes = {
  .name = "canQueue",
};

static FDCAN_RxHeaderTypeDef rxHeader;
static uint8_t rxBuffer[8];
/* Volatile because the callback changes it while canTask loops on it. */
static volatile uint32_t rxCompleted;

void HAL_FDCAN_RxFifo0Callback(FDCAN_HandleTypeDef *hfdcan, uint32_t RxFifo0ITs)
{
  if ((RxFifo0ITs & FDCAN_IT_RX_FIFO0_NEW_MESSAGE) == 0U)
  {
    return;
  }
  if (HAL_FDCAN_GetRxMessage(hfdcan, FDCAN_RX_FIFO0, &rxHeader, rxBuffer) != HAL_OK)
  {
    Error_Handler();
  }
  /* Raised only after the copy, so a task that sees 1 finds the header and data already filled in. */
  rxCompleted = 1;
  if (HAL_FDCAN_ActivateNotification(hfdcan, FDCAN_IT_RX_FIFO0_NEW_MESSAGE, 0) != HAL_OK)
  {
    Error_Handler();
  }
}

void sendPingResult(uint8_t success, bool *testReported)
{
  GuiEvent_t event = {};
  event.type = GuiEventType_Can;
  event.data[0] = success;
  osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);

  /* The first ping settles the verdict: if it times out the row is reported as failed, and a later
     success sends only the ping event. */
  if (!*testReported)
  {
    *testReported = true;
    GuiEvent_t testReport = {};
    testReport.type = GuiEventType_Test;
    testReport.data[0] = TestType_Can;
    testReport.data[1] = success ? TestResult_OK : TestResult_Failed;
    osMessageQueuePut(guiEventQueueHandle, &testReport, 0, 0);
  }
}

void canTask(void *argument)
{
  (void)argument;
  bool testReported = false;
  FDCAN_FilterTypeDef sFilterConfig;
  uint8_t trigger;
  uint8_t txData[3];
  FDCAN_TxHeaderTypeDef txHeader;
  TickType_t timeout;
  TimeOut_t timeoutStart;
  bool isTimeout;

  hfdcan1.RxFifo0Callback = HAL_FDCAN_RxFifo0Callback;

  /* Filter element 0 takes identifier 0 only; the echo of 0x123 matches no element and reaches
   * Rx FIFO 0 through the global filter, which is left at its reset setting. */
  sFilterConfig.IdType = FDCAN_STANDARD_ID;
  sFilterConfig.FilterIndex = 0;
  sFilterConfig.FilterType = FDCAN_FILTER_MASK;
  sFilterConfig.FilterConfig = FDCAN_FILTER_TO_RXFIFO0;
  sFilterConfig.FilterID1 = 0;
  sFilterConfig.FilterID2 = 0xFFFFFFFFU;
  sFilterConfig.RxBufferIndex = 0;
  sFilterConfig.IsCalibrationMsg = 0;
  if (HAL_FDCAN_ConfigFilter(&hfdcan1, &sFilterConfig) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_FDCAN_Start(&hfdcan1) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_FDCAN_ActivateNotification(&hfdcan1, FDCAN_IT_RX_FIFO0_NEW_MESSAGE, 0) != HAL_OK)
  {
    Error_Handler();
  }

  for (;;)
  {
    trigger = 0;
    if (osMessageQueueGet(canQueueHandle, &trigger, NULL, 0) != osOK || trigger == 0)
    {
      continue;
    }

    /* Cleared before the frame is queued; clearing it afterwards could wipe out a fast echo. The
       buffer is zeroed too, so that bytes of an earlier ping cannot satisfy the comparison when a
       shorter frame arrives. */
    rxCompleted = 0;
    txData[0] = 0x12;
    txData[1] = 0x34;
    txData[2] = 0x56;
    memset(rxBuffer, 0, sizeof(rxBuffer));

    txHeader.Identifier = PING_ID;
    txHeader.IdType = FDCAN_STANDARD_ID;
    txHeader.TxFrameType = FDCAN_DATA_FRAME;
    txHeader.DataLength = FDCAN_DLC_BYTES_3;
    txHeader.ErrorStateIndicator = FDCAN_ESI_ACTIVE;
    txHeader.BitRateSwitch = FDCAN_BRS_OFF;
    txHeader.FDFormat = FDCAN_CLASSIC_CAN;
    txHeader.TxEventFifoControl = FDCAN_NO_TX_EVENTS;
    txHeader.MessageMarker = 0;
    HAL_FDCAN_AddMessageToTxFifoQ(&hfdcan1, &txHeader, txData);

    /* Set again for every ping, because xTaskCheckForTimeOut subtracts the elapsed ticks from it:
       after a first sleep of 20 ticks, 1980 remain. */
    timeout = 2000;
    isTimeout = false;
    vTaskSetTimeOutState(&timeoutStart);
    while (rxCompleted == 0)
    {
      vTaskDelay(20);
      if (xTaskCheckForTimeOut(&timeoutStart, &timeout) != pdFALSE)
      {
        isTimeout = true;
        break;
      }
    }

    if (isTimeout)
    {
      sendPingResult(0, &testReported);
    }
    else
    {
      /* Any frame that reaches FIFO 0 ends the wait, so one with another identifier or payload
         makes the ping fail without waiting for a further frame. */
      uint8_t success = rxHeader.Identifier == PING_ID && rxBuffer[0] == 0x12 && rxBuffer[1] == 0x34 &&
                        rxBuffer[2] == 0x56;
      sendPingResult(success, &testReported);
    }
  }
}
