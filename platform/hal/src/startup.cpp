// The reset path and the vector table: what the chip's start-up file does, for the simulated CPU.
#include "hal_internal.h"
#include "hal_startup.h"

extern "C" {
// The board program's handlers; a vector whose handler the program does not define stays empty and
// lands in the default handler (an endless loop) if its line ever fires.
#define BT_WEAK_HANDLER(name) void name(void) __attribute__((weak));
BT_WEAK_HANDLER(DMA1_Stream0_IRQHandler)
BT_WEAK_HANDLER(DMA1_Stream1_IRQHandler)
BT_WEAK_HANDLER(DMA1_Stream2_IRQHandler)
BT_WEAK_HANDLER(DMA1_Stream3_IRQHandler)
BT_WEAK_HANDLER(DMA1_Stream4_IRQHandler)
BT_WEAK_HANDLER(FDCAN1_IT0_IRQHandler)
BT_WEAK_HANDLER(FDCAN1_IT1_IRQHandler)
BT_WEAK_HANDLER(SPI2_IRQHandler)
BT_WEAK_HANDLER(USART1_IRQHandler)
BT_WEAK_HANDLER(USART2_IRQHandler)
BT_WEAK_HANDLER(EXTI3_IRQHandler)
BT_WEAK_HANDLER(EXTI15_10_IRQHandler)
BT_WEAK_HANDLER(SDMMC1_IRQHandler)
BT_WEAK_HANDLER(ETH_IRQHandler)
BT_WEAK_HANDLER(USART6_IRQHandler)
BT_WEAK_HANDLER(OTG_HS_IRQHandler)
BT_WEAK_HANDLER(DCMI_IRQHandler)
BT_WEAK_HANDLER(LTDC_IRQHandler)
BT_WEAK_HANDLER(LPTIM1_IRQHandler)
BT_WEAK_HANDLER(OTG_FS_IRQHandler)
BT_WEAK_HANDLER(TIM15_IRQHandler)
BT_WEAK_HANDLER(DSI_IRQHandler)
BT_WEAK_HANDLER(ExitRun0Mode)
BT_WEAK_HANDLER(SystemInit)
int board_main(void) __attribute__((weak));
}

namespace hal {

void install_vectors(sim::Cpu& cpu) {
  struct Vector {
    IRQn_Type irq;
    void (*handler)(void);
  };
  const Vector vectors[] = {
      {DMA1_Stream0_IRQn, DMA1_Stream0_IRQHandler}, {DMA1_Stream1_IRQn, DMA1_Stream1_IRQHandler},
      {DMA1_Stream2_IRQn, DMA1_Stream2_IRQHandler}, {DMA1_Stream3_IRQn, DMA1_Stream3_IRQHandler},
      {DMA1_Stream4_IRQn, DMA1_Stream4_IRQHandler}, {FDCAN1_IT0_IRQn, FDCAN1_IT0_IRQHandler},
      {FDCAN1_IT1_IRQn, FDCAN1_IT1_IRQHandler},     {SPI2_IRQn, SPI2_IRQHandler},
      {USART1_IRQn, USART1_IRQHandler},             {USART2_IRQn, USART2_IRQHandler},
      {EXTI3_IRQn, EXTI3_IRQHandler},               {EXTI15_10_IRQn, EXTI15_10_IRQHandler},
      {SDMMC1_IRQn, SDMMC1_IRQHandler},             {ETH_IRQn, ETH_IRQHandler},
      {USART6_IRQn, USART6_IRQHandler},             {OTG_HS_IRQn, OTG_HS_IRQHandler},
      {DCMI_IRQn, DCMI_IRQHandler},                 {LTDC_IRQn, LTDC_IRQHandler},
      {LPTIM1_IRQn, LPTIM1_IRQHandler},             {OTG_FS_IRQn, OTG_FS_IRQHandler},
      {TIM15_IRQn, TIM15_IRQHandler},               {DSI_IRQn, DSI_IRQHandler},
  };
  for (const Vector& v : vectors) cpu.set_vector(v.irq, v.handler);
  // The time base only keeps time: it does not disturb a thread's polling loop.
  cpu.set_quiet_irq(TIM15_IRQn, true);
}

void reset_handler() {
  if (ExitRun0Mode != nullptr) ExitRun0Mode();
  if (SystemInit != nullptr) SystemInit();
  if (board_main != nullptr) board_main();
}

}  // namespace hal
