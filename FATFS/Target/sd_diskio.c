/* SD card disk driver: block transfers by the SDMMC's DMA, the calling task sleeping on a small
 * queue until the transfer-complete interrupt posts into it. */
#include "sd_diskio.h"

#include <stdint.h>
#include <string.h>

#define QUEUE_SIZE (uint32_t)10
#define READ_CPLT_MSG (uint32_t)1
#define WRITE_CPLT_MSG (uint32_t)2

/* Bound of each wait of a transfer: card ready, completion message, card back in transfer. */
#define SD_TIMEOUT 30 * 1000

#define SD_DEFAULT_BLOCK_SIZE 512

/* DMA moves the data behind the core's back: clean before a write, invalidate after a read. */
#define ENABLE_SD_DMA_CACHE_MAINTENANCE 1

static volatile DSTATUS Stat = STA_NOINIT;
osMessageQueueId_t SDQueueID = NULL;

static DSTATUS SD_CheckStatus(BYTE lun);
DSTATUS SD_initialize(BYTE);
DSTATUS SD_status(BYTE);
DRESULT SD_read(BYTE, BYTE *, DWORD, UINT);
DRESULT SD_write(BYTE, const BYTE *, DWORD, UINT);
DRESULT SD_ioctl(BYTE, BYTE, void *);

const Diskio_drvTypeDef SD_Driver = {
  SD_initialize,
  SD_status,
  SD_read,
  SD_write,
  SD_ioctl,
};

static int SD_CheckStatusWithTimeout(uint32_t timeout)
{
  uint32_t timer = osKernelGetTickCount();
  /* Polls without giving the processor away: the card answers within microseconds. */
  while (osKernelGetTickCount() - timer < timeout)
  {
    if (BSP_SD_GetCardState() == SD_TRANSFER_OK)
    {
      return 0;
    }
  }
  return -1;
}

static DSTATUS SD_CheckStatus(BYTE lun)
{
  (void)lun;
  Stat = STA_NOINIT;
  if (BSP_SD_GetCardState() == SD_TRANSFER_OK)
  {
    Stat = (DSTATUS)(Stat & ~STA_NOINIT);
  }
  return Stat;
}

/* The cache rule of both directions: whole 32-byte lines from the line that holds the buffer's
 * first byte until its last byte is covered. The address is a pointer's width wide on any
 * build. */
static void SD_CacheLines(const BYTE *buff, UINT count, int invalidate)
{
#if (ENABLE_SD_DMA_CACHE_MAINTENANCE == 1)
  uintptr_t alignedAddr = (uintptr_t)buff & ~(uintptr_t)0x1F;
  int32_t size = (int32_t)(count * BLOCKSIZE + ((uintptr_t)buff - alignedAddr));
  __DSB();
  if (invalidate)
  {
    SCB_InvalidateDCache_by_Addr((void *)alignedAddr, size);
  }
  else
  {
    SCB_CleanDCache_by_Addr((uint32_t *)alignedAddr, size);
  }
  __DSB();
#else
  (void)buff;
  (void)count;
  (void)invalidate;
#endif
}

DSTATUS SD_initialize(BYTE lun)
{
  Stat = STA_NOINIT;

  /* The waits of a transfer need the scheduler: before it runs the card is left alone. */
  if (osKernelGetState() == osKernelRunning)
  {
    if (BSP_SD_Init() == MSD_OK)
    {
      Stat = SD_CheckStatus(lun);
    }

    if (Stat != STA_NOINIT)
    {
      if (SDQueueID == NULL)
      {
        SDQueueID = osMessageQueueNew(QUEUE_SIZE, 2, NULL);
      }
      if (SDQueueID == NULL)
      {
        Stat = (DSTATUS)(Stat | STA_NOINIT);
      }
    }
  }
  return Stat;
}

DSTATUS SD_status(BYTE lun)
{
  return SD_CheckStatus(lun);
}

