/* Low-level driver of the USB host library: each USBH_LL_ call goes to the HAL host controller
 * driver of the host's port, and the controller's callbacks go back into the library. */
#include "usbh_conf.h"

#include "usbh_core.h"
#include "usbh_platform.h"

/* One controller handle per port. USBH_LL_Init links each to its host through the pData field on
   both sides, so interrupts find the host and library calls find the controller. */
HCD_HandleTypeDef hhcd_USB_OTG_HS;
HCD_HandleTypeDef hhcd_USB_OTG_FS;

USBH_StatusTypeDef USBH_Get_USB_Status(HAL_StatusTypeDef hal_status);

/* ---- controller set-up hook */

/* Both ports take the 48 MHz kernel clock from HSI48 and need the USB supply detector. */
static void usbKernelClockAndSupply(void)
{
  /* Runs once for each port that is set up. Both runs select the same clock source, so the order
     of the ports does not matter. */
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};
  PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_USB;
  PeriphClkInitStruct.UsbClockSelection = RCC_USBCLKSOURCE_HSI48;
  if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
  {
    Error_Handler();
  }
  HAL_PWREx_EnableUSBVoltageDetector();
}

/* A port's VBUS sense input and its D-/D+ pair on the on-chip transceiver. */
static void usbPins(GPIO_TypeDef *port, uint32_t sensePin, uint32_t dataPins, uint32_t alternate)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  GPIO_InitStruct.Pin = sensePin;
  GPIO_InitStruct.Mode = GPIO_MODE_INPUT;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(port, &GPIO_InitStruct);
  /* The structure is reused: the pins are now the data pair, and Speed and Alternate count only in
     this alternate-function mode. */
  GPIO_InitStruct.Pin = dataPins;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_LOW;
  GPIO_InitStruct.Alternate = alternate;
  HAL_GPIO_Init(port, &GPIO_InitStruct);
}

/* HAL_HCD_Init calls this before it touches the controller's registers, so clocks and pins must be
   ready on return. It selects by Instance, which USBH_LL_Init therefore fills in first; any other
   instance is left alone. */
