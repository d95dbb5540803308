/* Disk I/O layer under the FAT file system: status and result codes, control codes and the
 * five calls that the file system makes on a physical drive. */
#ifndef DISKIO_H_
#define DISKIO_H_

#include "integer.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef BYTE DSTATUS;

typedef enum {
  RES_OK = 0,  /* Successful */
  RES_ERROR,   /* R/W Error */
  RES_WRPRT,   /* Write Protected */
  RES_NOTRDY,  /* Not Ready */
  RES_PARERR   /* Invalid Parameter */
} DRESULT;

DSTATUS disk_initialize(BYTE pdrv);
DSTATUS disk_status(BYTE pdrv);
DRESULT disk_read(BYTE pdrv, BYTE *buff, DWORD sector, UINT count);
DRESULT disk_write(BYTE pdrv, const BYTE *buff, DWORD sector, UINT count);
DRESULT disk_ioctl(BYTE pdrv, BYTE cmd, void *buff);

/* Disk status bits */
#define STA_NOINIT 0x01
#define STA_NODISK 0x02
#define STA_PROTECT 0x04

/* Generic control codes */
#define CTRL_SYNC 0
#define GET_SECTOR_COUNT 1
#define GET_SECTOR_SIZE 2
#define GET_BLOCK_SIZE 3
#define CTRL_TRIM 4

/* Generic control codes not used by the file system */
#define CTRL_POWER 5
#define CTRL_LOCK 6
#define CTRL_EJECT 7
#define CTRL_FORMAT 8

/* MMC/SD card specific control codes */
#define MMC_GET_TYPE 10
#define MMC_GET_CSD 11
#define MMC_GET_CID 12
#define MMC_GET_OCR 13
#define MMC_GET_SDSTAT 14
#define ISDIO_READ 55
#define ISDIO_WRITE 56
#define ISDIO_MRITE 57

#ifdef __cplusplus
}
#endif

#endif /* DISKIO_H_ */
