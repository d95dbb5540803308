/* DSI host: set up at start-up; the display port drives the panel through it. */
#ifndef STM32H7XX_HAL_DSI_H_
#define STM32H7XX_HAL_DSI_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the interface for bringing up a DSI video link and sending commands to a panel over it.
   One handle carries the instance, the basic lane settings and the driver state; the PLL, timeout,
   PHY timing and video settings travel in structures of their own, one per configuration call. The
   link is initialised and configured first, then started, and the two write functions then carry
   panel commands. DSI stands for the address of a single global object. */
typedef struct { uint32_t index; } DSI_TypeDef;
extern DSI_TypeDef bt_dsi;
#define DSI (&bt_dsi)

typedef struct {
  uint32_t AutomaticClockLaneControl;
  uint32_t TXEscapeCkdiv;
  /* Takes a coded value, the lane count minus one: two lanes are DSI_TWO_DATA_LANES, which is 1. A
     literal 2 would not select two lanes. */
  uint32_t NumberOfLanes;
} DSI_InitTypeDef;

/* PLLNDIV is a plain multiplier, while the two dividers take the DSI_PLL_IN_DIVx and
   DSI_PLL_OUT_DIVx codes. Input divider 2 is coded as 2, but output divider 2 as 0x00010000, so
   the two families must not be swapped. */
typedef struct {
  uint32_t PLLNDIV;
  uint32_t PLLIDF;
  uint32_t PLLODF;
} DSI_PLLInitTypeDef;

typedef struct {
  uint32_t TimeoutCkdiv;
  uint32_t HighSpeedTransmissionTimeout;
  uint32_t LowPowerReceptionTimeout;
  uint32_t HighSpeedReadTimeout;
  uint32_t LowPowerReadTimeout;
  uint32_t HighSpeedWriteTimeout;
  uint32_t HighSpeedWritePrespMode;
  uint32_t LowPowerWriteTimeout;
  uint32_t BTATimeout;
} DSI_HOST_TimeoutTypeDef;

typedef struct {
  uint32_t ClockLaneHS2LPTime;
  uint32_t ClockLaneLP2HSTime;
  uint32_t DataLaneHS2LPTime;
  uint32_t DataLaneLP2HSTime;
  uint32_t DataLaneMaxReadTime;
  uint32_t StopWaitTime;
} DSI_PHY_TimerTypeDef;

typedef struct {
  uint32_t VirtualChannelID;
  uint32_t ColorCoding;
  uint32_t LooselyPacked;
  uint32_t Mode;
  uint32_t PacketSize;
  uint32_t NumberOfChunks;
  uint32_t NullPacketSize;
  uint32_t HSPolarity;
  uint32_t VSPolarity;
  uint32_t DEPolarity;
  uint32_t HorizontalSyncActive;
  uint32_t HorizontalBackPorch;
  /* Length of the whole line, sync and both porches included, in lane byte clock cycles rather
     than pixels. That is why there is no horizontal front porch field, although the vertical
     timing has one. For example, 800 pixel clocks at 25 MHz with a 50 MHz byte clock give 1600. */
  uint32_t HorizontalLine;
  uint32_t VerticalSyncActive;
  uint32_t VerticalBackPorch;
  uint32_t VerticalFrontPorch;
  uint32_t VerticalActive;
  uint32_t LPCommandEnable;
  uint32_t LPLargestPacketSize;
  uint32_t LPVACTLargestPacketSize;
  uint32_t LPHorizontalFrontPorchEnable;
  uint32_t LPHorizontalBackPorchEnable;
  uint32_t LPVerticalActiveEnable;
  uint32_t LPVerticalFrontPorchEnable;
  uint32_t LPVerticalBackPorchEnable;
  uint32_t LPVerticalSyncActiveEnable;
  uint32_t FrameBTAAcknowledgeEnable;
} DSI_VidCfgTypeDef;

typedef struct {
  DSI_TypeDef *Instance;
  DSI_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile uint32_t State;
  volatile uint32_t ErrorCode;
  uint32_t ErrorMsk;
} DSI_HandleTypeDef;

#define DSI_AUTO_CLK_LANE_CTRL_DISABLE 0x00000000U
#define DSI_ONE_DATA_LANE 0U
#define DSI_TWO_DATA_LANES 1U
#define DSI_PLL_IN_DIV1 0x00000001U
#define DSI_PLL_IN_DIV2 0x00000002U
#define DSI_PLL_IN_DIV3 0x00000003U
#define DSI_PLL_OUT_DIV1 0x00000000U
#define DSI_PLL_OUT_DIV2 0x00010000U
#define DSI_HS_PM_DISABLE 0x00000000U
/* The five timing names count from 0 to 4 and select one timing each. They are not bits, so
   HAL_DSI_SetPHYTimings needs a separate call for each timing. */
