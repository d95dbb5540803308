// Shared between the library's units: waiting in the host's thread for what the controller's
// interrupt reports.
#pragma once

#include "usbh_core.h"

namespace usbh {

// Kernel ticks a wait may last beyond its frame time-out: the host's thread also wakes by the
// kernel's clock if no frame comes (an idle bus raises none).
inline constexpr uint32_t kTickSlack = 10;

// Waits for the next message of the host's queue, at most `ticks`; false on a time-out.
bool wait_message(USBH_HandleTypeDef* phost, uint32_t ticks);
// True once the device has gone: every wait gives up.
inline bool gone(const USBH_HandleTypeDef* phost) { return phost->device.is_disconnected != 0; }
// Waits until the pipe's transfer ends, the device goes, or `timeout_ms` frames pass (URB_IDLE).
USBH_URBStateTypeDef wait_urb(USBH_HandleTypeDef* phost, uint8_t pipe, uint32_t timeout_ms);

// The pipe's next packet goes out as DATA0, as its endpoint expects after a configuration or a
// cleared halt.
inline void start_at_data0(USBH_HandleTypeDef* phost, uint8_t pipe) {
  if (USBH_LL_GetToggle(phost, pipe) != 0U) (void)USBH_LL_SetToggle(phost, pipe, 0U);
}

// Enumeration of the device on an enabled port: descriptors, address, configuration.
USBH_StatusTypeDef enumerate(USBH_HandleTypeDef* phost);
// The device's configuration and its class: set configuration, class selection and start.
void start_class(USBH_HandleTypeDef* phost);

}  // namespace usbh
