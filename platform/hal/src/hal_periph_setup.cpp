// Peripherals that the start-up configures and that no model drives yet: their set-up keeps the
// program's settings in the handle and runs the program's MSP hook, as the driver does.
#include "hal_internal.h"

using hal::cpu;

extern "C" {

I2C_TypeDef bt_i2c1 = {1};
I2C_TypeDef bt_i2c3 = {3};
__attribute__((weak)) void HAL_I2C_MspInit(I2C_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == HAL_I2C_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_I2C_MspInit(h);
  }
  h->State = HAL_I2C_STATE_READY;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

I2S_TypeDef bt_spi2 = {2};
HAL_StatusTypeDef HAL_I2CEx_ConfigAnalogFilter(I2C_HandleTypeDef* h, uint32_t filter) {
  BT_HAL_FAIL_POINT();
  h->AnalogFilter = filter;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_I2CEx_ConfigDigitalFilter(I2C_HandleTypeDef* h, uint32_t filter) {
  BT_HAL_FAIL_POINT();
  h->DigitalFilter = filter;
  return HAL_OK;
}

__attribute__((weak)) void HAL_I2S_MspInit(I2S_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_I2S_Init(I2S_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_I2S_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

LTDC_TypeDef bt_ltdc = {0};
__attribute__((weak)) void HAL_LTDC_MspInit(LTDC_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_LTDC_Init(LTDC_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_LTDC_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

DMA2D_TypeDef bt_dma2d = {0};
__attribute__((weak)) void HAL_DMA2D_MspInit(DMA2D_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_DMA2D_Init(DMA2D_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_DMA2D_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

DCMI_TypeDef bt_dcmi = {0};
__attribute__((weak)) void HAL_DCMI_MspInit(DCMI_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_DCMI_Init(DCMI_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_DCMI_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

LPTIM_TypeDef bt_lptim1 = {1};
__attribute__((weak)) void HAL_LPTIM_MspInit(LPTIM_HandleTypeDef* h) { (void)h; }
HAL_StatusTypeDef HAL_LPTIM_Init(LPTIM_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_LPTIM_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

DSI_TypeDef bt_dsi = {0};
__attribute__((weak)) void HAL_DSI_MspInit(DSI_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_DSI_Init(DSI_HandleTypeDef* h, DSI_PLLInitTypeDef* pll) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr || pll == nullptr) return HAL_ERROR;
  if (h->State == 0) {
    h->Lock = HAL_UNLOCKED;
    HAL_DSI_MspInit(h);
  }
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

#define BT_DSI_SETTING(call, ...)              \
  HAL_StatusTypeDef call(DSI_HandleTypeDef* h, __VA_ARGS__) { \
    BT_HAL_FAIL_POINT();                       \
    (void)h;                                   \
    cpu().spend(hal::kCallCost);               \
    return HAL_OK;                             \
  }
BT_DSI_SETTING(HAL_DSI_ConfigHostTimeouts, DSI_HOST_TimeoutTypeDef*)
BT_DSI_SETTING(HAL_DSI_ConfigPhyTimer, DSI_PHY_TimerTypeDef*)
BT_DSI_SETTING(HAL_DSI_ConfigFlowControl, uint32_t)
BT_DSI_SETTING(HAL_DSI_SetLowPowerRXFilter, uint32_t)
BT_DSI_SETTING(HAL_DSI_ConfigErrorMonitor, uint32_t)
BT_DSI_SETTING(HAL_DSI_ConfigVideoMode, DSI_VidCfgTypeDef*)
BT_DSI_SETTING(HAL_DSI_SetGenericVCID, uint32_t)
BT_DSI_SETTING(HAL_DSI_SetPHYTimings, uint32_t, FunctionalState, uint32_t)

HAL_StatusTypeDef HAL_LTDC_ConfigLayer(LTDC_HandleTypeDef* h, LTDC_LayerCfgTypeDef* cfg, uint32_t layer) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr || cfg == nullptr || layer > 1) return HAL_ERROR;
  h->LayerCfg[layer] = *cfg;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_LTDC_Reload(LTDC_HandleTypeDef* h, uint32_t type) {
  BT_HAL_FAIL_POINT();
  (void)h;
  (void)type;
  cpu().spend(hal::kRegisterCost);
  return HAL_OK;
}

FDCAN_GlobalTypeDef bt_fdcan1 = {1};
__attribute__((weak)) void HAL_FDCAN_MspInit(FDCAN_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_FDCAN_Init(FDCAN_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == HAL_FDCAN_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_FDCAN_MspInit(h);
  }
  h->State = HAL_FDCAN_STATE_READY;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

SDMMC_TypeDef bt_sdmmc1 = {1};
__attribute__((weak)) void HAL_SD_MspInit(SD_HandleTypeDef* h) { (void)h; }

// No card model is plugged in yet: identification finds no card, which the start-up tolerates.
__attribute__((weak)) HAL_StatusTypeDef HAL_SD_Init(SD_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->State == HAL_SD_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_SD_MspInit(h);
  }
  cpu().spend(sim::kMs);
  h->State = HAL_SD_STATE_RESET;
  return HAL_ERROR;
}

DMA_Stream_TypeDef bt_dma1_streams[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  h->State = 1;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

void HAL_DMA_IRQHandler(DMA_HandleTypeDef* h) { (void)h; }

}  // extern "C"
