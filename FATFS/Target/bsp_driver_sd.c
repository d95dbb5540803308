/*
 * Translates between the disk driver's calls and the HAL's SD driver, all on the shared handle
 * hsd1. BSP_SD_Init must succeed before blocks can move. The DMA calls return once a transfer has
 * started; its end arrives later through the HAL callbacks, which pass it to the disk driver.
 */
#include "bsp_driver_sd.h"

uint8_t BSP_SD_Init(void)
{
  uint8_t sd_state = MSD_OK;

  if (BSP_SD_IsDetected() != SD_PRESENT)
  {
    return MSD_ERROR_SD_NOT_PRESENT;
  }
  /* Identify the card anew: it may have been inserted after the board set-up. */
  sd_state = HAL_SD_Init(&hsd1);
  /* HAL_OK and MSD_OK are both 0, so the HAL result can be tested directly. */
  if (sd_state == MSD_OK)
  {
    if (HAL_SD_ConfigWideBusOperation(&hsd1, SDMMC_BUS_WIDE_4B) != HAL_OK)
    {
      sd_state = MSD_ERROR;
    }
  }
  return sd_state;
}

uint8_t BSP_SD_ReadBlocks_DMA(uint32_t *pData, uint32_t ReadAddr, uint32_t NumOfBlocks)
{
  uint8_t sd_state = MSD_OK;
  if (HAL_SD_ReadBlocks_DMA(&hsd1, (uint8_t *)pData, ReadAddr, NumOfBlocks) != HAL_OK)
  {
    sd_state = MSD_ERROR;
  }
  return sd_state;
}

uint8_t BSP_SD_WriteBlocks_DMA(uint32_t *pData, uint32_t WriteAddr, uint32_t NumOfBlocks)
{
  uint8_t sd_state = MSD_OK;
  if (HAL_SD_WriteBlocks_DMA(&hsd1, (uint8_t *)pData, WriteAddr, NumOfBlocks) != HAL_OK)
  {
    sd_state = MSD_ERROR;
  }
  return sd_state;
}

uint8_t BSP_SD_GetCardState(void)
{
  /* Only the transfer state counts as ready; a card still programming or receiving reads as busy. */
  return ((HAL_SD_GetCardState(&hsd1) == HAL_SD_CARD_TRANSFER) ? SD_TRANSFER_OK : SD_TRANSFER_BUSY);
}

void BSP_SD_GetCardInfo(HAL_SD_CardInfoTypeDef *CardInfo)
{
  HAL_SD_GetCardInfo(&hsd1, CardInfo);
}

void HAL_SD_TxCpltCallback(SD_HandleTypeDef *hsd)
{
  (void)hsd;
  BSP_SD_WriteCpltCallback();
}

void HAL_SD_RxCpltCallback(SD_HandleTypeDef *hsd)
{
  (void)hsd;
  BSP_SD_ReadCpltCallback();
}

uint8_t BSP_SD_IsDetected(void)
{
  uint8_t status = SD_PRESENT;
  if (BSP_PlatformIsDetected() == 0x0)
  {
    status = SD_NOT_PRESENT;
  }
  return status;
}
