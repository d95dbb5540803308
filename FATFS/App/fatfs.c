#include "fatfs.h"

void MX_FATFS_Init(void)
{
  /* The SD card driver and the file system are linked here once the card test is part of the
   * build; until then drive "0:/" stays unlinked. */
}