DRESULT SD_read(BYTE lun, BYTE *buff, DWORD sector, UINT count)
{
  (void)lun;
  DRESULT res = RES_ERROR;
  uint16_t event = 0;
  osStatus_t status;
  uint32_t timer;

  if (SD_CheckStatusWithTimeout(SD_TIMEOUT) < 0)
  {
    return res;
  }

  if (BSP_SD_ReadBlocks_DMA((uint32_t *)buff, (uint32_t)(sector), count) == MSD_OK)
  {
    status = osMessageQueueGet(SDQueueID, (void *)&event, NULL, SD_TIMEOUT);
    if ((status == osOK) && (event == READ_CPLT_MSG))
    {
      timer = osKernelGetTickCount();
      while (osKernelGetTickCount() - timer < SD_TIMEOUT)
      {
        if (BSP_SD_GetCardState() == SD_TRANSFER_OK)
        {
          res = RES_OK;
          /* Lines the processor may hold from before the transfer would hide the new data. */
          SD_CacheLines(buff, count, 1);
          break;
        }
      }
    }
  }
  return res;
}

DRESULT SD_write(BYTE lun, const BYTE *buff, DWORD sector, UINT count)
{
  (void)lun;
  DRESULT res = RES_ERROR;
  uint16_t event = 0;
  osStatus_t status;
  uint32_t timer;

  if (SD_CheckStatusWithTimeout(SD_TIMEOUT) < 0)
  {
    return res;
  }

  /* The DMA reads memory, not the cache: what the processor wrote must be there first. */
  SD_CacheLines(buff, count, 0);

  if (BSP_SD_WriteBlocks_DMA((uint32_t *)buff, (uint32_t)(sector), count) == MSD_OK)
  {
    status = osMessageQueueGet(SDQueueID, (void *)&event, NULL, SD_TIMEOUT);
    if ((status == osOK) && (event == WRITE_CPLT_MSG))
    {
      timer = osKernelGetTickCount();
      while (osKernelGetTickCount() - timer < SD_TIMEOUT)
      {
        if (BSP_SD_GetCardState() == SD_TRANSFER_OK)
        {
          res = RES_OK;
          break;
        }
      }
    }
  }
  return res;
}

DRESULT SD_ioctl(BYTE lun, BYTE cmd, void *buff)
{
  (void)lun;
  DRESULT res = RES_ERROR;
  BSP_SD_CardInfo CardInfo;

  if (Stat & STA_NOINIT)
  {
    return RES_NOTRDY;
  }

  switch (cmd)
  {
  /* Every write has completed before SD_write returned. */
  case CTRL_SYNC:
    res = RES_OK;
    break;

  case GET_SECTOR_COUNT:
    BSP_SD_GetCardInfo(&CardInfo);
    *(DWORD *)buff = CardInfo.LogBlockNbr;
    res = RES_OK;
    break;

  case GET_SECTOR_SIZE:
    BSP_SD_GetCardInfo(&CardInfo);
    *(WORD *)buff = (WORD)CardInfo.LogBlockSize;
    res = RES_OK;
    break;

  /* The erase block, in sectors. */
  case GET_BLOCK_SIZE:
    BSP_SD_GetCardInfo(&CardInfo);
    *(DWORD *)buff = CardInfo.LogBlockSize / SD_DEFAULT_BLOCK_SIZE;
    res = RES_OK;
    break;

  default:
    res = RES_PARERR;
  }

  return res;
}

void BSP_SD_WriteCpltCallback(void)
{
  const uint16_t msg = WRITE_CPLT_MSG;
  osMessageQueuePut(SDQueueID, (const void *)&msg, 0, 0);
}

void BSP_SD_ReadCpltCallback(void)
{
  const uint16_t msg = READ_CPLT_MSG;
  osMessageQueuePut(SDQueueID, (const void *)&msg, 0, 0);
}
