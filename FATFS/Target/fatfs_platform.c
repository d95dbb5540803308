#include "fatfs_platform.h"

uint8_t BSP_PlatformIsDetected(void)
{
  /* The slot's switch pulls PI14 high while a card is in it. */
  uint8_t status = SD_PRESENT;
  if (HAL_GPIO_ReadPin(SD_DETECT_GPIO_PORT, SD_DETECT_PIN) != GPIO_PIN_SET)
  {
    status = SD_NOT_PRESENT;
  }
  return status;
}
