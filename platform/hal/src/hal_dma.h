// The DMA streams for the drivers of this layer that move their data by DMA (camera interface,
// serial audio): they hand the stream their own buffers as host pointers, which the 32-bit
// addresses of HAL_DMA_Start cannot carry.
#pragma once

#include <cstdint>

#include "stm32h7xx_hal.h"

namespace dev {
class DmaStream;
}

namespace hal {

// HAL_DMA_Start (interrupts false) or HAL_DMA_Start_IT (true), with host addresses.
HAL_StatusTypeDef dma_start(DMA_HandleTypeDef* h, std::uintptr_t src, std::uintptr_t dst, std::uint32_t items,
                            bool interrupts);
// The stream model behind a handle; null for an unknown stream or a controller this build lacks.
dev::DmaStream* dma_stream(const DMA_HandleTypeDef* h);

}  // namespace hal
