// I2C buses: polled transfers on the bus models. A transfer holds the handle for its wire time;
// a call that finds the handle held (another context is mid-transfer) returns HAL_BUSY, as the
// driver's lock does. The wait is bounded by the call's time-out in board time, not by the
// millisecond tick, so that a transfer made in interrupt context (where the tick cannot advance)
// still ends.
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

// Spends the wire time (at most the time-out) and gives the handle back.
HAL_StatusTypeDef finish(I2C_HandleTypeDef* h, dev::I2cBus* bus, std::size_t bytes, bool acked, uint32_t timeout_ms) {
  sim::Time wire = bus->wire_time(acked ? bytes : 1);
  const sim::Time limit = static_cast<sim::Time>(timeout_ms) * sim::kMs;
  const bool timed_out = wire > limit;
  if (timed_out) wire = limit;
  cpu().spend(wire);
  h->State = HAL_I2C_STATE_READY;
  h->Lock = HAL_UNLOCKED;
  if (timed_out) {
    h->ErrorCode = HAL_I2C_ERROR_TIMEOUT;
    return HAL_TIMEOUT;
  }
  if (!acked) {
    h->ErrorCode = HAL_I2C_ERROR_AF;
    return HAL_ERROR;
  }
  return HAL_OK;
}

int reg_bytes(uint16_t size) { return size == I2C_MEMADD_SIZE_16BIT ? 2 : 1; }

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

HAL_StatusTypeDef HAL_I2C_Mem_Read(I2C_HandleTypeDef* h, uint16_t address, uint16_t reg, uint16_t reg_size,
                                   uint8_t* data, uint16_t n, uint32_t timeout) {
  if (h == nullptr || data == nullptr || n == 0) return HAL_ERROR;
  if (!take(h)) return HAL_BUSY;
  dev::I2cBus* bus = bus_of(h);
  const bool acked = bus != nullptr &&
                     bus->mem_read(static_cast<uint8_t>(address >> 1), reg, reg_bytes(reg_size), data, n) ==
                         dev::I2cBus::Result::Ok;
  if (bus == nullptr) {
    h->State = HAL_I2C_STATE_READY;
    h->Lock = HAL_UNLOCKED;
    h->ErrorCode = HAL_I2C_ERROR_AF;
    return HAL_ERROR;
  }
  // Address with write, register, repeated start with read, then the data.
  return finish(h, bus, 2u + static_cast<std::size_t>(reg_bytes(reg_size)) + n, acked, timeout);
}

HAL_StatusTypeDef HAL_I2C_Mem_Write(I2C_HandleTypeDef* h, uint16_t address, uint16_t reg, uint16_t reg_size,
                                    uint8_t* data, uint16_t n, uint32_t timeout) {
  if (h == nullptr || (data == nullptr && n != 0)) return HAL_ERROR;
  if (!take(h)) return HAL_BUSY;
  dev::I2cBus* bus = bus_of(h);
  if (bus == nullptr) {
    h->State = HAL_I2C_STATE_READY;
    h->Lock = HAL_UNLOCKED;
    h->ErrorCode = HAL_I2C_ERROR_AF;
    return HAL_ERROR;
  }
  const bool acked = bus->mem_write(static_cast<uint8_t>(address >> 1), reg, reg_bytes(reg_size), data, n) ==
                     dev::I2cBus::Result::Ok;
  return finish(h, bus, 1u + static_cast<std::size_t>(reg_bytes(reg_size)) + n, acked, timeout);
}

HAL_StatusTypeDef HAL_I2C_IsDeviceReady(I2C_HandleTypeDef* h, uint16_t address, uint32_t trials, uint32_t timeout) {
  if (h == nullptr) return HAL_ERROR;
  if (!take(h)) return HAL_BUSY;
  dev::I2cBus* bus = bus_of(h);
  const bool acked = bus != nullptr && bus->probe(static_cast<uint8_t>(address >> 1));
  (void)trials;
  if (bus == nullptr) {
    h->State = HAL_I2C_STATE_READY;
    h->Lock = HAL_UNLOCKED;
    return HAL_ERROR;
  }
  return finish(h, bus, 1, acked, timeout);
}

HAL_I2C_StateTypeDef HAL_I2C_GetState(I2C_HandleTypeDef* h) { return h->State; }
uint32_t HAL_I2C_GetError(I2C_HandleTypeDef* h) { return h->ErrorCode; }

}  // extern "C"
