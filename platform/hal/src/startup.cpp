// The reset path and the vector table: what the chip's start-up file does, for the simulated CPU.
#include "hal_internal.h"
#include "hal_startup.h"

#include <string>

// Every interrupt line of the device header, in number order.
#define BT_IRQ_LINES(X)                                                                           \
  X(EXTI3) \
  X(DMA1_Stream0) \
  X(DMA1_Stream1) \
  X(DMA1_Stream2) \
  X(DMA1_Stream3) \
  X(DMA1_Stream4) \
  X(DMA1_Stream5) \
  X(DMA1_Stream6) \
  X(FDCAN1_IT0) \
  X(FDCAN1_IT1) \
  X(SPI2) \
  X(USART1) \
  X(USART2) \
  X(EXTI15_10) \
  X(DMA1_Stream7) \
  X(SDMMC1) \
  X(DMA2_Stream0) \
  X(DMA2_Stream1) \
  X(DMA2_Stream2) \
  X(DMA2_Stream3) \
  X(DMA2_Stream4) \
  X(ETH) \
  X(DMA2_Stream5) \
  X(DMA2_Stream6) \
  X(DMA2_Stream7) \
  X(USART6) \
  X(OTG_HS) \
  X(DCMI) \
  X(LTDC) \
  X(LPTIM1) \
  X(OTG_FS) \
  X(TIM15) \
  X(DSI)

extern "C" {
// The board program's handlers; a vector whose handler the program does not define lands in the
// default handler, an endless loop, if its line ever fires.
#define BT_WEAK_HANDLER(name) void name##_IRQHandler(void) __attribute__((weak));
BT_IRQ_LINES(BT_WEAK_HANDLER)
#undef BT_WEAK_HANDLER
void ExitRun0Mode(void) __attribute__((weak));
void SystemInit(void) __attribute__((weak));
int board_main(void) __attribute__((weak));
}

namespace hal {

namespace {

// The chip's default handler spins with interrupts of its level and below held off, so the board
// is as good as stopped; the report names the line that was left without a handler.
void default_handler(const char* line) {
  cpu().halt(sim::HaltKind::Fault, std::string("Default_Handler (") + line + ")");
}

}  // namespace

void install_vectors(sim::Cpu& cpu) {
  struct Vector {
    IRQn_Type irq;
    void (*handler)(void);
  };
#define BT_VECTOR(name)                                                            \
  {name##_IRQn, name##_IRQHandler != nullptr ? name##_IRQHandler                   \
                                             : +[] { default_handler(#name "_IRQn"); }},
  const Vector vectors[] = {BT_IRQ_LINES(BT_VECTOR)};
#undef BT_VECTOR
  for (const Vector& v : vectors) cpu.set_vector(v.irq, v.handler);
  // The time base only keeps time: it does not disturb a thread's polling loop.
  cpu.set_quiet_irq(TIM15_IRQn, true);
}

const char* irq_name(int irqn) {
  switch (irqn) {
    case NonMaskableInt_IRQn: return "NonMaskableInt_IRQn";
    case HardFault_IRQn: return "HardFault_IRQn";
    case MemoryManagement_IRQn: return "MemoryManagement_IRQn";
    case BusFault_IRQn: return "BusFault_IRQn";
    case UsageFault_IRQn: return "UsageFault_IRQn";
    case SVCall_IRQn: return "SVCall_IRQn";
    case DebugMonitor_IRQn: return "DebugMonitor_IRQn";
    case PendSV_IRQn: return "PendSV_IRQn";
    case SysTick_IRQn: return "SysTick_IRQn";
#define BT_IRQ_NAME(name) \
  case name##_IRQn:       \
    return #name "_IRQn";
    BT_IRQ_LINES(BT_IRQ_NAME)
#undef BT_IRQ_NAME
    default: return nullptr;
  }
}

std::vector<int> program_irq_lines() {
  std::vector<int> lines;
#define BT_PROGRAM_LINE(name) \
  if (name##_IRQHandler != nullptr) lines.push_back(name##_IRQn);
  BT_IRQ_LINES(BT_PROGRAM_LINE)
#undef BT_PROGRAM_LINE
  return lines;
}

void reset_handler() {
  if (ExitRun0Mode != nullptr) ExitRun0Mode();
  if (SystemInit != nullptr) SystemInit();
  if (board_main != nullptr) board_main();
}

}  // namespace hal
