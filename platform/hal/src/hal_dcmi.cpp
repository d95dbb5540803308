// The camera interface on its model: set-up keeps the program's settings; a capture runs on the
// DMA stream the MSP hook linked, into the program's buffer; a stop ends the capture where it is.
// The frame event and errors reach the handle's callbacks from the interface's interrupt.
#include "devices/dcmi.h"
#include "hal_dma.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

namespace {

// Where the driver points the stream: the interface's data register.
constexpr std::uintptr_t kDr = 0x48020028;

dev::Dcmi* interface_of(const DCMI_HandleTypeDef* h) {
  return h != nullptr && h->Instance == DCMI ? model<dev::Dcmi, "DCMI">() : nullptr;
}

DCMI_HandleTypeDef* owner(DMA_HandleTypeDef* hdma) { return static_cast<DCMI_HandleTypeDef*>(hdma->Parent); }

void call(void (*cb)(DCMI_HandleTypeDef*), DCMI_HandleTypeDef* h) {
  if (cb != nullptr) cb(h);
}

void stream_error(DMA_HandleTypeDef* hdma) {
  DCMI_HandleTypeDef* h = owner(hdma);
  // A FIFO error alone is not worth stopping for.
  if (hdma->ErrorCode == HAL_DMA_ERROR_FE) return;
  h->State = HAL_DCMI_STATE_READY;
  h->ErrorCode = h->ErrorCode | HAL_DCMI_ERROR_DMA;
  call(h->ErrorCallback, h);
}

}  // namespace

extern "C" {

DCMI_TypeDef bt_dcmi = {0};

__attribute__((weak)) void HAL_DCMI_MspInit(DCMI_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_DCMI_FrameEventCallback(DCMI_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_DCMI_ErrorCallback(DCMI_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_DCMI_Init(DCMI_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State == HAL_DCMI_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    h->FrameEventCallback = HAL_DCMI_FrameEventCallback;
    h->ErrorCallback = HAL_DCMI_ErrorCallback;
    HAL_DCMI_MspInit(h);
  }
  if (dev::Dcmi* d = interface_of(h)) {
    d->stop();
    d->configure({h->Init.SynchroMode == DCMI_SYNCHRO_HARDWARE, h->Init.PCKPolarity == DCMI_PCKPOLARITY_RISING,
                  h->Init.VSPolarity == DCMI_VSPOLARITY_HIGH, h->Init.HSPolarity == DCMI_HSPOLARITY_HIGH, 8});
  }
  h->ErrorCode = HAL_DCMI_ERROR_NONE;
  h->State = HAL_DCMI_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_DCMI_Start_DMA(DCMI_HandleTypeDef* h, uint32_t DCMI_Mode, uintptr_t pData, uint32_t Length) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->Lock == HAL_LOCKED) return HAL_BUSY;
  if (h->State != HAL_DCMI_STATE_READY || h->DMA_Handle == nullptr) return HAL_ERROR;
  if (Length == 0 || Length > 0xFFFF || (DCMI_Mode != DCMI_MODE_SNAPSHOT && DCMI_Mode != DCMI_MODE_CONTINUOUS)) {
    return HAL_ERROR;
  }
  h->Lock = HAL_LOCKED;
  h->State = HAL_DCMI_STATE_BUSY;
  h->ErrorCode = HAL_DCMI_ERROR_NONE;
  h->XferCount = 0;
  h->XferSize = Length;
  h->DMA_Handle->Parent = h;
  h->DMA_Handle->XferCpltCallback = nullptr;
  h->DMA_Handle->XferHalfCpltCallback = nullptr;
  h->DMA_Handle->XferErrorCallback = stream_error;
  if (hal::dma_start(h->DMA_Handle, kDr, pData, Length, true) != HAL_OK) {
    h->ErrorCode = HAL_DCMI_ERROR_DMA;
    h->State = HAL_DCMI_STATE_READY;
    h->Lock = HAL_UNLOCKED;
    return HAL_ERROR;
  }
  if (dev::Dcmi* d = interface_of(h)) {
    d->clear(dev::Dcmi::kFrame | dev::Dcmi::kOverrun);
    d->set_interrupts(dev::Dcmi::kFrame | dev::Dcmi::kOverrun);
    d->start(DCMI_Mode == DCMI_MODE_SNAPSHOT);
  }
  h->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_DCMI_Stop(DCMI_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->Lock == HAL_LOCKED) return HAL_BUSY;
  h->Lock = HAL_LOCKED;
  // The capture ends where it is: what the stream has written stays, the rest is the old picture.
  if (dev::Dcmi* d = interface_of(h)) {
    d->stop();
    d->set_interrupts(0);
    d->clear(dev::Dcmi::kFrame | dev::Dcmi::kOverrun);
  }
  if (h->DMA_Handle != nullptr && HAL_DMA_GetState(h->DMA_Handle) == HAL_DMA_STATE_BUSY) {
    HAL_DMA_Abort(h->DMA_Handle);
  }
  h->State = HAL_DCMI_STATE_READY;
  h->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

void HAL_DCMI_IRQHandler(DCMI_HandleTypeDef* h) {
  dev::Dcmi* d = interface_of(h);
  if (d == nullptr) return;
  cpu().spend(hal::kRegisterCost);
  const std::uint32_t flags = d->status() & d->interrupts();
  d->clear(flags);
  if ((flags & dev::Dcmi::kOverrun) != 0) {
    h->ErrorCode = h->ErrorCode | HAL_DCMI_ERROR_OVR;
    h->State = HAL_DCMI_STATE_ERROR;
    call(h->ErrorCallback, h);
  }
  if ((flags & dev::Dcmi::kFrame) != 0) {
    // A snapshot is over with its frame.
    if (!d->capturing()) {
      d->set_interrupts(0);
      h->State = HAL_DCMI_STATE_READY;
    }
    call(h->FrameEventCallback, h);
  }
}

HAL_DCMI_StateTypeDef HAL_DCMI_GetState(DCMI_HandleTypeDef* h) { return h->State; }
uint32_t HAL_DCMI_GetError(DCMI_HandleTypeDef* h) { return h->ErrorCode; }

}  // extern "C"
