// USART: set-up and polled transmit.
#include <algorithm>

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

// USART1 and USART6 sit on APB2, USART2 on APB1 (the program's kernel clock selections): the
// clock the driver computes the baud divider for.
std::uint32_t uart_kernel_clock(const UART_HandleTypeDef* h) {
  return h->Instance->index == 2 ? hal::rcc().pclk1() : hal::rcc().pclk2();
}

}  // namespace hal

namespace {

// The driver's busy wait on a transmitter flag, against the transfer's time-out counted on the
// millisecond tick from its start. The CPU stays with the caller, as in the driver's polling loop:
// the wait is spent in steps that end no later than the moment the flag can change, so that a
// caller sliced out meanwhile sees the flag within a step of coming back. The time-out is also
// bounded in board time, so that a wait in interrupt context, where the tick cannot advance,
// still ends.
constexpr sim::Time kFlagPollStep = sim::kUs;

struct TxWait {
  dev::Uart& uart;
  uint32_t tickstart;
  sim::Time started;
  uint32_t timeout;

  bool until(bool (dev::Uart::*flag)()) const {
    for (;;) {
      cpu().spend(hal::kRegisterCost);
      if ((uart.*flag)()) return true;
      if (timeout != HAL_MAX_DELAY) {
        const bool ticks_out = HAL_GetTick() - tickstart > timeout || timeout == 0;
        if (ticks_out || cpu().now() - started > (sim::Time{timeout} + 1) * sim::kMs) return false;
      }
      const sim::Time now = cpu().now();
      const sim::Time next = uart.tx_next_change();
      if (next == sim::kNever) {
        cpu().spend(sim::kMs);  // nothing will set the flag: only the time-out can end this
      } else if (next > now) {
        cpu().spend(std::min(next - now, kFlagPollStep));
      }
    }
  }
};

}  // namespace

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
    u->configure(hal::uart_kernel_clock(h), f, hal::rcc().usart_kernel(static_cast<int>(h->Instance->index)));
    u->set_enables((h->Init.Mode & UART_MODE_TX) != 0, (h->Init.Mode & UART_MODE_RX) != 0);
  }
  cpu().spend(hal::kCallCost);
  h->ErrorCode = HAL_UART_ERROR_NONE;
  h->gState = HAL_UART_STATE_READY;
  h->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef* h, const uint8_t* data, uint16_t size, uint32_t timeout) {
  BT_HAL_CALL_FAIL_POINT("HAL_UART_Transmit");
  if (h->gState != HAL_UART_STATE_READY) return HAL_BUSY;
  if (data == nullptr || size == 0) return HAL_ERROR;
  dev::Uart* u = hal::uart_model(h);
  if (u == nullptr) return HAL_ERROR;
  h->gState = HAL_UART_STATE_BUSY_TX;
  const TxWait wait{*u, HAL_GetTick(), cpu().now(), timeout};
  for (uint16_t i = 0; i < size; ++i) {
    if (!wait.until(&dev::Uart::txe)) {
      h->gState = HAL_UART_STATE_READY;
      return HAL_TIMEOUT;
    }
    cpu().spend(hal::kRegisterCost);
    u->write_tdr(data[i]);
  }
  // The call returns once the last stop bit has left the line.
  if (!wait.until(&dev::Uart::tc)) {
    h->gState = HAL_UART_STATE_READY;
    return HAL_TIMEOUT;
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