void HAL_HCD_MspInit(HCD_HandleTypeDef *hcdHandle)
{
  if (hcdHandle->Instance == USB_OTG_FS)
  {
    usbKernelClockAndSupply();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    /* PA9: VBUS sense; PA11: D-, PA12: D+ */
    usbPins(GPIOA, GPIO_PIN_9, GPIO_PIN_11 | GPIO_PIN_12, 10);
    __HAL_RCC_USB_OTG_FS_CLK_ENABLE();
    /* The callbacks run at this priority and wake the library's thread through the kernel, so it
       must stay within the range from which the kernel accepts interrupt calls. The HS port uses
       the same number, so neither port's interrupt preempts the other. */
    HAL_NVIC_SetPriority(OTG_FS_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(OTG_FS_IRQn);
  }
  else if (hcdHandle->Instance == USB_OTG_HS)
  {
    usbKernelClockAndSupply();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    /* PB13: VBUS sense; PB14: D-, PB15: D+ (the on-chip full-speed transceiver) */
    usbPins(GPIOB, GPIO_PIN_13, GPIO_PIN_14 | GPIO_PIN_15, 12);
    __HAL_RCC_USB_OTG_HS_CLK_ENABLE();
    HAL_NVIC_SetPriority(OTG_HS_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(OTG_HS_IRQn);
  }
}

/* ---- controller callbacks, in interrupt context */

void HAL_HCD_SOF_Callback(HCD_HandleTypeDef *hhcd)
{
  /* Advances the library's timer by one per frame, going on from the frame number that
     USBH_LL_Init stored. */
  USBH_LL_IncTimer((USBH_HandleTypeDef *)hhcd->pData);
}

void HAL_HCD_Connect_Callback(HCD_HandleTypeDef *hhcd)
{
  USBH_LL_Connect((USBH_HandleTypeDef *)hhcd->pData);
}

void HAL_HCD_Disconnect_Callback(HCD_HandleTypeDef *hhcd)
{
  USBH_LL_Disconnect((USBH_HandleTypeDef *)hhcd->pData);
}

void HAL_HCD_HC_NotifyURBChange_Callback(HCD_HandleTypeDef *hhcd, uint8_t chnum, HCD_URBStateTypeDef urb_state)
{
  (void)chnum;
  (void)urb_state;
  /* The library's thread reads the state itself; it only needs waking. */
  USBH_LL_NotifyURBChange((USBH_HandleTypeDef *)hhcd->pData);
}

/* After USBH_LL_ResetPort the library waits for this report before it enumerates the device. */
void HAL_HCD_PortEnabled_Callback(HCD_HandleTypeDef *hhcd)
{
  USBH_LL_PortEnabled((USBH_HandleTypeDef *)hhcd->pData);
}

void HAL_HCD_PortDisabled_Callback(HCD_HandleTypeDef *hhcd)
{
  USBH_LL_PortDisabled((USBH_HandleTypeDef *)hhcd->pData);
}

/* ---- called by the library */

USBH_StatusTypeDef USBH_LL_Init(USBH_HandleTypeDef *phost)
{
  if (phost->id == HOST_FS)
  {
    /* Both links are made before HAL_HCD_Init, which enables the interrupt through
       HAL_HCD_MspInit: a callback casts pData without checking it. */
    hhcd_USB_OTG_FS.pData = phost;
    phost->pData = &hhcd_USB_OTG_FS;

    hhcd_USB_OTG_FS.Instance = USB_OTG_FS;
    /* The library's pipe numbers are used directly as channel numbers, so they must lie between 0
       and 15. */
    hhcd_USB_OTG_FS.Init.Host_channels = 16;
    hhcd_USB_OTG_FS.Init.speed = HCD_SPEED_FULL;
    /* Without DMA the processor copies packets between the controller's FIFO and the buffers, so
       buffers need no cache maintenance. */
    hhcd_USB_OTG_FS.Init.dma_enable = DISABLE;
    hhcd_USB_OTG_FS.Init.phy_itface = HCD_PHY_EMBEDDED;
    hhcd_USB_OTG_FS.Init.Sof_enable = DISABLE;
    if (HAL_HCD_Init(&hhcd_USB_OTG_FS) != HAL_OK)
    {
      Error_Handler();
    }
    USBH_LL_SetTimer(phost, HAL_HCD_GetCurrentFrame(&hhcd_USB_OTG_FS));
  }
  if (phost->id == HOST_HS)
  {
    hhcd_USB_OTG_HS.pData = phost;
    phost->pData = &hhcd_USB_OTG_HS;

    hhcd_USB_OTG_HS.Instance = USB_OTG_HS;
    hhcd_USB_OTG_HS.Init.Host_channels = 16;
    /* The HS controller also runs at full speed, because its on-chip transceiver cannot do high
       speed. */
    hhcd_USB_OTG_HS.Init.speed = HCD_SPEED_FULL;
    hhcd_USB_OTG_HS.Init.dma_enable = DISABLE;
    hhcd_USB_OTG_HS.Init.phy_itface = USB_OTG_EMBEDDED_PHY;
    hhcd_USB_OTG_HS.Init.Sof_enable = DISABLE;
    hhcd_USB_OTG_HS.Init.low_power_enable = DISABLE;
    hhcd_USB_OTG_HS.Init.use_external_vbus = DISABLE;
    if (HAL_HCD_Init(&hhcd_USB_OTG_HS) != HAL_OK)
    {
      Error_Handler();
    }
    USBH_LL_SetTimer(phost, HAL_HCD_GetCurrentFrame(&hhcd_USB_OTG_HS));
  }
  /* A failed HAL_HCD_Init is reported through Error_Handler, not through this result. */
  return USBH_OK;
}

USBH_StatusTypeDef USBH_LL_Start(USBH_HandleTypeDef *phost)
{
  return USBH_Get_USB_Status(HAL_HCD_Start((HCD_HandleTypeDef *)phost->pData));
}

USBH_StatusTypeDef USBH_LL_Stop(USBH_HandleTypeDef *phost)
{
  return USBH_Get_USB_Status(HAL_HCD_Stop((HCD_HandleTypeDef *)phost->pData));
}

/* Translates the HAL's numeric speed code: 2 gives USBH_SPEED_LOW, while a code outside 0 to 2,
   such as 3, falls back to full speed. */
USBH_SpeedTypeDef USBH_LL_GetSpeed(USBH_HandleTypeDef *phost)
{
  USBH_SpeedTypeDef speed = USBH_SPEED_FULL;
  switch (HAL_HCD_GetCurrentSpeed((HCD_HandleTypeDef *)phost->pData))
  {
    case 0:
      speed = USBH_SPEED_HIGH;
      break;
    case 1:
      speed = USBH_SPEED_FULL;
      break;
    case 2:
      speed = USBH_SPEED_LOW;
      break;
    default:
      speed = USBH_SPEED_FULL;
      break;
  }
  return speed;
}

/* Blocks the caller while the HAL holds the reset on the bus, so it belongs in thread context. */
USBH_StatusTypeDef USBH_LL_ResetPort(USBH_HandleTypeDef *phost)
{
  return USBH_Get_USB_Status(HAL_HCD_ResetPort((HCD_HandleTypeDef *)phost->pData));
}

uint32_t USBH_LL_GetLastXferSize(USBH_HandleTypeDef *phost, uint8_t pipe)
{
  return HAL_HCD_HC_GetXferCount((HCD_HandleTypeDef *)phost->pData, pipe);
}

/* Bit 7 of epnum gives the direction: 0x81 opens endpoint 1 as IN. The HAL records this in
   ep_is_in, which the toggle functions below depend on. */
USBH_StatusTypeDef USBH_LL_OpenPipe(USBH_HandleTypeDef *phost, uint8_t pipe_num, uint8_t epnum, uint8_t dev_address,
                                    uint8_t speed, uint8_t ep_type, uint16_t mps)
{
  return USBH_Get_USB_Status(HAL_HCD_HC_Init((HCD_HandleTypeDef *)phost->pData, pipe_num, epnum, dev_address, speed, ep_type, mps));
}

/* Halts the channel only; USBH_LL_OpenPipe can set it up again for another endpoint. */
USBH_StatusTypeDef USBH_LL_ClosePipe(USBH_HandleTypeDef *phost, uint8_t pipe)
{
  return USBH_Get_USB_Status(HAL_HCD_HC_Halt((HCD_HandleTypeDef *)phost->pData, pipe));
}

/* Only starts the transfer. Its outcome comes later through USBH_LL_GetURBState, so pbuff must
   stay valid until then. */
USBH_StatusTypeDef USBH_LL_SubmitURB(USBH_HandleTypeDef *phost, uint8_t pipe, uint8_t direction, uint8_t ep_type,
                                     uint8_t token, uint8_t *pbuff, uint16_t length, uint8_t do_ping)
{
  return USBH_Get_USB_Status(
      HAL_HCD_HC_SubmitRequest((HCD_HandleTypeDef *)phost->pData, pipe, direction, ep_type, token, pbuff, length, do_ping));
}

/* The cast converts by number, so the library's URB states must keep the same values as the HAL's. */
USBH_URBStateTypeDef USBH_LL_GetURBState(USBH_HandleTypeDef *phost, uint8_t pipe)
{
  return (USBH_URBStateTypeDef)HAL_HCD_HC_GetURBState((HCD_HandleTypeDef *)phost->pData, pipe);
}

/* Zero switches the supply off, any other state on. The wait below applies in both cases and
   blocks the caller. */
USBH_StatusTypeDef USBH_LL_DriverVBUS(USBH_HandleTypeDef *phost, uint8_t state)
{
  if (phost->id == HOST_FS)
  {
    MX_DriverVbusFS(state);
  }
  if (phost->id == HOST_HS)
  {
    MX_DriverVbusHS(state);
  }
  /* Let the port supply settle before the library goes on. */
  HAL_Delay(200);
  return USBH_OK;
}

/* IN and OUT have separate toggles, so the pipe must have been opened first for ep_is_in to pick
   the right one. Toggle 0 makes the next packet DATA0, 1 makes it DATA1. */
USBH_StatusTypeDef USBH_LL_SetToggle(USBH_HandleTypeDef *phost, uint8_t pipe, uint8_t toggle)
{
  HCD_HandleTypeDef *pHandle = (HCD_HandleTypeDef *)phost->pData;
  if (pHandle->hc[pipe].ep_is_in)
  {
    pHandle->hc[pipe].toggle_in = toggle;
  }
  else
  {
    pHandle->hc[pipe].toggle_out = toggle;
  }
  return USBH_OK;
}

/* Reads back the field that USBH_LL_SetToggle writes for the same direction. */
uint8_t USBH_LL_GetToggle(USBH_HandleTypeDef *phost, uint8_t pipe)
{
  HCD_HandleTypeDef *pHandle = (HCD_HandleTypeDef *)phost->pData;
  uint8_t toggle = 0;
  if (pHandle->hc[pipe].ep_is_in)
  {
    toggle = pHandle->hc[pipe].toggle_in;
  }
  else
  {
    toggle = pHandle->hc[pipe].toggle_out;
  }
  return toggle;
}

/* Delay is in milliseconds of the HAL tick, which must keep running while the caller waits. */
void USBH_Delay(uint32_t Delay)
{
  HAL_Delay(Delay);
}

/* Busy stays distinct from failure so that callers can tell the two apart; HAL_TIMEOUT, like any
   unknown value, becomes USBH_FAIL. */
USBH_StatusTypeDef USBH_Get_USB_Status(HAL_StatusTypeDef hal_status)
{
  USBH_StatusTypeDef usb_status = USBH_OK;
  switch (hal_status)
  {
    case HAL_OK:
      usb_status = USBH_OK;
      break;
    case HAL_BUSY:
      usb_status = USBH_BUSY;
      break;
    case HAL_ERROR:
    case HAL_TIMEOUT:
    default:
      usb_status = USBH_FAIL;
      break;
  }
  return usb_status;
}
