/*
 * Recorder shared by the fake driver layer and the tests: a test sets the status, speed and frame
 * the fakes return, runs the driver, then reads the recorded pins, delays, inits and calls in
 * order.
 */
#pragma once

#include <string>
#include <vector>

#include "usbh_conf.h"
#include "usbh_core.h"

struct FakeHal {
  struct Pin {
    int port;
    uint16_t pin;
    bool high;
  };
  struct Call {
    std::string name;
    HCD_HandleTypeDef* handle;
    std::vector<unsigned> args;
  };
  struct LibraryCall {
    std::string name;
    USBH_HandleTypeDef* host;
    uint32_t value;
  };
  HAL_StatusTypeDef status = HAL_OK;
  uint32_t speed = HCD_SPEED_FULL;
  uint32_t frame = 0;
  int error_handler = 0;
  std::vector<Pin> pins;
  std::vector<uint32_t> delays;
  std::vector<HCD_HandleTypeDef*> inits;
  std::vector<Call> calls;
  std::vector<LibraryCall> library;
  uint8_t* last_buffer = nullptr;
};

extern FakeHal g_fake;
