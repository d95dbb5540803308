// The DMA controllers DMA1 and DMA2 with the DMAMUX1 request multiplexer in front of them, and
// what their bus masters reach: the internal memories, the SDRAM window while the device works
// as plain memory, and the QSPI window for reading while it is mapped.
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/dma.h"

namespace sim {

class DmaPart : public Part {
 public:
  explicit DmaPart(Board& board);

  dev::DmaMux& mux() { return mux_; }
  dev::Dma& dma1() { return *dma1_; }

 private:
  dev::DmaMux mux_;
  dev::DmaMemory memory_;
  std::unique_ptr<dev::Dma> dma1_, dma2_;
};

}  // namespace sim
