/* USB OTG HS and FS controllers in host mode. */
#ifndef STM32H7XX_HAL_HCD_H_
#define STM32H7XX_HAL_HCD_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the USB host controller interface, built around channels that each serve one device
   endpoint. A channel is set up with address, endpoint, speed and type, and transfers are then
   submitted on it. The interrupt handler moves them forward and reports port and transfer changes
   through callbacks. Channel state lives in the handle's hc array, from which the URB state and
   transfer count are read. */
typedef struct { uint32_t index; } USB_OTG_GlobalTypeDef;
extern USB_OTG_GlobalTypeDef bt_usb_otg_hs;
extern USB_OTG_GlobalTypeDef bt_usb_otg_fs;
#define USB_OTG_HS (&bt_usb_otg_hs)
#define USB_OTG_FS (&bt_usb_otg_fs)
typedef USB_OTG_GlobalTypeDef HCD_TypeDef;

#define USB_OTG_ULPI_PHY 1U
#define USB_OTG_EMBEDDED_PHY 2U
#define HCD_PHY_ULPI USB_OTG_ULPI_PHY
#define HCD_PHY_EMBEDDED USB_OTG_EMBEDDED_PHY

#define HCD_SPEED_HIGH 0U
#define HCD_SPEED_FULL 1U
#define HCD_SPEED_LOW 2U

#define EP_TYPE_CTRL 0U
#define EP_TYPE_ISOC 1U
#define EP_TYPE_BULK 2U
#define EP_TYPE_INTR 3U

/* The codes do not follow the names: DATA1 is 2 and DATA2 is 1. Use the names instead of computing
   a PID from a toggle bit. */
#define HC_PID_DATA0 0U
#define HC_PID_DATA2 1U
#define HC_PID_DATA1 2U
#define HC_PID_SETUP 3U

typedef enum {
  HAL_HCD_STATE_RESET = 0x00,
  HAL_HCD_STATE_READY = 0x01,
  HAL_HCD_STATE_ERROR = 0x02,
  HAL_HCD_STATE_BUSY = 0x03,
  HAL_HCD_STATE_TIMEOUT = 0x04
} HCD_StateTypeDef;

typedef enum { URB_IDLE = 0, URB_DONE, URB_NOTREADY, URB_NYET, URB_ERROR, URB_STALL } HCD_URBStateTypeDef;

typedef enum {
  HC_IDLE = 0,
  HC_XFRC,
  HC_HALTED,
  HC_NAK,
  HC_NYET,
  HC_STALL,
  HC_XACTERR,
  HC_BBLERR,
  HC_DATATGLERR
} HCD_HCStateTypeDef;

typedef struct {
  uint32_t dev_endpoints;
  /* Must not exceed 16, the number of entries in the handle's hc array. */
  uint32_t Host_channels;
  uint32_t speed;
  uint32_t dma_enable;
  uint32_t ep0_mps;
  uint32_t phy_itface;
  uint32_t Sof_enable;
  uint32_t low_power_enable;
  uint32_t lpm_enable;
  uint32_t battery_charging_enable;
  uint32_t vbus_sensing_enable;
  uint32_t use_dedicated_ep1;
  uint32_t use_external_vbus;
} HCD_InitTypeDef;

typedef struct {
  uint8_t dev_addr;
  uint8_t ch_num;
  uint8_t ep_num;
  uint8_t ep_is_in;
  uint8_t speed;
  uint8_t do_ping;
  uint8_t process_ping;
  uint8_t ep_type;
  uint16_t max_packet;
  uint8_t data_pid;
  uint8_t *xfer_buff;
  uint32_t XferSize;
  uint32_t xfer_len;
  uint32_t xfer_count;
  /* Each direction keeps its own toggle, which selects DATA0 or DATA1 for the next packet. */
  uint8_t toggle_in;
  uint8_t toggle_out;
  uint32_t dma_addr;
  uint32_t ErrCnt;
  HCD_URBStateTypeDef urb_state;
  HCD_HCStateTypeDef state;
} HCD_HCTypeDef;

typedef struct {
  HCD_TypeDef *Instance;
  HCD_InitTypeDef Init;
  HCD_HCTypeDef hc[16];
  HAL_LockTypeDef Lock;
  __IO HCD_StateTypeDef State;
  __IO uint32_t ErrorCode;
  /* Free for the layer above, which can find its own object from the handle inside a callback. */
  void *pData;
} HCD_HandleTypeDef;

HAL_StatusTypeDef HAL_HCD_Init(HCD_HandleTypeDef *hhcd);
void HAL_HCD_MspInit(HCD_HandleTypeDef *hhcd);
/* Bit 7 of epnum gives the direction, so 0x81 is IN endpoint 1 and 0x01 is OUT endpoint 1. */
HAL_StatusTypeDef HAL_HCD_HC_Init(HCD_HandleTypeDef *hhcd, uint8_t ch_num, uint8_t epnum, uint8_t dev_address,
                                  uint8_t speed, uint8_t ep_type, uint16_t mps);
HAL_StatusTypeDef HAL_HCD_HC_Halt(HCD_HandleTypeDef *hhcd, uint8_t ch_num);
/* Only starts the transfer, so pbuff must stay valid until the URB state shows the outcome.
   direction is 1 for IN and 0 for OUT; token is 0 for a SETUP packet and 1 for data. */
HAL_StatusTypeDef HAL_HCD_HC_SubmitRequest(HCD_HandleTypeDef *hhcd, uint8_t ch_num, uint8_t direction,
                                           uint8_t ep_type, uint8_t token, uint8_t *pbuff, uint16_t length,
                                           uint8_t do_ping);
void HAL_HCD_IRQHandler(HCD_HandleTypeDef *hhcd);
HAL_StatusTypeDef HAL_HCD_Start(HCD_HandleTypeDef *hhcd);
HAL_StatusTypeDef HAL_HCD_Stop(HCD_HandleTypeDef *hhcd);
HAL_StatusTypeDef HAL_HCD_ResetPort(HCD_HandleTypeDef *hhcd);
HCD_URBStateTypeDef HAL_HCD_HC_GetURBState(HCD_HandleTypeDef *hhcd, uint8_t chnum);
uint32_t HAL_HCD_HC_GetXferCount(HCD_HandleTypeDef *hhcd, uint8_t chnum);
uint32_t HAL_HCD_GetCurrentFrame(HCD_HandleTypeDef *hhcd);
uint32_t HAL_HCD_GetCurrentSpeed(HCD_HandleTypeDef *hhcd);

/* Called from HAL_HCD_IRQHandler, in interrupt context. */
void HAL_HCD_SOF_Callback(HCD_HandleTypeDef *hhcd);
void HAL_HCD_Connect_Callback(HCD_HandleTypeDef *hhcd);
void HAL_HCD_Disconnect_Callback(HCD_HandleTypeDef *hhcd);
void HAL_HCD_PortEnabled_Callback(HCD_HandleTypeDef *hhcd);
void HAL_HCD_PortDisabled_Callback(HCD_HandleTypeDef *hhcd);
void HAL_HCD_HC_NotifyURBChange_Callback(HCD_HandleTypeDef *hhcd, uint8_t chnum, HCD_URBStateTypeDef urb_state);

#ifdef __cplusplus
}
#endif

#endif
