/* The TCP/IP stack's start: its thread, the interface "st" with DHCP, the link thread. */
#include "lwip.h"

#include <string.h>

#include "lwip/init.h"
#include "lwip/netif.h"
#include "stm32h7xx_hal.h"

struct netif gnetif;
ip4_addr_t ipaddr;
ip4_addr_t netmask;
ip4_addr_t gw;
static osThreadAttr_t attributes;

void MX_LWIP_Init(void)
{
  tcpip_init(NULL, NULL);

  /* Addresses come from DHCP. */
  ip4_addr_set_zero(&ipaddr);
  ip4_addr_set_zero(&netmask);
  ip4_addr_set_zero(&gw);

  netif_add(&gnetif, &ipaddr, &netmask, &gw, NULL, &ethernetif_init, &tcpip_input);
  /* The stack's thread runs already: change the interface under its lock. */
  LOCK_TCPIP_CORE();
  netif_set_default(&gnetif);
  /* Administratively up whatever the link does; the link thread follows the cable. */
  netif_set_up(&gnetif);
  netif_set_link_callback(&gnetif, ethernet_link_status_updated);
  UNLOCK_TCPIP_CORE();

  memset(&attributes, 0x0, sizeof(osThreadAttr_t));
  attributes.name = "EthLink";
  attributes.stack_size = 4096;
  attributes.priority = osPriorityBelowNormal;
  osThreadNew(ethernet_link_thread, &gnetif, &attributes);

  LOCK_TCPIP_CORE();
  dhcp_start(&gnetif);
  UNLOCK_TCPIP_CORE();
}

void ethernet_link_status_updated(struct netif *netif)
{
  (void)netif;
}

/* The stack's millisecond clock is the HAL's tick. */
u32_t sys_now(void)
{
  return HAL_GetTick();
}
