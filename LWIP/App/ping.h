/* ICMP echo client: one request per trigger, counted in the Ethernet test's counters. */
#ifndef LWIP_APP_PING_H_
#define LWIP_APP_PING_H_

#include "lwip/ip_addr.h"
#include "lwip/sys.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PING_ID 0xAFAF
#define PING_DATA_SIZE 32
#define PING_RCV_TIMEO 1000 /* ms */

/* Stores the target (kept alive by the caller) and starts "ping_thread"; set flag 1 of the
 * returned thread for each request. */
sys_thread_t ping_init(const ip_addr_t *ping_addr);

/* Shared with the Ethernet test, which resets them before each trigger. */
extern int pingTxCount;
extern int pingRxCount;
extern int pingTimeoutCount;
extern int pingMs;
/* Requests that could not be sent: the Ethernet test ends its wait on them too. */
extern int pingSendErrorCount;

#ifdef __cplusplus
}
#endif

#endif /* LWIP_APP_PING_H_ */