#define DSI_TCLK_POST 0x00000000U
#define DSI_TLPX_CLK 0x00000001U
#define DSI_THS_PREPARE 0x00000002U
#define DSI_THS_ZERO 0x00000003U
#define DSI_THS_TRAIL 0x00000004U
#define DSI_FLOW_CONTROL_CRC_RX 0x00000001U
#define DSI_FLOW_CONTROL_ECC_RX 0x00000002U
#define DSI_FLOW_CONTROL_BTA 0x00000004U
#define DSI_FLOW_CONTROL_EOTP_RX 0x00000008U
#define DSI_FLOW_CONTROL_EOTP_TX 0x00000010U
/* These are bits, unlike the timing selectors: 0x01, 0x02, 0x04, 0x08 and 0x10 together make 0x1F. */
#define DSI_FLOW_CONTROL_ALL 0x0000001FU
#define DSI_ERROR_NONE 0x00000000U
#define DSI_RGB565 0x00000000U
#define DSI_RGB888 0x00000005U
#define DSI_LOOSELY_PACKED_DISABLE 0x00000000U
#define DSI_VID_MODE_NB_PULSES 0U
#define DSI_VID_MODE_NB_EVENTS 1U
#define DSI_VID_MODE_BURST 2U
#define DSI_HSYNC_ACTIVE_HIGH 0x00000000U
#define DSI_HSYNC_ACTIVE_LOW 0x00000004U
#define DSI_VSYNC_ACTIVE_HIGH 0x00000000U
#define DSI_VSYNC_ACTIVE_LOW 0x00000002U
#define DSI_DATA_ENABLE_ACTIVE_HIGH 0x00000000U
#define DSI_DATA_ENABLE_ACTIVE_LOW 0x00000001U
#define DSI_LP_COMMAND_ENABLE 0x00008000U
#define DSI_LP_COMMAND_DISABLE 0x00000000U
#define DSI_LP_HFP_ENABLE 0x00000200U
#define DSI_LP_HBP_ENABLE 0x00000400U
#define DSI_LP_VACT_ENABLE 0x00000100U
#define DSI_LP_VFP_ENABLE 0x00000080U
#define DSI_LP_VBP_ENABLE 0x00000040U
#define DSI_LP_VSYNC_ENABLE 0x00000020U
#define DSI_FBTAA_DISABLE 0x00000000U
/* Packet data types from the MIPI DSI standard. For DCS the suffix counts parameters after the
   command byte, so P1 carries two bytes; for generic writes it counts all bytes, so P2 carries two
   as well. */
#define DSI_DCS_SHORT_PKT_WRITE_P0 0x00000005U
#define DSI_DCS_SHORT_PKT_WRITE_P1 0x00000015U
#define DSI_DCS_LONG_PKT_WRITE 0x00000039U
#define DSI_GEN_SHORT_PKT_WRITE_P1 0x00000013U
#define DSI_GEN_SHORT_PKT_WRITE_P2 0x00000023U
#define DSI_GEN_LONG_PKT_WRITE 0x00000029U

HAL_StatusTypeDef HAL_DSI_Init(DSI_HandleTypeDef *hdsi, DSI_PLLInitTypeDef *PLLInit);
HAL_StatusTypeDef HAL_DSI_ConfigHostTimeouts(DSI_HandleTypeDef *hdsi, DSI_HOST_TimeoutTypeDef *HostTimeouts);
HAL_StatusTypeDef HAL_DSI_ConfigPhyTimer(DSI_HandleTypeDef *hdsi, DSI_PHY_TimerTypeDef *PhyTimers);
HAL_StatusTypeDef HAL_DSI_ConfigFlowControl(DSI_HandleTypeDef *hdsi, uint32_t FlowControl);
HAL_StatusTypeDef HAL_DSI_SetLowPowerRXFilter(DSI_HandleTypeDef *hdsi, uint32_t Frequency);
HAL_StatusTypeDef HAL_DSI_ConfigErrorMonitor(DSI_HandleTypeDef *hdsi, uint32_t ActiveErrors);
HAL_StatusTypeDef HAL_DSI_ConfigVideoMode(DSI_HandleTypeDef *hdsi, DSI_VidCfgTypeDef *VidCfg);
HAL_StatusTypeDef HAL_DSI_SetGenericVCID(DSI_HandleTypeDef *hdsi, uint32_t VirtualChannelID);
HAL_StatusTypeDef HAL_DSI_SetPHYTimings(DSI_HandleTypeDef *hdsi, uint32_t Timing, FunctionalState State, uint32_t Value);
HAL_StatusTypeDef HAL_DSI_Start(DSI_HandleTypeDef *hdsi);
HAL_StatusTypeDef HAL_DSI_ShortWrite(DSI_HandleTypeDef *hdsi, uint32_t ChannelID, uint32_t Mode, uint32_t Param1, uint32_t Param2);
/* Param1 goes out first, normally as the DCS command, and NbParams counts only the bytes in
   ParametersTable. Command 0x2A with four bytes uses NbParams 4 and makes a five-byte payload. */
HAL_StatusTypeDef HAL_DSI_LongWrite(DSI_HandleTypeDef *hdsi, uint32_t ChannelID, uint32_t Mode, uint32_t NbParams, uint32_t Param1, uint8_t *ParametersTable);
void HAL_DSI_MspInit(DSI_HandleTypeDef *hdsi);

#ifdef __cplusplus
}
#endif

#endif
