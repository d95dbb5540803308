// Peripherals that the start-up configures and that no model drives yet: their set-up keeps the
// program's settings in the handle and runs the program's MSP hook, as the driver does.
#include "hal_internal.h"

using hal::cpu;

extern "C" {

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

// The program never starts the counter, so no flag can be standing: the handler has nothing to
// acknowledge.
void HAL_LPTIM_IRQHandler(LPTIM_HandleTypeDef* h) {
  if (h == nullptr) return;
  cpu().spend(hal::kCallCost);
}

}  // extern "C"
