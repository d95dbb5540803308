// The serial audio streams' settings as the program's MSP hook gives them: half-words both
// sides, memory incremented, normal mode, low priority, full FIFO, single bursts.
#pragma once

#include <cstdint>

#include "stm32h7xx_hal.h"

namespace dmatest {

inline DMA_InitTypeDef audio_stream_init(std::uint32_t request, std::uint32_t direction) {
  DMA_InitTypeDef i{};
  i.Request = request;
  i.Direction = direction;
  i.PeriphInc = DMA_PINC_DISABLE;
  i.MemInc = DMA_MINC_ENABLE;
  i.PeriphDataAlignment = DMA_PDATAALIGN_HALFWORD;
  i.MemDataAlignment = DMA_MDATAALIGN_HALFWORD;
  i.Mode = DMA_NORMAL;
  i.Priority = DMA_PRIORITY_LOW;
  i.FIFOMode = DMA_FIFOMODE_ENABLE;
  i.FIFOThreshold = DMA_FIFO_THRESHOLD_FULL;
  i.MemBurst = DMA_MBURST_SINGLE;
  i.PeriphBurst = DMA_PBURST_SINGLE;
  return i;
}

}  // namespace dmatest
