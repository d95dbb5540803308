// The driver layer and the host library as the board's low-level driver meets them, recorded: each
// call is kept with its arguments, and the results are what the test sets.
#include "fake_hal.h"

// The one recorder behind the fakes below; a test clears it by assigning a fresh FakeHal, so
// results and records fall back to their defaults together.
FakeHal g_fake;

extern "C" {

// The place in this array is the port number a test sees: port B is element 1.
GPIO_TypeDef bt_gpio_ports[11];
USB_OTG_GlobalTypeDef bt_usb_otg_hs = {0};
USB_OTG_GlobalTypeDef bt_usb_otg_fs = {1};

// Counts the call and returns, so the driver code that called it runs on.
void Error_Handler(void) { ++g_fake.error_handler; }
void bt_rcc_clock(BtRccClock, int) {}
void HAL_GPIO_Init(GPIO_TypeDef*, GPIO_InitTypeDef*) {}
// The port is stored as its distance from the start of bt_gpio_ports, so the pointer must point
// into that array.
void HAL_GPIO_WritePin(GPIO_TypeDef* port, uint16_t pin, GPIO_PinState state) {
  g_fake.pins.push_back({static_cast<int>(port - bt_gpio_ports), pin, state == GPIO_PIN_SET});
}
void HAL_NVIC_SetPriority(IRQn_Type, uint32_t, uint32_t) {}
void HAL_NVIC_EnableIRQ(IRQn_Type) {}
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef*) { return HAL_OK; }
void HAL_PWREx_EnableUSBVoltageDetector(void) {}
// Takes no time: the requested milliseconds are recorded and the caller goes on at once.
void HAL_Delay(uint32_t ms) { g_fake.delays.push_back(ms); }

// The handle is recorded before the status is returned, so an init that is set to fail still shows
// up in inits.
HAL_StatusTypeDef HAL_HCD_Init(HCD_HandleTypeDef* h) {
  g_fake.inits.push_back(h);
  return g_fake.status;
}
HAL_StatusTypeDef HAL_HCD_Start(HCD_HandleTypeDef*) { return g_fake.status; }
HAL_StatusTypeDef HAL_HCD_Stop(HCD_HandleTypeDef*) { return g_fake.status; }
HAL_StatusTypeDef HAL_HCD_ResetPort(HCD_HandleTypeDef*) { return g_fake.status; }
uint32_t HAL_HCD_GetCurrentFrame(HCD_HandleTypeDef*) { return g_fake.frame; }
uint32_t HAL_HCD_GetCurrentSpeed(HCD_HandleTypeDef*) { return g_fake.speed; }
// The result comes from the handle's own channel entry, which a test fills in beforehand; ch is
// not range-checked.
uint32_t HAL_HCD_HC_GetXferCount(HCD_HandleTypeDef* h, uint8_t ch) { return h->hc[ch].xfer_count; }
HCD_URBStateTypeDef HAL_HCD_HC_GetURBState(HCD_HandleTypeDef* h, uint8_t ch) { return h->hc[ch].urb_state; }
HAL_StatusTypeDef HAL_HCD_HC_Init(HCD_HandleTypeDef* h, uint8_t ch, uint8_t ep, uint8_t addr, uint8_t speed,
                                  uint8_t type, uint16_t mps) {
  g_fake.calls.push_back({"HC_Init", h, {ch, ep, addr, speed, type, mps}});
  return g_fake.status;
}
HAL_StatusTypeDef HAL_HCD_HC_Halt(HCD_HandleTypeDef* h, uint8_t ch) {
  g_fake.calls.push_back({"HC_Halt", h, {ch}});
  return g_fake.status;
}
// The buffer pointer does not fit the list of unsigned arguments, so it goes to last_buffer, where
// a later submit replaces it; the bytes are not copied.
HAL_StatusTypeDef HAL_HCD_HC_SubmitRequest(HCD_HandleTypeDef* h, uint8_t ch, uint8_t dir, uint8_t type, uint8_t token,
                                           uint8_t* buf, uint16_t len, uint8_t ping) {
  g_fake.calls.push_back({"HC_SubmitRequest", h, {ch, dir, type, token, len, ping}});
  g_fake.last_buffer = buf;
  return g_fake.status;
}

void USBH_LL_SetTimer(USBH_HandleTypeDef* p, uint32_t t) { g_fake.library.push_back({"SetTimer", p, t}); }
void USBH_LL_IncTimer(USBH_HandleTypeDef* p) { g_fake.library.push_back({"IncTimer", p, 0}); }
void USBH_LL_Connect(USBH_HandleTypeDef* p) { g_fake.library.push_back({"Connect", p, 0}); }
void USBH_LL_Disconnect(USBH_HandleTypeDef* p) { g_fake.library.push_back({"Disconnect", p, 0}); }
void USBH_LL_PortEnabled(USBH_HandleTypeDef* p) { g_fake.library.push_back({"PortEnabled", p, 0}); }
void USBH_LL_PortDisabled(USBH_HandleTypeDef* p) { g_fake.library.push_back({"PortDisabled", p, 0}); }
// Answers USBH_OK whatever g_fake.status holds.
USBH_StatusTypeDef USBH_LL_NotifyURBChange(USBH_HandleTypeDef* p) {
  g_fake.library.push_back({"NotifyURBChange", p, 0});
  return USBH_OK;
}

}  // extern "C"
