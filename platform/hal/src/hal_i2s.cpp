// I2S2, the serial audio port, on its model: set-up keeps the program's settings and derives the
// clock divider from the kernel clock as the driver does; full-duplex transfers run on the two
// DMA streams the MSP hook linked, and the handle's callbacks run from the streams' interrupts.
#include "devices/i2s.h"
#include "hal_dma.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

namespace {

// Where the driver points the streams: SPI2's transmit and receive data registers.
constexpr std::uintptr_t kTxdr = 0x40003820, kRxdr = 0x40003830;

dev::I2s* port_of(const I2S_HandleTypeDef* h) {
  return h != nullptr && h->Instance == SPI2 ? model<dev::I2s, "SPI2">() : nullptr;
}

// The stream callbacks find their I2S handle through the DMA handle's parent.
I2S_HandleTypeDef* owner(DMA_HandleTypeDef* hdma) { return static_cast<I2S_HandleTypeDef*>(hdma->Parent); }

void call(void (*cb)(I2S_HandleTypeDef*), I2S_HandleTypeDef* h) {
  if (cb != nullptr) cb(h);
}

// The receive stream paces the callbacks: on the wire a frame is received after it is sent, so
// when the receive stream is at its half or end, the transmit stream is too.
void receive_half(DMA_HandleTypeDef* hdma) {
  I2S_HandleTypeDef* h = owner(hdma);
  call(h->TxRxHalfCpltCallback, h);
}

void receive_full(DMA_HandleTypeDef* hdma) {
  I2S_HandleTypeDef* h = owner(hdma);
  // Both streams have stopped; the port itself runs on until the program stops it.
  if (hdma->Init.Mode != DMA_CIRCULAR) h->State = HAL_I2S_STATE_READY;
  call(h->TxRxCpltCallback, h);
}

void stream_error(DMA_HandleTypeDef* hdma) {
  I2S_HandleTypeDef* h = owner(hdma);
  if (dev::I2s* port = port_of(h)) {
    port->set_dma(false, false);
    port->disable();
  }
  h->ErrorCode = h->ErrorCode | HAL_I2S_ERROR_DMA;
  h->State = HAL_I2S_STATE_READY;
  call(h->ErrorCallback, h);
}

}  // namespace

