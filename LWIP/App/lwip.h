/* Start of the TCP/IP stack and the board's one network interface. */
#ifndef LWIP_APP_LWIP_H_
#define LWIP_APP_LWIP_H_

#include "lwip/dhcp.h"
#include "lwip/netif.h"
#include "lwip/opt.h"
#include "lwip/tcpip.h"
#include "lwip/timeouts.h"
#include "ethernetif.h"

#ifdef __cplusplus
extern "C" {
#endif

extern struct netif gnetif;

void MX_LWIP_Init(void);
void ethernet_link_status_updated(struct netif *netif);

#ifdef __cplusplus
}
#endif

#endif /* LWIP_APP_LWIP_H_ */
