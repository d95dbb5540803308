/* The two USB host instances: port USB1 on the HS controller, port USB2 on the FS controller. */
#ifndef USB_HOST_H_
#define USB_HOST_H_

#include "usbh_core.h"

#ifdef __cplusplus
extern "C" {
#endif

extern USBH_HandleTypeDef hUsbHostHS;
extern USBH_HandleTypeDef hUsbHostFS;

#ifdef __cplusplus
}
#endif

#endif /* USB_HOST_H_ */
