/* File system glue: links the SD card driver to drive "0:/". */
#ifndef FATFS_H_
#define FATFS_H_

#include "ff.h"
#include "ff_gen_drv.h"
#include "sd_diskio.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint8_t retSD; /* result of linking the SD driver */
extern char SDPath[4]; /* logical drive path of the SD card */
extern FATFS SDFatFS;  /* the card's volume */

void MX_FATFS_Init(void);

#ifdef __cplusplus
}
#endif

#endif /* FATFS_H_ */
