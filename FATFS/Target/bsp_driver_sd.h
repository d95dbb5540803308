/* Card layer over the SDMMC1 driver: start, block transfers by DMA, card state and information,
 * presence. */
#ifndef BSP_DRIVER_SD_H_
#define BSP_DRIVER_SD_H_

#include <stdint.h>

#include "fatfs_platform.h"
#include "stm32h7xx_hal.h"

#define BSP_SD_CardInfo HAL_SD_CardInfoTypeDef

#define MSD_OK ((uint8_t)0x00)
#define MSD_ERROR ((uint8_t)0x01)
#define MSD_ERROR_SD_NOT_PRESENT ((uint8_t)0x02)

#define SD_TRANSFER_OK ((uint8_t)0x00)
#define SD_TRANSFER_BUSY ((uint8_t)0x01)

#ifdef __cplusplus
extern "C" {
#endif

extern SD_HandleTypeDef hsd1;

uint8_t BSP_SD_Init(void);
uint8_t BSP_SD_ReadBlocks_DMA(uint32_t *pData, uint32_t ReadAddr, uint32_t NumOfBlocks);
uint8_t BSP_SD_WriteBlocks_DMA(uint32_t *pData, uint32_t WriteAddr, uint32_t NumOfBlocks);
uint8_t BSP_SD_GetCardState(void);
void BSP_SD_GetCardInfo(HAL_SD_CardInfoTypeDef *CardInfo);
uint8_t BSP_SD_IsDetected(void);

/* Called from the SDMMC1 interrupt when a DMA transfer has completed (defined by the disk
 * driver). */
void BSP_SD_ReadCpltCallback(void);
void BSP_SD_WriteCpltCallback(void);

#ifdef __cplusplus
}
#endif

#endif /* BSP_DRIVER_SD_H_ */
