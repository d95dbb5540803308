#include "parts/dma.h"

#include "board/board.h"
#include "devices/qspi.h"
#include "devices/sdram.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

constexpr std::uintptr_t kQspiBase = 0x90000000u;
constexpr std::size_t kQspiWindow = 16u << 20;

// Before the camera and audio parts, which attach their requests to the multiplexer.
const PartRegistrar registrar({.name = "dma",
                               .order = 150,
                               .sections = {},
                               .build = build_part<DmaPart>,
                               .uses = {"core"},
                               .fail = {.setup_unchecked = {"MX_DMA_Init"}}});

}  // namespace

DmaPart::DmaPart(Board& board) {
  dev::Devices& devices = board.devices();
  const dev::Sdram& sdram = devices.get<dev::Sdram>("SDRAM");
  const dev::Qspi& qspi = devices.get<dev::Qspi>("QUADSPI");
  // A faulty SDRAM device answers the core through the fault engine only: a DMA access there
  // ends in a bus error rather than in host memory the engine has not prepared.
  memory_.add_region(dev::Sdram::kBase, dev::Sdram::kSize, [&sdram](bool) { return sdram.plain_memory(); });
  memory_.add_region(kQspiBase, kQspiWindow, [&qspi](bool write) { return !write && qspi.mapped(); });
  dma1_ = std::make_unique<dev::Dma>(board.cpu().events(), mux_, memory_, 0,
                                     board.cpu().interrupts().lines(std::array<int, dev::Dma::kStreams>{
                                         DMA1_Stream0_IRQn, DMA1_Stream1_IRQn, DMA1_Stream2_IRQn, DMA1_Stream3_IRQn,
                                         DMA1_Stream4_IRQn, DMA1_Stream5_IRQn, DMA1_Stream6_IRQn, DMA1_Stream7_IRQn}));
  dma2_ = std::make_unique<dev::Dma>(board.cpu().events(), mux_, memory_, 1,
                                     board.cpu().interrupts().lines(std::array<int, dev::Dma::kStreams>{
                                         DMA2_Stream0_IRQn, DMA2_Stream1_IRQn, DMA2_Stream2_IRQn, DMA2_Stream3_IRQn,
                                         DMA2_Stream4_IRQn, DMA2_Stream5_IRQn, DMA2_Stream6_IRQn, DMA2_Stream7_IRQn}));
  devices.add("DMAMUX1", &mux_);
  devices.add("DMA1", dma1_.get());
  devices.add("DMA2", dma2_.get());
}

}  // namespace sim
