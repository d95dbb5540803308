/* Card-detect input of the SD slot. */
#ifndef FATFS_PLATFORM_H_
#define FATFS_PLATFORM_H_

#include <stdint.h>

#include "stm32h7xx_hal.h"

/* Absent must stay 0, since BSP_SD_IsDetected compares the platform's answer with a literal 0x0
   rather than with these names. */
#define SD_PRESENT ((uint8_t)0x01)
#define SD_NOT_PRESENT ((uint8_t)0x00)
#define SD_DETECT_PIN GPIO_PIN_14
#define SD_DETECT_GPIO_PORT GPIOI

#ifdef __cplusplus
extern "C" {
#endif

uint8_t BSP_PlatformIsDetected(void);

#ifdef __cplusplus
}
#endif

#endif /* FATFS_PLATFORM_H_ */
