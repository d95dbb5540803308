/* The wireless queue: created at start-up, read and written by nobody (no wireless task). */
#ifndef WLANTASK_H_
#define WLANTASK_H_

#include "cmsis_os.h"

extern osMessageQueueId_t wlanQueueHandle;
extern const osMessageQueueAttr_t wlanQueue_attributes;

#endif /* WLANTASK_H_ */
