// Routines of the board program on a board of their own: console hooks, the shared line buffer,
// the C library heap, the time base, the start levels of the pins and the GUI queue.
//
// The board program's variables belong to the process, as they belong to the chip: each test runs
// one board, and ctest runs every test case in its own process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "board/board.h"
#include "parts/gpio.h"
#include "board_stdio.h"
#include "cmsis_os.h"
#include "guiTask.h"
#include "logger.h"
#include "main.h"
#include "one_board.h"


namespace {

class OneBoard : public bt_test::OneBoardTest {
 protected:

  // Brings the console up as main does, then runs `body` on the board.
  void run(std::function<void()> body, sim::Time until) {
    board->power_on([body] {
      HAL_Init();
      SystemClock_Config();
      MX_GPIO_Init();
      MX_USART1_UART_Init();
      body();
      for (;;) HAL_Delay(1000);
    });
    board->run_until(until);
  }
};

TEST_F(OneBoard, PrintSendsItsLengthModulo65536AndGivesUpAfter100ms) {
  static std::string big;
  big.assign(65536 + 10, 'x');
  static sim::Time printed_at = 0;
  run([] {
    print(big.c_str());
    printed_at = sim::cpu().now();
  }, 2 * sim::kSec);
  EXPECT_EQ(board->console(), std::string(10, 'x'));
}

TEST_F(OneBoard, APrintLongerThan100msOfLineIsCut) {
  static std::string big;
  big.assign(65536 + 3000, 'y');
  run([] { print(big.c_str()); }, 2 * sim::kSec);
  // 3000 bytes would take 260 ms at 115200 8N1: the 100 ms time-out stops the transmit after
  // about 1150 bytes.
  EXPECT_GT(board->console().size(), 1100u);
  EXPECT_LT(board->console().size(), 1200u);
}

TEST_F(OneBoard, LineBufferIsSharedByTasksAndWrittenOutAtTheLineFeed) {
  run([this] {
    osKernelInitialize();
    osThreadAttr_t a{};
    a.name = "first";
    a.stack_size = 512;
    a.priority = osPriorityNormal;
    osThreadNew([](void*) {
      board_printf("half a line ");
      osDelay(10);
      for (;;) osDelay(1000);
    }, nullptr, &a);
    a.name = "second";
    a.priority = osPriorityLow;
    osThreadNew([](void*) {
      osDelay(5);
      // Nothing has reached the UART yet: the first task's text waits in the shared buffer.
      board_puts("and its end\r");
      for (;;) osDelay(1000);
    }, nullptr, &a);
    osKernelStart();
  }, 1 * sim::kSec);
  EXPECT_EQ(board->console(), "half a line and its end\r\n");
}

TEST_F(OneBoard, LinesOfDifferentTasksDoNotInterleave) {
  run([] {
    osKernelInitialize();
    osThreadAttr_t a{};
    a.name = "slow";
    a.stack_size = 512;
    a.priority = osPriorityLow;
    osThreadNew([](void*) {
      // About 8 ms on the line: the other task wakes in the middle of it.
      board_printf("%s\r\n", std::string(90, 'L').c_str());
      for (;;) osDelay(1000);
    }, nullptr, &a);
    a.name = "urgent";
    a.priority = osPriorityHigh;
    osThreadNew([](void*) {
      osDelay(3);
      board_printf("urgent line\r\n");
      for (;;) osDelay(1000);
    }, nullptr, &a);
    osKernelStart();
  }, 1 * sim::kSec);
  EXPECT_EQ(board->console(), std::string(90, 'L') + "\r\nurgent line\r\n");
}

TEST_F(OneBoard, HeapGrowsUpToTheMainStackAndFailsBeyondWithENOMEM) {
  static void* first = nullptr;
  static void* refused = nullptr;
  static void* after = nullptr;
  static int err = 0;
  run([] {
    first = board__sbrk(0);
    const ptrdiff_t room = (&board__estack - BOARD_MIN_STACK_SIZE) - static_cast<unsigned char*>(first);
    errno = 0;
    refused = board__sbrk(room + 1);
    err = errno;
    after = board__sbrk(0);
  }, 100 * sim::kMs);
  EXPECT_EQ(refused, reinterpret_cast<void*>(-1));
  EXPECT_EQ(err, ENOMEM);
  EXPECT_EQ(after, first);  // the end did not move
}

TEST_F(OneBoard, TimeBaseRefusesPriority16AndOnlyTim15Ticks) {
  static HAL_StatusTypeDef bad = HAL_OK;
  static uint32_t before = 0, after_other = 0, after_5ms = 0;
  run([] {
    const uint32_t prio = uwTickPrio;
    bad = HAL_InitTick(16);
    EXPECT_EQ(uwTickPrio, prio);
    TIM_HandleTypeDef other{};
    TIM_TypeDef other_instance{2};
    other.Instance = &other_instance;
    before = HAL_GetTick();
    HAL_TIM_PeriodElapsedCallback(&other);
    after_other = HAL_GetTick();
    HAL_Delay(5);
    after_5ms = HAL_GetTick();
  }, 100 * sim::kMs);
  EXPECT_EQ(bad, HAL_ERROR);
  EXPECT_EQ(after_other, before);
  EXPECT_GE(after_5ms - before, 5u);
  EXPECT_LE(after_5ms - before, 7u);
}

TEST_F(OneBoard, OutputsComeUpAtTheirStartLevels) {
  run([] {}, 10 * sim::kMs);
  auto& gpio = board->part<sim::GpioPart>().gpio();
  auto level = [&](const char* pin) { return gpio.read(*dev::parse_pin(pin)); };
  EXPECT_TRUE(level("PH15"));
  EXPECT_TRUE(level("PE3"));
  for (const char* low : {"PA0", "PA5", "PI11", "PE6", "PE5", "PB11", "PB0", "PH6", "PB1", "PB2", "PD7", "PH11"}) {
    EXPECT_FALSE(level(low)) << low;
    EXPECT_EQ(gpio.config(*dev::parse_pin(low)).mode, dev::PinMode::Output) << low;
  }
}

TEST_F(OneBoard, AnEleventhEventIsDroppedWhileTenWait) {
  static osStatus_t eleventh = osOK;
  static bool went_on = false;
  run([] {
    osKernelInitialize();
    guiEventQueueHandle = osMessageQueueNew(10, sizeof(GuiEvent_t), &guiEventQueue_attributes);
    for (uint32_t i = 0; i < 10; ++i) {
      GuiEvent_t e = {};
      e.type = GuiEventType_Rs485;
      e.data[0] = i;
      osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
    }
    GuiEvent_t e = {};
    e.type = GuiEventType_Can;
    eleventh = osMessageQueuePut(guiEventQueueHandle, &e, 0, 0);
    went_on = true;
  }, 10 * sim::kMs);
  EXPECT_NE(eleventh, osOK);
  EXPECT_TRUE(went_on);
  ASSERT_EQ(board->queue_puts().size(), 11u);
  EXPECT_FALSE(board->queue_puts()[9].dropped);
  EXPECT_TRUE(board->queue_puts()[10].dropped);
}

// A board routine that reads the QSPI window before the program mapped it.
extern "C" __attribute__((noinline)) uint32_t readLogoTooEarly(void) {
  return *reinterpret_cast<volatile uint32_t*>(uintptr_t{0x90000000});
}

TEST_F(OneBoard, ReadingTheUnmappedFlashWindowHaltsWithAFault) {
  static uint32_t value = 0;
  static bool went_on = false;
  run([] {
    value = readLogoTooEarly();
    went_on = true;
  }, 100 * sim::kMs);
  ASSERT_TRUE(board->cpu().halt_info().has_value());
  EXPECT_EQ(board->cpu().halt_info()->kind, sim::HaltKind::Fault);
  EXPECT_EQ(board->cpu().halt_info()->where, "readLogoTooEarly");
  EXPECT_FALSE(went_on);
  EXPECT_LT(board->cpu().now(), 100 * sim::kMs);  // the board stops there
}

TEST_F(OneBoard, AFailedKernelCheckHaltsTheBoard) {
  run([] {
    osKernelInitialize();
    osThreadAttr_t a{};
    a.name = "checker";
    a.stack_size = 512;
    a.priority = osPriorityNormal;
    osThreadNew([](void*) {
      osDelay(2);
      configASSERT(0);
      for (;;) osDelay(1000);
    }, nullptr, &a);
    osKernelStart();
  }, 100 * sim::kMs);
  ASSERT_TRUE(board->cpu().halt_info().has_value());
  EXPECT_EQ(board->cpu().halt_info()->kind, sim::HaltKind::KernelAssert);
}

TEST_F(OneBoard, SdramWorksOnlyAfterItsPowerUpSequence) {
  static uint8_t without_precharge = 0;
  run([] {
    // The controller set up as MX_FMC_Init does, but the device commands skip the precharge.
    MX_DMA_Init();
    FMC_SDRAM_TimingTypeDef timing = {2, 7, 4, 7, 3, 2, 2};
    hsdram1.Instance = FMC_SDRAM_DEVICE;
    hsdram1.Init.SDBank = FMC_SDRAM_BANK1;
    hsdram1.Init.ColumnBitsNumber = FMC_SDRAM_COLUMN_BITS_NUM_9;
    hsdram1.Init.RowBitsNumber = FMC_SDRAM_ROW_BITS_NUM_13;
    hsdram1.Init.MemoryDataWidth = FMC_SDRAM_MEM_BUS_WIDTH_16;
    hsdram1.Init.InternalBankNumber = FMC_SDRAM_INTERN_BANKS_NUM_4;
    hsdram1.Init.CASLatency = FMC_SDRAM_CAS_LATENCY_2;
    hsdram1.Init.SDClockPeriod = FMC_SDRAM_CLOCK_PERIOD_2;
    HAL_SDRAM_Init(&hsdram1, &timing);
    FMC_SDRAM_CommandTypeDef c = {FMC_SDRAM_CMD_CLK_ENABLE, FMC_SDRAM_CMD_TARGET_BANK1, 1, 0};
    HAL_SDRAM_SendCommand(&hsdram1, &c, 0xFFFF);
    HAL_Delay(1);
    c = {FMC_SDRAM_CMD_AUTOREFRESH_MODE, FMC_SDRAM_CMD_TARGET_BANK1, 8, 0};
    HAL_SDRAM_SendCommand(&hsdram1, &c, 0xFFFF);
    c = {FMC_SDRAM_CMD_LOAD_MODE, FMC_SDRAM_CMD_TARGET_BANK1, 1, 0x220};
    HAL_SDRAM_SendCommand(&hsdram1, &c, 0xFFFF);
    HAL_SDRAM_ProgramRefreshRate(&hsdram1, 0x603);
    without_precharge = testMem(0xC0000000, 0x2000000, 5);
  }, 2 * sim::kSec);
  EXPECT_EQ(board->cpu().halt_info(), std::nullopt);
  EXPECT_EQ(without_precharge, 1);
  EXPECT_NE(board->console().find("0xAA...FAILED"), std::string::npos);
}

}  // namespace
