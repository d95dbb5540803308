/* ethTask: entry, handle and attributes; the ethQueue it reads. */
#ifndef ETHTASK_H_
#define ETHTASK_H_

#include <stdint.h>

#include "cmsis_os.h"


void ethTask(void *argument);
extern osThreadId_t ethTaskHandle;
extern const osThreadAttr_t ethTask_attributes;
extern osMessageQueueId_t ethQueueHandle;
extern const osMessageQueueAttr_t ethQueue_attributes;

struct netif;
uint32_t ethWaitForLink(struct netif *netif, uint32_t timeout_ms);
uint32_t ethWaitForDhcp(struct netif *netif, uint32_t timeout_ms);
/* The build-time ping target in dotted decimal. */
extern char ethPingTarget[16];

#endif /* ETHTASK_H_ */
