/*
 * Serves one USB host port per task instance, chosen by the task argument: 0 is the HS host, 1 the
 * FS host. The library's callback leaves the latest attach or detach in the port's slot of
 * usbEvent, and the task polls that slot every 100 ticks, takes the record and posts it to the
 * GUI. A port's first attach also posts a passing test verdict; no failing one is sent from here.
 */
#include "usbTask.h"

#include "guiTask.h"
#include "main.h"
#include "task.h"
#include "test.h"
#include "usb_host.h"
#include "usbh_msc.h"

#define USB_PORT_COUNT 2U
#define USB_POLL_PERIOD 100U

osThreadId_t usbTaskHandle;
const osThreadAttr_t usbTask_attributes = {
  .name = "usbTask",
  .stack_size = 2048,
  .priority = (osPriority_t)osPriorityLow,
};

/* One record per port, not a queue: a detach followed by an attach within one poll period is
   reported as the attach alone. */
static UsbEvent_t usbEvent[USB_PORT_COUNT];
static int testReported[USB_PORT_COUNT];

/* Runs in the library's thread of the host (above this task's priority). */
void usbProcess(USBH_HandleTypeDef *phost, uint8_t id)
{
  uint32_t port;
  if (phost == &hUsbHostHS)
  {
    port = 0;
  }
  else if (phost == &hUsbHostFS)
  {
    port = 1;
  }
  else
  {
    return;
  }

  switch (id)
  {
    case HOST_USER_CLASS_ACTIVE:
      usbEvent[port].type = UsbEventType_Attached;
      usbEvent[port].vid = phost->device.DevDesc.idVendor;
      usbEvent[port].pid = phost->device.DevDesc.idProduct;
      usbEvent[port].active = 1;
      break;
    case HOST_USER_DISCONNECTION:
      usbEvent[port].type = UsbEventType_Detached;
      usbEvent[port].vid = 0;
      usbEvent[port].pid = 0;
      /* Here 1 means that a record is waiting to be taken, not that a device is present. */
      usbEvent[port].active = 1;
      break;
    default:
      break;
  }
}

void usbTask(void *argument)
{
  uint32_t port = (uint32_t)(uintptr_t)argument;
  USBH_HandleTypeDef *host;
  uint8_t hostId;
  UsbEvent_t taken;
  uint8_t haveEvent;
  GuiEvent_t event = {};

  /* Only two ports exist: any other number would reach past the mailbox and verdict slots. */
  if (port >= USB_PORT_COUNT)
  {
    Error_Handler();
  }
  host = port == 0 ? &hUsbHostHS : &hUsbHostFS;
  hostId = port == 0 ? HOST_HS : HOST_FS;

  testReported[port] = 0;
  /* The order matters: USBH_Init empties the class table, so the class is registered after it, and
     the port starts once callback and class are both in place. */
  if (USBH_Init(host, usbProcess, hostId) != USBH_OK)
  {
    Error_Handler();
  }
  if (USBH_RegisterClass(host, USBH_MSC_CLASS) != USBH_OK)
  {
    Error_Handler();
  }
  if (USBH_Start(host) != USBH_OK)
  {
    Error_Handler();
  }

  for (;;)
  {
    vTaskDelay(USB_POLL_PERIOD);

    /* The callback runs above this task: take the record in one step it cannot split. */
    haveEvent = 0;
    /* Suspending the scheduler holds off threads, not interrupts, which is enough because the
       callback runs in a thread. Posting waits until after the resume, since blocking or queue
       calls do not belong in this section. */
    vTaskSuspendAll();
    if (usbEvent[port].active == 1)
    {
      taken = usbEvent[port];
      usbEvent[port].active = 0;
      haveEvent = 1;
    }
    (void)xTaskResumeAll();
    if (haveEvent == 0)
    {
      continue;
    }

    if (taken.type == UsbEventType_Attached)
    {
      if (testReported[port] == 0)
      {
        testReported[port] = 1;
        event.type = GuiEventType_Test;
        event.data[0] = port == 0 ? TestType_Usb1 : TestType_Usb2;
        event.data[1] = TestResult_OK;
        /* The event is reused from turn to turn, so ids left by an earlier attach are cleared. */
        event.data[2] = 0;
        event.data[3] = 0;
        osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
      }
      event.type = GuiEventType_Usb;
      event.data[0] = port;
      event.data[1] = UsbEventType_Attached;
      event.data[2] = taken.vid;
      event.data[3] = taken.pid;
      osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
    }
    else
    {
      event.type = GuiEventType_Usb;
      event.data[0] = port;
      event.data[1] = UsbEventType_Detached;
      event.data[2] = 0;
      event.data[3] = 0;
      osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
    }
  }
}
