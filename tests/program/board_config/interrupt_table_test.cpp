// The interrupt table as the program leaves it in the interrupt controller, and what a line
// without a handler of its own does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/board.h"
#include "main.h"
#include "one_board.h"

namespace {

struct IrqRow {
  IRQn_Type line;
  const char* handler;
  std::uint32_t priority;
};

// Every line the program enables, with its handler and level; no other line is enabled.
const IrqRow kTable[] = {
    {DMA1_Stream0_IRQn, "DMA1_Stream0_IRQHandler", 5},  // I2S2 receive
    {DMA1_Stream1_IRQn, "DMA1_Stream1_IRQHandler", 5},  // I2S2 transmit
    {DMA1_Stream2_IRQn, "DMA1_Stream2_IRQHandler", 5},  // camera interface
    {DMA1_Stream3_IRQn, "DMA1_Stream3_IRQHandler", 5},  // USART2 receive
    {DMA1_Stream4_IRQn, "DMA1_Stream4_IRQHandler", 5},  // USART2 transmit
    {FDCAN1_IT0_IRQn, "FDCAN1_IT0_IRQHandler", 5},      // CAN, line 0
    {FDCAN1_IT1_IRQn, "FDCAN1_IT1_IRQHandler", 5},      // CAN, line 1
    {SPI2_IRQn, "SPI2_IRQHandler", 5},                  // I2S2
    {USART2_IRQn, "USART2_IRQHandler", 5},              // unused UART, still enabled by its hook
    {EXTI15_10_IRQn, "EXTI15_10_IRQHandler", 5},        // touch interrupt on PB10
    {SDMMC1_IRQn, "SDMMC1_IRQHandler", 5},              // SD card
    {ETH_IRQn, "ETH_IRQHandler", 5},                    // enabled when the stack starts
    {USART6_IRQn, "USART6_IRQHandler", 5},              // RS485
    {OTG_HS_IRQn, "OTG_HS_IRQHandler", 5},              // USB1, enabled by its task
    {DCMI_IRQn, "DCMI_IRQHandler", 5},                  // camera interface
    {LPTIM1_IRQn, "LPTIM1_IRQHandler", 5},              // never started, still enabled
    {OTG_FS_IRQn, "OTG_FS_IRQHandler", 5},              // USB2, enabled by its task
    {TIM15_IRQn, "TIM15_IRQHandler", 15},               // the driver layer's 1 ms time base
};

class InterruptTable : public bt_test::OneBoardTest {};

TEST_F(InterruptTable, EveryEnabledLineHasItsHandlerAndLevelAndNoOtherLineIsEnabled) {
  board->power_on();
  board->run_until(6 * sim::kSec);  // the network stack and both USB ports have started
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  const sim::Cpu& cpu = board->cpu();
  std::set<int> listed;
  for (const IrqRow& row : kTable) {
    SCOPED_TRACE(row.handler);
    listed.insert(row.line);
    EXPECT_TRUE(cpu.nvic_enabled(row.line));
    EXPECT_EQ(cpu.nvic_priority(row.line), row.priority);
    ASSERT_NE(cpu.vector(row.line), nullptr);
    EXPECT_EQ(sim::function_at(reinterpret_cast<const void*>(cpu.vector(row.line))), row.handler);
  }
  for (int line = 0; line < sim::kNumIrqs; ++line) {
    if (listed.count(line) == 0) EXPECT_FALSE(cpu.nvic_enabled(line)) << "line " << line;
  }
  // The kernel's own exception runs at the least urgent level, below every peripheral.
  EXPECT_EQ(cpu.nvic_priority(PendSV_IRQn), 15u);
}

TEST_F(InterruptTable, Usart2HandlerClearsAFramingErrorOnEveryEntry) {
  board->power_on([] {
    HAL_Init();
    SystemClock_Config();
    MX_DMA_Init();
    MX_USART2_UART_Init();
    USART2->ICR = 0;
    HAL_NVIC_SetPendingIRQ(USART2_IRQn);
    for (;;) HAL_Delay(1000);
  });
  board->run_until(10 * sim::kMs);
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  EXPECT_TRUE(board->cpu().nvic_enabled(USART2_IRQn));
  EXPECT_EQ(USART2->ICR, USART_ICR_FECF);
}

TEST_F(InterruptTable, ALineWithoutAHandlerHaltsTheBoardInTheDefaultHandlerNamingTheLine) {
  static bool went_on = false;
  board->power_on([] {
    HAL_Init();
    // The display controller's line has no handler in this program.
    HAL_NVIC_SetPriority(LTDC_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(LTDC_IRQn);
    HAL_NVIC_SetPendingIRQ(LTDC_IRQn);
    HAL_Delay(1);
    went_on = true;
    for (;;) HAL_Delay(1000);
  });
  board->run_until(100 * sim::kMs);
  ASSERT_TRUE(board->cpu().halt_info().has_value());
  EXPECT_EQ(board->cpu().halt_info()->kind, sim::HaltKind::Fault);
  EXPECT_EQ(board->cpu().halt_info()->where, "Default_Handler (LTDC_IRQn)");
  EXPECT_FALSE(went_on);
}

}  // namespace
