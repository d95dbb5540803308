// Generic driver table and the disk_* dispatch of the file system.
//
// Linking gives a driver the first free drive number and the path "<n>:/". The first
// disk_initialize that succeeds marks the drive initialised; from then on the file system only
// asks disk_status, as it does on the chip. Calls on a drive without a driver answer
// "not initialised" or "not ready" instead of jumping through an empty slot.
#include "ff_gen_drv.h"

namespace {

Disk_drvTypeDef &drives() {
  static Disk_drvTypeDef table{};
  return table;
}

const Diskio_drvTypeDef *driverOf(BYTE pdrv) {
  return pdrv < _VOLUMES ? drives().drv[pdrv] : nullptr;
}

// Drive number named by a path such as "0:/"; -1 when it names none.
int driveOfPath(const char *path) {
  if (path == nullptr || path[0] < '0' || path[0] > '9' || path[1] != ':') return -1;
  const int n = path[0] - '0';
  return n < _VOLUMES ? n : -1;
}

}  // namespace

extern "C" {

uint8_t FATFS_LinkDriverEx(const Diskio_drvTypeDef *drv, char *path, BYTE lun) {
  if (drv == nullptr || path == nullptr) return 1;
  Disk_drvTypeDef &d = drives();
  for (int i = 0; i < _VOLUMES; ++i) {
    if (d.drv[i] != nullptr) continue;
    d.is_initialized[i] = 0;
    d.drv[i] = drv;
    d.lun[i] = lun;
    d.nbr = static_cast<uint8_t>(d.nbr + 1);
    path[0] = static_cast<char>('0' + i);
    path[1] = ':';
    path[2] = '/';
    path[3] = 0;
    return 0;
  }
  return 1;
}

uint8_t FATFS_LinkDriver(const Diskio_drvTypeDef *drv, char *path) {
  return FATFS_LinkDriverEx(drv, path, 0);
}

uint8_t FATFS_UnLinkDriverEx(char *path, BYTE lun) {
  (void)lun;
  const int n = driveOfPath(path);
  Disk_drvTypeDef &d = drives();
  if (n < 0 || d.drv[n] == nullptr) return 1;
  d.drv[n] = nullptr;
  d.lun[n] = 0;
  d.is_initialized[n] = 0;
  d.nbr = static_cast<uint8_t>(d.nbr - 1);
  return 0;
}

uint8_t FATFS_UnLinkDriver(char *path) { return FATFS_UnLinkDriverEx(path, 0); }

uint8_t FATFS_GetAttachedDriversNbr(void) { return drives().nbr; }

DSTATUS disk_status(BYTE pdrv) {
  const Diskio_drvTypeDef *drv = driverOf(pdrv);
  if (drv == nullptr) return STA_NOINIT | STA_NODISK;
  return drv->disk_status(drives().lun[pdrv]);
}

DSTATUS disk_initialize(BYTE pdrv) {
  const Diskio_drvTypeDef *drv = driverOf(pdrv);
  if (drv == nullptr) return STA_NOINIT | STA_NODISK;
  Disk_drvTypeDef &d = drives();
  if (d.is_initialized[pdrv]) return 0;
  // Only a successful start counts: a card inserted after a failed mount is started again.
  const DSTATUS stat = drv->disk_initialize(d.lun[pdrv]);
  if ((stat & (STA_NOINIT | STA_NODISK)) == 0) d.is_initialized[pdrv] = 1;
  return stat;
}

DRESULT disk_read(BYTE pdrv, BYTE *buff, DWORD sector, UINT count) {
  const Diskio_drvTypeDef *drv = driverOf(pdrv);
  if (drv == nullptr) return RES_NOTRDY;
  return drv->disk_read(drives().lun[pdrv], buff, sector, count);
}

DRESULT disk_write(BYTE pdrv, const BYTE *buff, DWORD sector, UINT count) {
  const Diskio_drvTypeDef *drv = driverOf(pdrv);
  if (drv == nullptr) return RES_NOTRDY;
  if (drv->disk_write == nullptr) return RES_WRPRT;
  return drv->disk_write(drives().lun[pdrv], buff, sector, count);
}

DRESULT disk_ioctl(BYTE pdrv, BYTE cmd, void *buff) {
  const Diskio_drvTypeDef *drv = driverOf(pdrv);
  if (drv == nullptr) return RES_NOTRDY;
  if (drv->disk_ioctl == nullptr) return RES_PARERR;
  return drv->disk_ioctl(drives().lun[pdrv], cmd, buff);
}

}  // extern "C"
