// USART: interrupt-driven reception, its interrupt handler and the receive abort. The handle's
// per-handle callbacks are called as the driver does when it is built with callback
// registration.
#include "devices/uart.h"
#include "hal_internal.h"

using hal::cpu;

namespace hal {
dev::Uart* uart_model(const UART_HandleTypeDef* h);
}

namespace {

void end_reception(UART_HandleTypeDef* h, dev::Uart* u) {
  if (u != nullptr) u->set_rx_interrupts(false, false);
  h->RxState = HAL_UART_STATE_READY;
}

// One character from the receive data register into the buffer.
void receive_char(UART_HandleTypeDef* h, dev::Uart* u) {
  const std::uint8_t byte = u->read_rdr();
  if (h->RxState != HAL_UART_STATE_BUSY_RX || h->pRxBuffPtr == nullptr || h->RxXferCount == 0) return;
  *h->pRxBuffPtr++ = byte;
  h->RxXferCount = static_cast<uint16_t>(h->RxXferCount - 1);
  if (h->RxXferCount == 0) {
    end_reception(h, u);
    if (h->RxCpltCallback != nullptr) h->RxCpltCallback(h);
  }
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_UART_Receive_IT(UART_HandleTypeDef* h, uint8_t* data, uint16_t size) {
  BT_HAL_CALL_FAIL_POINT("HAL_UART_Receive_IT");
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->RxState != HAL_UART_STATE_READY) return HAL_BUSY;
  if (data == nullptr || size == 0) return HAL_ERROR;
  h->pRxBuffPtr = data;
  h->RxXferSize = size;
  h->RxXferCount = size;
  h->ErrorCode = HAL_UART_ERROR_NONE;
  h->RxState = HAL_UART_STATE_BUSY_RX;
  // Error and receive interrupts on: a character (or an overrun) already waiting raises the
  // interrupt at once.
  if (dev::Uart* u = hal::uart_model(h)) u->set_rx_interrupts(true, true);
  cpu().reschedule();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UART_AbortReceive(UART_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (dev::Uart* u = hal::uart_model(h)) {
    u->set_rx_interrupts(false, false);
    u->clear_errors();
    u->flush_rx();
  }
  h->RxXferCount = 0;
  h->ErrorCode = HAL_UART_ERROR_NONE;
  h->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

void HAL_UART_IRQHandler(UART_HandleTypeDef* h) {
  dev::Uart* u = hal::uart_model(h);
  if (u == nullptr) return;
  cpu().spend(hal::kCallCost);
  const dev::Uart::Flags flags = u->flags();
  const bool errors = flags.ore || flags.fe || flags.ne || flags.pe;
  if (!errors) {
    if (flags.rxne && u->rxneie()) receive_char(h, u);
    u->update_irq();
    return;
  }
  if (flags.pe) h->ErrorCode = h->ErrorCode | HAL_UART_ERROR_PE;
  if (flags.ne) h->ErrorCode = h->ErrorCode | HAL_UART_ERROR_NE;
  if (flags.fe) h->ErrorCode = h->ErrorCode | HAL_UART_ERROR_FE;
  if (flags.ore) h->ErrorCode = h->ErrorCode | HAL_UART_ERROR_ORE;
  u->clear_errors();
  if (h->ErrorCode != HAL_UART_ERROR_NONE) {
    // The character that came with the error is still taken.
    if (flags.rxne && u->rxneie()) receive_char(h, u);
    if ((h->ErrorCode & HAL_UART_ERROR_ORE) != 0) {
      // An overrun ends the reception: the driver treats it as a blocking error.
      end_reception(h, u);
      if (h->ErrorCallback != nullptr) h->ErrorCallback(h);
    } else {
      if (h->ErrorCallback != nullptr) h->ErrorCallback(h);
      h->ErrorCode = HAL_UART_ERROR_NONE;
    }
  }
  u->update_irq();
}

}  // extern "C"
