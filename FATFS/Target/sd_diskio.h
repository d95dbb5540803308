/* SD card disk driver under the file system: the operation table of physical drive 0. */
#ifndef SD_DISKIO_H_
#define SD_DISKIO_H_

#include "bsp_driver_sd.h"
#include "cmsis_os.h"
#include "ff_gen_drv.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const Diskio_drvTypeDef SD_Driver;
/* Completion queue of the DMA transfers: empty until the first successful start. */
extern osMessageQueueId_t SDQueueID;

#ifdef __cplusplus
}
#endif

#endif /* SD_DISKIO_H_ */