extern "C" {

I2S_TypeDef bt_spi2 = {2};

__attribute__((weak)) void HAL_I2S_MspInit(I2S_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_I2SEx_TxRxCpltCallback(I2S_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_I2SEx_TxRxHalfCpltCallback(I2S_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_I2S_ErrorCallback(I2S_HandleTypeDef* h) { (void)h; }

HAL_StatusTypeDef HAL_I2S_Init(I2S_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State == HAL_I2S_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    h->TxRxCpltCallback = HAL_I2SEx_TxRxCpltCallback;
    h->TxRxHalfCpltCallback = HAL_I2SEx_TxRxHalfCpltCallback;
    h->ErrorCallback = HAL_I2S_ErrorCallback;
    // The hook selects the kernel clock that the divider below is worked out from.
    HAL_I2S_MspInit(h);
  }
  h->State = HAL_I2S_STATE_BUSY;
  const I2S_InitTypeDef& in = h->Init;
  // This port is the board's: master, full duplex, Philips, 16-bit samples.
  if (in.Mode != I2S_MODE_MASTER_FULLDUPLEX || in.Standard != I2S_STANDARD_PHILIPS ||
      in.DataFormat != I2S_DATAFORMAT_16B || in.AudioFreq == 0) {
    h->State = HAL_I2S_STATE_READY;
    return HAL_ERROR;
  }
  const bool mclk = in.MCLKOutput == I2S_MCLKOUTPUT_ENABLE;
  // Frame bits per divider step: 256 master clocks with the master clock out, else the two
  // 16-bit channels. The divider is rounded to the nearest, as the driver rounds it.
  const std::uint64_t kernel = bt_rcc_kernel_clock(RCC_PERIPHCLK_SPI123);
  const std::uint64_t per_frame = mclk ? 256 : 32;
  const std::uint64_t tenths = kernel * 10 / (per_frame * in.AudioFreq);
  const std::uint64_t divider = (tenths + 5) / 10;
  if (divider < 2 || divider > 511) {
    h->ErrorCode = HAL_I2S_ERROR_PRESCALER;
    h->State = HAL_I2S_STATE_READY;
    return HAL_ERROR;
  }
  if (dev::I2s* port = port_of(h)) {
    port->disable();
    port->configure({dev::I2sStandard::Philips, 16, 16, mclk, static_cast<unsigned>(divider)});
  }
  h->ErrorCode = HAL_I2S_ERROR_NONE;
  h->State = HAL_I2S_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_I2SEx_TransmitReceive_DMA(I2S_HandleTypeDef* h, uint16_t* pTxData, uint16_t* pRxData,
                                                uint16_t Size) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (pTxData == nullptr || pRxData == nullptr || Size == 0) return HAL_ERROR;
  if (h->Lock == HAL_LOCKED || h->State != HAL_I2S_STATE_READY) return HAL_BUSY;
  if (h->hdmatx == nullptr || h->hdmarx == nullptr) return HAL_ERROR;
  h->Lock = HAL_LOCKED;
  h->pTxBuffPtr = pTxData;
  h->pRxBuffPtr = pRxData;
  h->State = HAL_I2S_STATE_BUSY_TX_RX;
  h->ErrorCode = HAL_I2S_ERROR_NONE;
  h->hdmarx->Parent = h;
  h->hdmatx->Parent = h;
  h->hdmarx->XferHalfCpltCallback = receive_half;
  h->hdmarx->XferCpltCallback = receive_full;
  h->hdmarx->XferErrorCallback = stream_error;
  h->hdmatx->XferHalfCpltCallback = nullptr;
  h->hdmatx->XferCpltCallback = nullptr;
  h->hdmatx->XferErrorCallback = stream_error;
  const auto fail = [h] {
    h->ErrorCode = h->ErrorCode | HAL_I2S_ERROR_DMA;
    h->State = HAL_I2S_STATE_READY;
    h->Lock = HAL_UNLOCKED;
    return HAL_ERROR;
  };
  if (hal::dma_start(h->hdmarx, kRxdr, reinterpret_cast<std::uintptr_t>(pRxData), Size, true) != HAL_OK) return fail();
  if (hal::dma_start(h->hdmatx, reinterpret_cast<std::uintptr_t>(pTxData), kTxdr, Size, true) != HAL_OK) {
    HAL_DMA_Abort(h->hdmarx);
    return fail();
  }
  // The requests on, then the port: its first frame asks the transmit stream for data.
  if (dev::I2s* port = port_of(h)) {
    port->clear(dev::I2s::kOverrun | dev::I2s::kUnderrun);
    port->set_dma(true, true);
    port->set_error_interrupts(true);
    port->enable();
  }
  h->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_I2S_DMAStop(I2S_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  // The port stops first, so that no frame meets a stream that is gone.
  if (dev::I2s* port = port_of(h)) {
    port->disable();
    port->set_error_interrupts(false);
    port->set_dma(false, false);
    port->clear(dev::I2s::kOverrun | dev::I2s::kUnderrun);
  }
  for (DMA_HandleTypeDef* d : {h->hdmatx, h->hdmarx}) {
    if (d != nullptr && HAL_DMA_GetState(d) == HAL_DMA_STATE_BUSY) HAL_DMA_Abort(d);
  }
  h->State = HAL_I2S_STATE_READY;
  h->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

void HAL_I2S_IRQHandler(I2S_HandleTypeDef* h) {
  dev::I2s* port = port_of(h);
  if (port == nullptr) return;
  cpu().spend(hal::kRegisterCost);
  const std::uint32_t flags = port->status();
  if ((flags & (dev::I2s::kOverrun | dev::I2s::kUnderrun)) == 0) return;
  port->clear(flags);
  port->set_error_interrupts(false);
  if ((flags & dev::I2s::kOverrun) != 0) h->ErrorCode = h->ErrorCode | HAL_I2S_ERROR_OVR;
  if ((flags & dev::I2s::kUnderrun) != 0) h->ErrorCode = h->ErrorCode | HAL_I2S_ERROR_UDR;
  h->State = HAL_I2S_STATE_READY;
  call(h->ErrorCallback, h);
}

HAL_I2S_StateTypeDef HAL_I2S_GetState(I2S_HandleTypeDef* h) { return h->State; }
uint32_t HAL_I2S_GetError(I2S_HandleTypeDef* h) { return h->ErrorCode; }

}  // extern "C"
