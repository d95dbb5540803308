// USART: set-up and polled transmit.
#include "devices/rcc.h"
#include "devices/uart.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

extern "C" {

USART_TypeDef bt_usart1 = {1, 0, 0};
USART_TypeDef bt_usart2 = {2, 0, 0};
USART_TypeDef bt_usart6 = {6, 0, 0};

__attribute__((weak)) void HAL_UART_MspInit(UART_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_UART_RxCpltCallback(UART_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_UART_TxCpltCallback(UART_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_UART_ErrorCallback(UART_HandleTypeDef* h) { (void)h; }

}  // extern "C"

namespace hal {

dev::Uart* uart_model(const UART_HandleTypeDef* h) {
  if (h == nullptr || h->Instance == nullptr) return nullptr;
  switch (h->Instance->index) {
    case 1: return model<dev::Uart, "USART1">();
    case 2: return model<dev::Uart, "USART2">();
    case 6: return model<dev::Uart, "USART6">();
    default: return nullptr;
  }
}

// USART1 and USART6 sit on APB2, USART2 on APB1 (the program's kernel clock selections).
std::uint32_t uart_kernel_clock(const UART_HandleTypeDef* h) {
  return h->Instance->index == 2 ? hal::rcc().pclk1() : hal::rcc().pclk2();
}

}  // namespace hal

extern "C" {

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  if (h->gState == HAL_UART_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    // Per-handle callbacks start at the driver's defaults.
    h->TxCpltCallback = HAL_UART_TxCpltCallback;
    h->RxCpltCallback = HAL_UART_RxCpltCallback;
    h->ErrorCallback = HAL_UART_ErrorCallback;
    if (h->MspInitCallback == nullptr) h->MspInitCallback = HAL_UART_MspInit;
    h->MspInitCallback(h);
  }
  h->gState = HAL_UART_STATE_BUSY;
  dev::UartFraming f;
  f.baud = h->Init.BaudRate;
  f.data_bits = h->Init.WordLength == UART_WORDLENGTH_9B ? 9u : h->Init.WordLength == UART_WORDLENGTH_7B ? 7u : 8u;
  f.parity = h->Init.Parity != UART_PARITY_NONE;
  f.stop_halves = h->Init.StopBits == UART_STOPBITS_2 ? 4u : h->Init.StopBits == UART_STOPBITS_1_5 ? 3u
                  : h->Init.StopBits == UART_STOPBITS_0_5 ? 1u : 2u;
  f.odd_parity = h->Init.Parity == UART_PARITY_ODD;
  if (dev::Uart* u = hal::uart_model(h)) {
    u->configure(hal::uart_kernel_clock(h), f);
    u->set_enables((h->Init.Mode & UART_MODE_TX) != 0, (h->Init.Mode & UART_MODE_RX) != 0);
  }
  cpu().spend(hal::kCallCost);
  h->ErrorCode = HAL_UART_ERROR_NONE;
  h->gState = HAL_UART_STATE_READY;
  h->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef* h, const uint8_t* data, uint16_t size, uint32_t timeout) {
  if (h->gState != HAL_UART_STATE_READY) return HAL_BUSY;
  if (data == nullptr || size == 0) return HAL_ERROR;
  h->gState = HAL_UART_STATE_BUSY_TX;
  dev::Uart* u = hal::uart_model(h);
  const uint32_t start = HAL_GetTick();
  const sim::Time frame = u != nullptr ? u->frame_time() : sim::kNever;
  for (uint16_t i = 0; i < size; ++i) {
    // The byte waits for the transmitter, polling its flag against the time-out.
    if (timeout != HAL_MAX_DELAY && (HAL_GetTick() - start > timeout || timeout == 0)) {
      h->gState = HAL_UART_STATE_READY;
      return HAL_TIMEOUT;
    }
    if (frame == sim::kNever) continue;
    u->begin_transmit(data[i]);
    cpu().spend(frame);
    if (u->on_transmit) u->on_transmit(data[i]);
  }
  h->gState = HAL_UART_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UARTEx_SetTxFifoThreshold(UART_HandleTypeDef* h, uint32_t t) {
  BT_HAL_FAIL_POINT();
  h->TxFifoThreshold = t;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UARTEx_SetRxFifoThreshold(UART_HandleTypeDef* h, uint32_t t) {
  BT_HAL_FAIL_POINT();
  h->RxFifoThreshold = t;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UARTEx_DisableFifoMode(UART_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  h->FifoMode = UART_FIFOMODE_DISABLE;
  return HAL_OK;
}

}  // extern "C"
