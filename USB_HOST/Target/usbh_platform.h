/* USB port power: the supply switches of the two host ports. */
#ifndef USBH_PLATFORM_H_
#define USBH_PLATFORM_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void MX_DriverVbusHS(uint8_t state);
void MX_DriverVbusFS(uint8_t state);

#ifdef __cplusplus
}
#endif

#endif /* USBH_PLATFORM_H_ */
