#include "ethTask.h"

#include <stdbool.h>
#include <stdio.h>

#include "FreeRTOS.h"
#include "guiTask.h"
#include "lwip.h"
#include "lwip/dhcp.h"
#include "lwip/ip4_addr.h"
#include "lwip/netif.h"
#include "main.h"
#include "ping.h"
#include "task.h"
#include "test.h"

/* The host the first and every later ping goes to: a public name server, reached through the
 * default gateway that DHCP hands out. A build may set another one. */
#ifndef ETH_PING_TARGET
#define ETH_PING_TARGET "8.8.8.8"
#endif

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

/* The build-time ping target, as text (a programmer may patch it into the image). */
char ethPingTarget[16] = ETH_PING_TARGET;

int pingTxCount;
int pingRxCount;
int pingTimeoutCount;
int pingMs;
int pingSendErrorCount;

uint32_t ethWaitForLink(struct netif *netif, uint32_t timeout_ms)
{
  uint32_t n = timeout_ms / 100;
  ETH_MACConfigTypeDef MACConf = {};

  for (;;)
  {
    osDelay(100);
    if (netif_is_link_up(netif))
    {
      break;
    }
    if (n > 0)
    {
      n--;
    }
    if (n == 0)
    {
      break;
    }
  }

  if (!netif_is_link_up(netif))
  {
    return 0;
  }
  HAL_ETH_GetMACConfig(&heth, &MACConf);
  printf("ETH link UP %s/%s\r\n", MACConf.Speed ? "100M" : "10M", MACConf.DuplexMode ? "FD" : "HD");
  return 1;
}

uint32_t ethWaitForDhcp(struct netif *netif, uint32_t timeout_ms)
{
  uint32_t n = timeout_ms / 100;
  uint32_t supplied;

  for (;;)
  {
    supplied = dhcp_supplied_address(netif);
    if (supplied)
    {
      /* ip4addr_ntoa shares one buffer: one address per line. */
      printf("DHCP IP address: %s\r\n", ip4addr_ntoa(netif_ip4_addr(netif)));
      printf("DHCP Subnet mask: %s\r\n", ip4addr_ntoa(netif_ip4_netmask(netif)));
      printf("DHCP Default gateway: %s\r\n", ip4addr_ntoa(netif_ip4_gw(netif)));
      return supplied;
    }
    osDelay(100);
    if (n > 0)
    {
      n--;
    }
    if (n == 0)
    {
      return 0;
    }
  }
}

/* The ping thread counts each request's end in one of three counters; it cannot end a wait
 * when it does not exist (its socket could not be made) and then never will. */
static bool pingPending(osThreadId_t pingHandle)
{
  if (pingHandle == NULL)
  {
    return false;
  }
  osThreadState_t state = osThreadGetState(pingHandle);
  if (state == osThreadTerminated || state == osThreadError)
  {
    return false;
  }
  return pingRxCount == 0 && pingTimeoutCount == 0 && pingSendErrorCount == 0;
}

static void sendPingResult(uint8_t success, bool *testReported)
{
  GuiEvent_t event = {};
  event.type = GuiEventType_Eth;
  event.data[0] = success;
  event.data[1] = (uint32_t)pingMs;
  osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);

  if (!*testReported)
  {
    *testReported = true;
    GuiEvent_t testReport = {};
    testReport.type = GuiEventType_Test;
    testReport.data[0] = TestType_Eth;
    testReport.data[1] = success ? TestResult_OK : TestResult_Failed;
    osMessageQueuePut(guiEventQueueHandle, &testReport, 0, 0);
  }
}

void ethTask(void *argument)
{
  struct netif *netif;
  bool testReported;
  osThreadId_t pingHandle;
  ip4_addr_t netif_pingaddr;
  uint8_t trigger;

  (void)argument;
  MX_LWIP_Init();
  /* The stack finds an interface by name and number: "st" alone matches none. */
  netif = netif_find("st0");

  ethWaitForLink(netif, 5000);
  ethWaitForDhcp(netif, 5000);

  testReported = false;
  if (!ip4addr_aton(ethPingTarget, &netif_pingaddr))
  {
    ip4_addr_set_zero(&netif_pingaddr);
  }
  pingHandle = (osThreadId_t)ping_init((const ip_addr_t *)&netif_pingaddr);

  for (;;)
  {
    trigger = 0;
    if (osMessageQueueGet(ethQueueHandle, &trigger, NULL, osWaitForever) != osOK || trigger == 0)
    {
      continue;
    }

    pingTxCount = 0;
    pingRxCount = 0;
    pingTimeoutCount = 0;
    pingMs = 0;
    pingSendErrorCount = 0;
    if (pingHandle != NULL)
    {
      osThreadFlagsSet(pingHandle, 1);
    }

    while (pingPending(pingHandle))
    {
      vTaskDelay(100);
    }

    sendPingResult(pingRxCount == 1 && pingTimeoutCount == 0, &testReported);
  }
}
