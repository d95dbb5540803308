/* Generic driver table: a disk driver registers its five operations here and gets a logical
 * drive path ("0:/") for it; the disk_* calls of the file system are dispatched through it. */
#ifndef FF_GEN_DRV_H_
#define FF_GEN_DRV_H_

#include <stdint.h>

#include "diskio.h"
#include "ff.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  DSTATUS (*disk_initialize)(BYTE lun);
  DSTATUS (*disk_status)(BYTE lun);
  DRESULT (*disk_read)(BYTE lun, BYTE *buff, DWORD sector, UINT count);
#if _USE_WRITE == 1
  DRESULT (*disk_write)(BYTE lun, const BYTE *buff, DWORD sector, UINT count);
#endif
#if _USE_IOCTL == 1
  DRESULT (*disk_ioctl)(BYTE lun, BYTE cmd, void *buff);
#endif
} Diskio_drvTypeDef;

typedef struct {
  uint8_t is_initialized[_VOLUMES];
  const Diskio_drvTypeDef *drv[_VOLUMES];
  uint8_t lun[_VOLUMES];
  volatile uint8_t nbr;
} Disk_drvTypeDef;

/* 0 = linked and path filled with "<n>:/", 1 = no free drive. */
uint8_t FATFS_LinkDriver(const Diskio_drvTypeDef *drv, char *path);
uint8_t FATFS_LinkDriverEx(const Diskio_drvTypeDef *drv, char *path, BYTE lun);
/* 0 = unlinked, 1 = no driver on the drive named by path. */
uint8_t FATFS_UnLinkDriver(char *path);
uint8_t FATFS_UnLinkDriverEx(char *path, BYTE lun);
uint8_t FATFS_GetAttachedDriversNbr(void);

#ifdef __cplusplus
}
#endif

#endif /* FF_GEN_DRV_H_ */
