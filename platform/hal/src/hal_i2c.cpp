// I2C buses: polled transfers on the bus models. A transfer holds the handle for its wire time;
// a call that finds the handle held (another context is mid-transfer) returns HAL_BUSY, as the
// driver's lock does. The wait is bounded by the call's time-out in board time, not by the
// millisecond tick, so that a transfer made in interrupt context (where the tick cannot advance)
// still ends.
#include <span>
#include <vector>

#include "devices/i2c.h"
#include "hal_internal.h"

using hal::cpu;
using hal::model;

namespace {

dev::I2cBus* bus_of(const I2C_HandleTypeDef* h) {
  if (h->Instance == I2C1) return model<dev::I2cBus, "I2C1">();
  if (h->Instance == I2C3) return model<dev::I2cBus, "I2C3">();
  return nullptr;
}

// Takes the handle for a transfer; false when it is not ready.
bool take(I2C_HandleTypeDef* h) {
  if (h->Lock == HAL_LOCKED || h->State != HAL_I2C_STATE_READY) return false;
  h->Lock = HAL_LOCKED;
  h->State = HAL_I2C_STATE_BUSY;
  h->ErrorCode = HAL_I2C_ERROR_NONE;
  return true;
}

void give_back(I2C_HandleTypeDef* h) {
  h->State = HAL_I2C_STATE_READY;
  h->Lock = HAL_UNLOCKED;
}

// One polled transfer: holds the handle for its time on the wire (at most the time-out).
HAL_StatusTypeDef transfer(I2C_HandleTypeDef* h, uint16_t address, std::span<const uint8_t> write,
                           std::span<uint8_t> read, uint32_t timeout_ms) {
  if (!take(h)) return HAL_BUSY;
  dev::I2cBus* bus = bus_of(h);
  if (bus == nullptr) {
    give_back(h);
    h->ErrorCode = HAL_I2C_ERROR_AF;
    return HAL_ERROR;
  }
  const dev::I2cOutcome out = bus->transfer({static_cast<uint8_t>(address >> 1), write, read},
                                            static_cast<sim::Time>(timeout_ms) * sim::kMs);
  cpu().spend(out.time);
  give_back(h);
  switch (out.status) {
    case dev::I2cOutcome::Status::Ok:
      return HAL_OK;
    case dev::I2cOutcome::Status::Nack:
      h->ErrorCode = HAL_I2C_ERROR_AF;
      return HAL_ERROR;
    case dev::I2cOutcome::Status::TimedOut:
      break;
  }
  h->ErrorCode = HAL_I2C_ERROR_TIMEOUT;
  return HAL_TIMEOUT;
}

// The register address goes first, most significant byte first.
std::vector<uint8_t> register_address(uint16_t reg, uint16_t size) {
  if (size == I2C_MEMADD_SIZE_16BIT) return {static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)};
  return {static_cast<uint8_t>(reg)};
}

}  // namespace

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
  // TIMINGR, counted in the I2C kernel clock (APB1's, as the clock set-up selects); a bench
  // without the clock tree keeps the bus's own idea of it.
  if (dev::I2cBus* bus = bus_of(h)) {
    const dev::Rcc* rcc = model<dev::Rcc, "RCC">();
    bus->set_timing(h->Init.Timing, rcc != nullptr ? rcc->pclk1() : bus->kernel_hz());
  }
  h->State = HAL_I2C_STATE_READY;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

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

HAL_StatusTypeDef HAL_I2C_Master_Transmit(I2C_HandleTypeDef* h, uint16_t address, uint8_t* data, uint16_t n,
                                          uint32_t timeout) {
  if (h == nullptr || (data == nullptr && n != 0)) return HAL_ERROR;
  return transfer(h, address, {data, n}, {}, timeout);
}

HAL_StatusTypeDef HAL_I2C_Master_Receive(I2C_HandleTypeDef* h, uint16_t address, uint8_t* data, uint16_t n,
                                         uint32_t timeout) {
  if (h == nullptr || data == nullptr || n == 0) return HAL_ERROR;
  return transfer(h, address, {}, {data, n}, timeout);
}

HAL_StatusTypeDef HAL_I2C_Mem_Read(I2C_HandleTypeDef* h, uint16_t address, uint16_t reg, uint16_t reg_size,
                                   uint8_t* data, uint16_t n, uint32_t timeout) {
  if (h == nullptr || data == nullptr || n == 0) return HAL_ERROR;
  // The register address is written, then the data is read after a repeated start.
  return transfer(h, address, register_address(reg, reg_size), {data, n}, timeout);
}

HAL_StatusTypeDef HAL_I2C_Mem_Write(I2C_HandleTypeDef* h, uint16_t address, uint16_t reg, uint16_t reg_size,
                                    uint8_t* data, uint16_t n, uint32_t timeout) {
  if (h == nullptr || (data == nullptr && n != 0)) return HAL_ERROR;
  std::vector<uint8_t> bytes = register_address(reg, reg_size);
  if (n != 0) bytes.insert(bytes.end(), data, data + n);
  return transfer(h, address, bytes, {}, timeout);
}

HAL_I2C_StateTypeDef HAL_I2C_GetState(I2C_HandleTypeDef* h) { return h->State; }
uint32_t HAL_I2C_GetError(I2C_HandleTypeDef* h) { return h->ErrorCode; }

}  // extern "C"
