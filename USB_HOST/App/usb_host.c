/*
 * Defines the host handle of each port, zero-filled at start-up.
 */
#include "usb_host.h"

USBH_HandleTypeDef hUsbHostHS;
USBH_HandleTypeDef hUsbHostFS;
