#include "fatfs.h"

uint8_t retSD;
char SDPath[4];
FATFS SDFatFS;

void MX_FATFS_Init(void)
{
  /* Drive 0 is the SD card; the link fills SDPath with "0:/". */
  retSD = FATFS_LinkDriver(&SD_Driver, SDPath);
}

/* Time stamp of whatever the file system writes: the board has no running calendar. */
DWORD get_fattime(void)
{
  return 0;
}
