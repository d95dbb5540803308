/* Start-up: core and peripheral set-up, the tests that need no task, the kernel objects, the
 * first results and triggers, the tasks, and the scheduler. */
#include "main.h"

#include <string.h>

#include "audioTask.h"
#include "buttonTask.h"
#include "canTask.h"
#include "cmsis_os.h"
#include "ethTask.h"
#include "fatfs.h"
#include "gpioTest.h"
#include "guiTask.h"
#include "ledTask.h"
#include "logger.h"
#include "rs485Task.h"
#include "sdTask.h"
#include "test.h"
#include "usbTask.h"
#include "wlanTask.h"

/* SDRAM device commands and mode register bits. */
#define SDRAM_TIMEOUT ((uint32_t)0xFFFF)
/* Refresh timer value, 1539 in decimal, counted in SDRAM clock cycles. It is tied to that clock,
   so a change of the clock tree calls for a new value. */
#define REFRESH_COUNT ((uint32_t)0x0603)
/* Fields of the SDRAM's mode register, combined in MX_FMC_Init. Only two are non-zero, giving
   0x0020 | 0x0200 = 0x0220. */
#define SDRAM_MR_BURST_LENGTH_1 ((uint16_t)0x0000)
#define SDRAM_MR_BURST_TYPE_SEQUENTIAL ((uint16_t)0x0000)
/* Must agree with the CASLatency given to the controller, or reads are sampled in the wrong cycle. */
#define SDRAM_MR_CAS_LATENCY_2 ((uint16_t)0x0020)
#define SDRAM_MR_OPERATING_MODE_STANDARD ((uint16_t)0x0000)
#define SDRAM_MR_WRITEBURST_MODE_SINGLE ((uint16_t)0x0200)

/* Global because the drivers, the tasks and the interrupt handlers all work on the same handles,
   declared in main.h. */
ADC_HandleTypeDef hadc1;
ADC_HandleTypeDef hadc3;
DCMI_HandleTypeDef hdcmi;
DMA_HandleTypeDef hdma_dcmi;
DMA2D_HandleTypeDef hdma2d;
DSI_HandleTypeDef hdsi;
FDCAN_HandleTypeDef hfdcan1;
I2C_HandleTypeDef hi2c1;
I2C_HandleTypeDef hi2c3;
I2S_HandleTypeDef hi2s2;
DMA_HandleTypeDef hdma_spi2_rx;
DMA_HandleTypeDef hdma_spi2_tx;
LPTIM_HandleTypeDef hlptim1;
LTDC_HandleTypeDef hltdc;
QSPI_HandleTypeDef hqspi;
SD_HandleTypeDef hsd1;
UART_HandleTypeDef huart1;
UART_HandleTypeDef huart2;
UART_HandleTypeDef huart6;
DMA_HandleTypeDef hdma_usart2_rx;
DMA_HandleTypeDef hdma_usart2_tx;
SDRAM_HandleTypeDef hsdram1;

osMessageQueueId_t wlanQueueHandle;
const osMessageQueueAttr_t wlanQueue_attributes = {
  .name = "wlanQueue",
};

/* The order is the design: memory attributes, clocks, peripherals, tests that need no task, then
   queues, first messages, tasks and the scheduler. Until osKernelStart everything runs one step
   after another, so results are held in local events and queued once the queue exists. */
int main(void)
{
  GuiEvent_t sdramEvent = {};
  GuiEvent_t gpioEvent = {};
  GuiEvent_t wlanEvent = {};
  uint8_t pingTrigger;
  uint32_t usbId;

  /* Unaligned word accesses must not trap. */
  SCB->CCR &= ~SCB_CCR_UNALIGN_TRP_Msk;

  /* TIM15 is the HAL time base; HAL_Init sets it up again. */
  HAL_NVIC_DisableIRQ(TIM15_IRQn);

  /* The memory attributes must be in force before a cache starts to fill. */
  MPU_Config();
  SCB_EnableICache();

  /* Starts the HAL tick, which HAL_Delay and the timeouts of the later set-up calls count on. */
  HAL_Init();

  SystemClock_Config();
  /* Feeds FDCAN, SDMMC, ADC and LTDC, so it must come before their set-up. */
  PeriphCommonClock_Config();

  /* First of the peripherals, since it turns on the port clocks and sets the start levels of the
     output pins. */
  MX_GPIO_Init();
  /* The DMA clock has to run before any stream can be configured. */
  MX_DMA_Init();
  /* Early in the list because the memory test below prints on this port. */
  MX_USART1_UART_Init();
  MX_LTDC_Init();
  /* The SDRAM does not answer until this has run its power-up sequence; the memory test depends on
     it. */
  MX_FMC_Init();
  MX_DMA2D_Init();
  MX_DSIHOST_DSI_Init();
  MX_I2C3_Init();
  MX_DCMI_Init();
  MX_QUADSPI_Init();
  MX_FDCAN1_Init();
  MX_USART6_UART_Init();
  MX_I2C1_Init();
  MX_I2S2_Init();
  MX_USART2_UART_Init();
  MX_LPTIM1_Init();
  MX_SDMMC1_SD_Init();
  MX_FATFS_Init();
  MX_ADC3_Init();
  MX_ADC1_Init();

  /* The SDRAM is tested before the data cache is on, so every access reaches the device. */
  sdramEvent.type = GuiEventType_Test;
  sdramEvent.data[0] = TestType_Sdram;
  /* Covers the full 32 MB and checks every fifth word. The return value 0 or 1 is already
     TestResult_OK or TestResult_Failed. */
  sdramEvent.data[1] = testMem(0xC0000000, 0x2000000, 5);

  /* From here on written data may wait in the cache, so code that hands memory to another bus
     master has to clean it first, as disp_flush does. */
  SCB_EnableDCache();

  /* puts adds the line feed itself, so the text ends in carriage return and line feed. */
  puts("Corvane-STM32H757\r");

  /* A failed mapping is printed and the start goes on. */
  if (QSPI_Flash_Map() == HAL_OK)
  {
    puts("QSPI Flash mapping OK\r");
  }
  else
  {
    puts("QSPI Flash mapping FAILED\r");
  }

  gpioEvent.type = GuiEventType_Test;
  gpioEvent.data[0] = TestType_Gpio;
  /* Placed after the ADC set-up because four pairs are read by ADC1 and ADC3. It also turns the
     listed pins into plain inputs and outputs, whatever they were before. */
  gpioEvent.data[1] = gpioTest() ? TestResult_OK : TestResult_Failed;

  /* Must come before the first kernel object is created. */
  osKernelInitialize();

  /* The queues come before the tasks, so no task can meet an empty handle. Each holds copies of
     its items, which is why local variables can be sent. */
  ledQueueHandle = osMessageQueueNew(10, sizeof(LedEvent_t), &ledQueue_attributes);
  guiEventQueueHandle = osMessageQueueNew(10, sizeof(GuiEvent_t), &guiEventQueue_attributes);
  ethQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &ethQueue_attributes);
  rs485QueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &rs485Queue_attributes);
  canQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &canQueue_attributes);
  wlanQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &wlanQueue_attributes);

  /* No task reads the queue yet. The two results here and the two wireless rows below wait in its
     ten places until the GUI task runs. */
  osMessageQueuePut(guiEventQueueHandle, &sdramEvent, 0, 0);
  osMessageQueuePut(guiEventQueueHandle, &gpioEvent, 0, 0);

  /* Each ping test runs once on its own as soon as its task starts. */
  pingTrigger = 1;
  osMessageQueuePut(ethQueueHandle, &pingTrigger, 0, 0);
  osMessageQueuePut(rs485QueueHandle, &pingTrigger, 0, 0);
  osMessageQueuePut(canQueueHandle, &pingTrigger, 0, 0);

  wlanEvent.type = GuiEventType_Test;
  wlanEvent.data[0] = TestType_Wifi;
  wlanEvent.data[1] = TestResult_NotAvailable;
  osMessageQueuePut(guiEventQueueHandle, &wlanEvent, 0, 0);
  /* Only the row changes; the type and the N/A result are kept from the event just sent. */
  wlanEvent.data[0] = TestType_Bluetooth;
  osMessageQueuePut(guiEventQueueHandle, &wlanEvent, 0, 0);

  /* Creating a task only makes it ready; none runs before osKernelStart. */
  sdTaskHandle = osThreadNew(sdTask, NULL, &sdTask_attributes);
  audioTaskHandle = osThreadNew(audioTask, NULL, &audioTask_attributes);
  guiTaskHandle = osThreadNew(guiTask, NULL, &guiTask_attributes);
  ledTaskHandle = osThreadNew(ledTask, NULL, &ledTask_attributes);
  buttonTaskHandle = osThreadNew(buttonTask, NULL, &buttonTask_attributes);
  ethTaskHandle = osThreadNew(ethTask, NULL, &ethTask_attributes);
  rs485TaskHandle = osThreadNew(rs485Task, NULL, &rs485Task_attributes);
  canTaskHandle = osThreadNew(canTask, NULL, &canTask_attributes);
  usbId = 0;
  /* The port number itself travels in the pointer argument, not the address of usbId, so changing
     the variable afterwards does not affect the first task. */
  usbTaskHandle = osThreadNew(usbTask, (void *)(uintptr_t)usbId, &usbTask_attributes);
  usbId = 1;
  usbTaskHandle = osThreadNew(usbTask, (void *)(uintptr_t)usbId, &usbTask_attributes);

  osKernelStart();

  /* Reached only if the scheduler could not start, since osKernelStart does not return otherwise. */
  while (1)
  {
  }
}

/* Raises the core voltage first, then starts the oscillators and PLL1, and switches the system
   clock over last. Any failure ends in Error_Handler. */
void SystemClock_Config(void)
{
  RCC_OscInitTypeDef RCC_OscInitStruct = {0};
  RCC_ClkInitTypeDef RCC_ClkInitStruct = {0};

  HAL_PWREx_ConfigSupply(PWR_DIRECT_SMPS_SUPPLY);
  __HAL_PWR_VOLTAGESCALING_CONFIG(PWR_REGULATOR_VOLTAGE_SCALE1);
  /* The higher clock is allowed only once the regulator has reached the new level. */
  while (!__HAL_PWR_GET_FLAG(PWR_FLAG_VOSRDY))
  {
  }

  /* The LSE control bits are in the write-protected backup domain; without this access the
     oscillator could not be switched on. */
  HAL_PWR_EnableBkUpAccess();
  __HAL_RCC_LSEDRIVE_CONFIG(RCC_LSEDRIVE_LOW);

  RCC_OscInitStruct.OscillatorType = RCC_OSCILLATORTYPE_HSI48 | RCC_OSCILLATORTYPE_HSE | RCC_OSCILLATORTYPE_LSE;
  RCC_OscInitStruct.HSEState = RCC_HSE_ON;
  RCC_OscInitStruct.LSEState = RCC_LSE_ON;
  RCC_OscInitStruct.HSI48State = RCC_HSI48_ON;
  RCC_OscInitStruct.PLL.PLLState = RCC_PLL_ON;
  RCC_OscInitStruct.PLL.PLLSource = RCC_PLLSOURCE_HSE;
  /* PLL1 gives HSE / 5 * 160 / 2, which is 16 times HSE: a 25 MHz HSE would make 400 MHz. */
  RCC_OscInitStruct.PLL.PLLM = 5;
  RCC_OscInitStruct.PLL.PLLN = 160;
  RCC_OscInitStruct.PLL.PLLP = 2;
  RCC_OscInitStruct.PLL.PLLQ = 4;
  RCC_OscInitStruct.PLL.PLLR = 2;
  /* Must match the PLL input after the divider: this range is 4 to 8 MHz and applies to HSE / 5. */
  RCC_OscInitStruct.PLL.PLLRGE = RCC_PLL1VCIRANGE_2;
  RCC_OscInitStruct.PLL.PLLVCOSEL = RCC_PLL1VCOWIDE;
  RCC_OscInitStruct.PLL.PLLFRACN = 0;
  if (HAL_RCC_OscConfig(&RCC_OscInitStruct) != HAL_OK)
  {
    Error_Handler();
  }

  RCC_ClkInitStruct.ClockType = RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_PCLK1 |
                                RCC_CLOCKTYPE_PCLK2 | RCC_CLOCKTYPE_D3PCLK1 | RCC_CLOCKTYPE_D1PCLK1;
  RCC_ClkInitStruct.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  RCC_ClkInitStruct.SYSCLKDivider = RCC_SYSCLK_DIV1;
  /* The buses run at half the core clock and the peripheral buses at half of that. With a 400 MHz
     core this means 200 MHz and 100 MHz. */
  RCC_ClkInitStruct.AHBCLKDivider = RCC_HCLK_DIV2;
  RCC_ClkInitStruct.APB3CLKDivider = RCC_APB3_DIV2;
  RCC_ClkInitStruct.APB1CLKDivider = RCC_APB1_DIV2;
  RCC_ClkInitStruct.APB2CLKDivider = RCC_APB2_DIV2;
  RCC_ClkInitStruct.APB4CLKDivider = RCC_APB4_DIV2;
  /* The wait states must suit the bus clock and the voltage level, so they change together with
     either one. */
  if (HAL_RCC_ClockConfig(&RCC_ClkInitStruct, FLASH_LATENCY_2) != HAL_OK)
  {
    Error_Handler();
  }

  /* Puts the HSE clock, undivided, on the MCO1 pin. */
  HAL_RCC_MCOConfig(RCC_MCO1, RCC_MCO1SOURCE_HSE, RCC_MCODIV_1);
}

/* Sets up PLL2 and PLL3, which take the same HSE source as PLL1, and connects four peripherals to
   them. */
void PeriphCommonClock_Config(void)
{
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};

  /* LTDC needs no source selection below because its pixel clock is wired to the R output of PLL3. */
  PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_FDCAN | RCC_PERIPHCLK_SDMMC | RCC_PERIPHCLK_ADC | RCC_PERIPHCLK_LTDC;
  /* PLL2 multiplies HSE by 64 / 2 = 32. Output Q, divided by 10, clocks FDCAN and output R,
     divided by 13, clocks SDMMC; from a 25 MHz HSE that is 80 MHz and about 61.5 MHz. */
  PeriphClkInitStruct.PLL2.PLL2M = 2;
  PeriphClkInitStruct.PLL2.PLL2N = 64;
  PeriphClkInitStruct.PLL2.PLL2P = 2;
  PeriphClkInitStruct.PLL2.PLL2Q = 10;
  PeriphClkInitStruct.PLL2.PLL2R = 13;
  PeriphClkInitStruct.PLL2.PLL2RGE = RCC_PLL2VCIRANGE_3;
  PeriphClkInitStruct.PLL2.PLL2VCOSEL = RCC_PLL2VCOWIDE;
  PeriphClkInitStruct.PLL2.PLL2FRACN = 0;
  /* PLL3 output R is HSE / 10 * 155 / 8, about 48.4 MHz from a 25 MHz HSE. It is both the pixel
     clock and the ADC clock, so tuning the display timing also changes the ADC. */
  PeriphClkInitStruct.PLL3.PLL3M = 10;
  PeriphClkInitStruct.PLL3.PLL3N = 155;
  PeriphClkInitStruct.PLL3.PLL3P = 2;
  PeriphClkInitStruct.PLL3.PLL3Q = 2;
  PeriphClkInitStruct.PLL3.PLL3R = 8;
  PeriphClkInitStruct.PLL3.PLL3RGE = RCC_PLL3VCIRANGE_1;
  PeriphClkInitStruct.PLL3.PLL3VCOSEL = RCC_PLL3VCOWIDE;
  PeriphClkInitStruct.PLL3.PLL3FRACN = 0;
  PeriphClkInitStruct.FdcanClockSelection = RCC_FDCANCLKSOURCE_PLL2;
  PeriphClkInitStruct.SdmmcClockSelection = RCC_SDMMCCLKSOURCE_PLL2;
  PeriphClkInitStruct.AdcClockSelection = RCC_ADCCLKSOURCE_PLL3;
  if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Prepares ADC1 for one software-started conversion at a time, the way readAnalogInput uses it. */
void MX_ADC1_Init(void)
{
  ADC_MultiModeTypeDef multimode = {0};
  ADC_ChannelConfTypeDef sConfig = {0};

  hadc1.Instance = ADC1;
  hadc1.Init.ClockPrescaler = ADC_CLOCK_ASYNC_DIV1;
  /* The limits 500 and 65000 in readAnalogInput assume this 16-bit range of 0 to 65535. */
  hadc1.Init.Resolution = ADC_RESOLUTION_16B;
  hadc1.Init.ScanConvMode = ADC_SCAN_DISABLE;
  hadc1.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
  hadc1.Init.LowPowerAutoWait = DISABLE;
  hadc1.Init.ContinuousConvMode = DISABLE;
  hadc1.Init.NbrOfConversion = 1;
  hadc1.Init.DiscontinuousConvMode = DISABLE;
  hadc1.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  hadc1.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
  hadc1.Init.ConversionDataManagement = ADC_CONVERSIONDATA_DR;
  hadc1.Init.Overrun = ADC_OVR_DATA_PRESERVED;
  hadc1.Init.LeftBitShift = ADC_LEFTBITSHIFT_NONE;
  hadc1.Init.OversamplingMode = DISABLE;
  hadc1.Init.Oversampling.Ratio = 1;
  if (HAL_ADC_Init(&hadc1) != HAL_OK)
  {
    Error_Handler();
  }

  /* ADC1 can be coupled with ADC2, so it is told to work alone. MX_ADC3_Init has no such step
     because ADC3 has no partner. */
  multimode.Mode = ADC_MODE_INDEPENDENT;
  if (HAL_ADCEx_MultiModeConfigChannel(&hadc1, &multimode) != HAL_OK)
  {
    Error_Handler();
  }

  /* Only a first setting; readAnalogInput selects its own channel before each conversion. */
  sConfig.Channel = ADC_CHANNEL_0;
  sConfig.Rank = ADC_REGULAR_RANK_1;
  sConfig.SamplingTime = ADC_SAMPLETIME_1CYCLE_5;
  sConfig.SingleDiff = ADC_SINGLE_ENDED;
  sConfig.OffsetNumber = ADC_OFFSET_NONE;
  sConfig.Offset = 0;
  sConfig.OffsetSignedSaturation = DISABLE;
  if (HAL_ADC_ConfigChannel(&hadc1, &sConfig) != HAL_OK)
  {
    Error_Handler();
  }
  /* Calibration requires the ADC to be off, so it is done here before any conversion starts. */
  if (HAL_ADCEx_Calibration_Start(&hadc1, ADC_CALIB_OFFSET, ADC_SINGLE_ENDED) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Uses the same conversion settings as ADC1, so one pair of limits in readAnalogInput fits both
   converters. */
void MX_ADC3_Init(void)
{
  ADC_ChannelConfTypeDef sConfig = {0};

  hadc3.Instance = ADC3;
  hadc3.Init.ClockPrescaler = ADC_CLOCK_ASYNC_DIV1;
  hadc3.Init.Resolution = ADC_RESOLUTION_16B;
  hadc3.Init.ScanConvMode = ADC_SCAN_DISABLE;
  hadc3.Init.EOCSelection = ADC_EOC_SINGLE_CONV;
  hadc3.Init.LowPowerAutoWait = DISABLE;
  hadc3.Init.ContinuousConvMode = DISABLE;
  hadc3.Init.NbrOfConversion = 1;
  hadc3.Init.DiscontinuousConvMode = DISABLE;
  hadc3.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  hadc3.Init.ExternalTrigConvEdge = ADC_EXTERNALTRIGCONVEDGE_NONE;
  hadc3.Init.ConversionDataManagement = ADC_CONVERSIONDATA_DR;
  hadc3.Init.Overrun = ADC_OVR_DATA_PRESERVED;
  hadc3.Init.LeftBitShift = ADC_LEFTBITSHIFT_NONE;
  hadc3.Init.OversamplingMode = DISABLE;
  hadc3.Init.Oversampling.Ratio = 1;
  if (HAL_ADC_Init(&hadc3) != HAL_OK)
  {
    Error_Handler();
  }

  sConfig.Channel = ADC_CHANNEL_0;
  sConfig.Rank = ADC_REGULAR_RANK_1;
  sConfig.SamplingTime = ADC_SAMPLETIME_1CYCLE_5;
  sConfig.SingleDiff = ADC_SINGLE_ENDED;
  sConfig.OffsetNumber = ADC_OFFSET_NONE;
  sConfig.Offset = 0;
  sConfig.OffsetSignedSaturation = DISABLE;
  if (HAL_ADC_ConfigChannel(&hadc3, &sConfig) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_ADCEx_Calibration_Start(&hadc3, ADC_CALIB_OFFSET, ADC_SINGLE_ENDED) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Prepares the camera port for 8-bit data with separate sync lines. An RGB565 pixel therefore
   takes two transfers. Capture is not started here. */
void MX_DCMI_Init(void)
{
  hdcmi.Instance = DCMI;
  hdcmi.Init.SynchroMode = DCMI_SYNCHRO_HARDWARE;
  hdcmi.Init.PCKPolarity = DCMI_PCKPOLARITY_RISING;
  hdcmi.Init.VSPolarity = DCMI_VSPOLARITY_HIGH;
  hdcmi.Init.HSPolarity = DCMI_HSPOLARITY_HIGH;
  hdcmi.Init.CaptureRate = DCMI_CR_ALL_FRAME;
  hdcmi.Init.ExtendedDataMode = DCMI_EXTEND_DATA_8B;
  hdcmi.Init.JPEGMode = DCMI_JPEG_DISABLE;
  hdcmi.Init.ByteSelectMode = DCMI_BSM_ALL;
  hdcmi.Init.ByteSelectStart = DCMI_OEBS_ODD;
  hdcmi.Init.LineSelectMode = DCMI_LSM_ALL;
  hdcmi.Init.LineSelectStart = DCMI_OELS_ODD;
  if (HAL_DCMI_Init(&hdcmi) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_DMA2D_Init(void)
{
  hdma2d.Instance = DMA2D;
  /* Register-to-memory mode fills an area with one colour and reads no source image. */
  hdma2d.Init.Mode = DMA2D_R2M;
  hdma2d.Init.ColorMode = DMA2D_OUTPUT_ARGB8888;
  hdma2d.Init.OutputOffset = 0;
  if (HAL_DMA2D_Init(&hdma2d) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Configures the link to the panel in video mode but does not start it; lvgl_display_init does
   that and then sends the panel its commands. */
void MX_DSIHOST_DSI_Init(void)
{
  DSI_PLLInitTypeDef PLLInit = {0};
  DSI_HOST_TimeoutTypeDef HostTimeouts = {0};
  DSI_PHY_TimerTypeDef PhyTimings = {0};
  DSI_VidCfgTypeDef VidCfg = {0};

  hdsi.Instance = DSI;
  hdsi.Init.AutomaticClockLaneControl = DSI_AUTO_CLK_LANE_CTRL_DISABLE;
  /* Divides the lane byte clock down to the escape clock used in low-power mode, which may not
     exceed 20 MHz. */
  hdsi.Init.TXEscapeCkdiv = 4;
  hdsi.Init.NumberOfLanes = DSI_TWO_DATA_LANES;
  PLLInit.PLLNDIV = 119;
  PLLInit.PLLIDF = DSI_PLL_IN_DIV3;
  PLLInit.PLLODF = DSI_PLL_OUT_DIV2;
  if (HAL_DSI_Init(&hdsi, &PLLInit) != HAL_OK)
  {
    Error_Handler();
  }
  HostTimeouts.TimeoutCkdiv = 1;
  HostTimeouts.HighSpeedTransmissionTimeout = 0;
  HostTimeouts.LowPowerReceptionTimeout = 0;
  HostTimeouts.HighSpeedReadTimeout = 0;
  HostTimeouts.LowPowerReadTimeout = 0;
  HostTimeouts.HighSpeedWriteTimeout = 0;
  HostTimeouts.HighSpeedWritePrespMode = DSI_HS_PM_DISABLE;
  HostTimeouts.LowPowerWriteTimeout = 0;
  HostTimeouts.BTATimeout = 0;
  if (HAL_DSI_ConfigHostTimeouts(&hdsi, &HostTimeouts) != HAL_OK)
  {
    Error_Handler();
  }
  /* Lane switching times, counted in lane byte clock cycles, so they belong to the PLL setting
     above. */
  PhyTimings.ClockLaneHS2LPTime = 28;
  PhyTimings.ClockLaneLP2HSTime = 32;
  PhyTimings.DataLaneHS2LPTime = 15;
  PhyTimings.DataLaneLP2HSTime = 24;
  PhyTimings.DataLaneMaxReadTime = 0;
  PhyTimings.StopWaitTime = 0;
  if (HAL_DSI_ConfigPhyTimer(&hdsi, &PhyTimings) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_DSI_SetPHYTimings(&hdsi, DSI_THS_ZERO, ENABLE, 200) != HAL_OK)
  {
    Error_Handler();
  }
  /* lvgl_display_init widens this to all flow control options before it talks to the panel. */
  if (HAL_DSI_ConfigFlowControl(&hdsi, DSI_FLOW_CONTROL_BTA) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_DSI_SetLowPowerRXFilter(&hdsi, 10000) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_DSI_ConfigErrorMonitor(&hdsi, DSI_ERROR_NONE) != HAL_OK)
  {
    Error_Handler();
  }
  VidCfg.VirtualChannelID = 0;
  VidCfg.ColorCoding = DSI_RGB888;
  VidCfg.LooselyPacked = DSI_LOOSELY_PACKED_DISABLE;
  VidCfg.Mode = DSI_VID_MODE_BURST;
  /* One packet carries a whole line of 1024 pixels, the active width set in MX_LTDC_Init. */
  VidCfg.PacketSize = 1024;
  VidCfg.NumberOfChunks = 0;
  VidCfg.NullPacketSize = 0;
  VidCfg.HSPolarity = DSI_HSYNC_ACTIVE_LOW;
  VidCfg.VSPolarity = DSI_VSYNC_ACTIVE_LOW;
  VidCfg.DEPolarity = DSI_DATA_ENABLE_ACTIVE_HIGH;
  /* The horizontal times are in lane byte clock cycles, not pixels, so they differ from the LTDC
     numbers. */
  VidCfg.HorizontalSyncActive = 49;
  VidCfg.HorizontalBackPorch = 192;
  VidCfg.HorizontalLine = 1612;
  /* The vertical times are in lines and must match the LTDC: 1 + 23 + 600 + 12 = 636 lines per
     frame. */
  VidCfg.VerticalSyncActive = 1;
  VidCfg.VerticalBackPorch = 23;
  VidCfg.VerticalFrontPorch = 12;
  VidCfg.VerticalActive = 600;
  /* Lets commands go out in low-power mode between the video data; the enable flags below choose
     the parts of the frame where the link may drop to that mode. */
  VidCfg.LPCommandEnable = DSI_LP_COMMAND_ENABLE;
  VidCfg.LPLargestPacketSize = 23;
  VidCfg.LPVACTLargestPacketSize = 0;
  VidCfg.LPHorizontalFrontPorchEnable = DSI_LP_HFP_ENABLE;
  VidCfg.LPHorizontalBackPorchEnable = DSI_LP_HBP_ENABLE;
  VidCfg.LPVerticalActiveEnable = DSI_LP_VACT_ENABLE;
  VidCfg.LPVerticalFrontPorchEnable = DSI_LP_VFP_ENABLE;
  VidCfg.LPVerticalBackPorchEnable = DSI_LP_VBP_ENABLE;
  VidCfg.LPVerticalSyncActiveEnable = DSI_LP_VSYNC_ENABLE;
  VidCfg.FrameBTAAcknowledgeEnable = DSI_FBTAA_DISABLE;
  if (HAL_DSI_ConfigVideoMode(&hdsi, &VidCfg) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_DSI_SetGenericVCID(&hdsi, 0) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Classic CAN with the smallest buffers: one filter, one received frame and one frame to send. */
void MX_FDCAN1_Init(void)
{
  hfdcan1.Instance = FDCAN1;
  hfdcan1.Init.FrameFormat = FDCAN_FRAME_CLASSIC;
  hfdcan1.Init.Mode = FDCAN_MODE_NORMAL;
  /* A frame that nobody acknowledges is tried once and given up, so a disconnected bus does not
     cause endless repeats. */
  hfdcan1.Init.AutoRetransmission = DISABLE;
  hfdcan1.Init.TransmitPause = DISABLE;
  hfdcan1.Init.ProtocolException = DISABLE;
  /* One bit lasts 2 * (1 + 239 + 80) = 640 FDCAN clock cycles, which is 125 kbit/s from 80 MHz.
     The sample point is at 240 / 320, or 75 percent. */
  hfdcan1.Init.NominalPrescaler = 2;
  hfdcan1.Init.NominalSyncJumpWidth = 1;
  hfdcan1.Init.NominalTimeSeg1 = 239;
  hfdcan1.Init.NominalTimeSeg2 = 80;
  /* The data-phase timing has no effect while the frame format is classic. */
  hfdcan1.Init.DataPrescaler = 1;
  hfdcan1.Init.DataSyncJumpWidth = 1;
  hfdcan1.Init.DataTimeSeg1 = 1;
  hfdcan1.Init.DataTimeSeg2 = 1;
  hfdcan1.Init.MessageRAMOffset = 0;
  hfdcan1.Init.StdFiltersNbr = 1;
  hfdcan1.Init.ExtFiltersNbr = 0;
  /* With room for a single frame, the receiver must empty the FIFO before the next one arrives. */
  hfdcan1.Init.RxFifo0ElmtsNbr = 1;
  hfdcan1.Init.RxFifo0ElmtSize = FDCAN_DATA_BYTES_8;
  hfdcan1.Init.RxFifo1ElmtsNbr = 0;
  hfdcan1.Init.RxFifo1ElmtSize = FDCAN_DATA_BYTES_8;
  hfdcan1.Init.RxBuffersNbr = 0;
  hfdcan1.Init.RxBufferSize = FDCAN_DATA_BYTES_8;
  hfdcan1.Init.TxEventsNbr = 0;
  hfdcan1.Init.TxBuffersNbr = 0;
  hfdcan1.Init.TxFifoQueueElmtsNbr = 1;
  hfdcan1.Init.TxFifoQueueMode = FDCAN_TX_FIFO_OPERATION;
  hfdcan1.Init.TxElmtSize = FDCAN_DATA_BYTES_8;
  if (HAL_FDCAN_Init(&hfdcan1) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_I2C1_Init(void)
{
  hi2c1.Instance = I2C1;
  /* Encodes the bus timing relative to the I2C kernel clock, so it has to be worked out again if
     that clock changes. */
  hi2c1.Init.Timing = 0x10C0ECFF;
  hi2c1.Init.OwnAddress1 = 0;
  hi2c1.Init.AddressingMode = I2C_ADDRESSINGMODE_7BIT;
  hi2c1.Init.DualAddressMode = I2C_DUALADDRESS_DISABLE;
  hi2c1.Init.OwnAddress2 = 0;
  hi2c1.Init.OwnAddress2Masks = I2C_OA2_NOMASK;
  hi2c1.Init.GeneralCallMode = I2C_GENERALCALL_DISABLE;
  hi2c1.Init.NoStretchMode = I2C_NOSTRETCH_DISABLE;
  if (HAL_I2C_Init(&hi2c1) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_I2CEx_ConfigAnalogFilter(&hi2c1, I2C_ANALOGFILTER_ENABLE) != HAL_OK)
  {
    Error_Handler();
  }
  /* A value of 0 turns the digital filter off; the analog filter alone removes spikes. */
  if (HAL_I2CEx_ConfigDigitalFilter(&hi2c1, 0) != HAL_OK)
  {
    Error_Handler();
  }
}

/* The touch controller's bus, with the same settings as I2C1; the touch driver reads its reports
   here. */
void MX_I2C3_Init(void)
{
  hi2c3.Instance = I2C3;
  hi2c3.Init.Timing = 0x10C0ECFF;
  hi2c3.Init.OwnAddress1 = 0;
  hi2c3.Init.AddressingMode = I2C_ADDRESSINGMODE_7BIT;
  hi2c3.Init.DualAddressMode = I2C_DUALADDRESS_DISABLE;
  hi2c3.Init.OwnAddress2 = 0;
  hi2c3.Init.OwnAddress2Masks = I2C_OA2_NOMASK;
  hi2c3.Init.GeneralCallMode = I2C_GENERALCALL_DISABLE;
  hi2c3.Init.NoStretchMode = I2C_NOSTRETCH_DISABLE;
  if (HAL_I2C_Init(&hi2c3) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_I2CEx_ConfigAnalogFilter(&hi2c3, I2C_ANALOGFILTER_ENABLE) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_I2CEx_ConfigDigitalFilter(&hi2c3, 0) != HAL_OK)
  {
    Error_Handler();
  }
}

/* The processor is the bus master and sends and receives at the same time, which is why there is a
   DMA handle for each direction. */
void MX_I2S2_Init(void)
{
  hi2s2.Instance = SPI2;
  hi2s2.Init.Mode = I2S_MODE_MASTER_FULLDUPLEX;
  hi2s2.Init.Standard = I2S_STANDARD_PHILIPS;
  hi2s2.Init.DataFormat = I2S_DATAFORMAT_16B;
  /* The master clock output runs at 256 times the sample rate, 12.288 MHz at 48 kHz. */
  hi2s2.Init.MCLKOutput = I2S_MCLKOUTPUT_ENABLE;
  hi2s2.Init.AudioFreq = I2S_AUDIOFREQ_48K;
  hi2s2.Init.CPOL = I2S_CPOL_LOW;
  hi2s2.Init.FirstBit = I2S_FIRSTBIT_MSB;
  hi2s2.Init.WSInversion = I2S_WS_INVERSION_DISABLE;
  hi2s2.Init.Data24BitAlignment = I2S_DATA_24BIT_ALIGNMENT_RIGHT;
  hi2s2.Init.MasterKeepIOState = I2S_MASTER_KEEP_IO_STATE_DISABLE;
  if (HAL_I2S_Init(&hi2s2) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_LPTIM1_Init(void)
{
  hlptim1.Instance = LPTIM1;
  hlptim1.Init.Clock.Source = LPTIM_CLOCKSOURCE_APBCLOCK_LPOSC;
  hlptim1.Init.Clock.Prescaler = LPTIM_PRESCALER_DIV1;
  /* Only software starts the counter; no pin or other timer triggers it. */
  hlptim1.Init.Trigger.Source = LPTIM_TRIGSOURCE_SOFTWARE;
  hlptim1.Init.OutputPolarity = LPTIM_OUTPUTPOLARITY_HIGH;
  hlptim1.Init.UpdateMode = LPTIM_UPDATE_IMMEDIATE;
  hlptim1.Init.CounterSource = LPTIM_COUNTERSOURCE_INTERNAL;
  hlptim1.Init.Input1Source = LPTIM_INPUT1SOURCE_GPIO;
  hlptim1.Init.Input2Source = LPTIM_INPUT2SOURCE_GPIO;
  if (HAL_LPTIM_Init(&hlptim1) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Sets the panel timing and one full-screen layer that reads its pixels from SDRAM. */
void MX_LTDC_Init(void)
{
  LTDC_LayerCfgTypeDef pLayerCfg = {0};

  hltdc.Instance = LTDC;
  hltdc.Init.HSPolarity = LTDC_HSPOLARITY_AL;
  hltdc.Init.VSPolarity = LTDC_VSPOLARITY_AL;
  hltdc.Init.DEPolarity = LTDC_DEPOLARITY_AL;
  hltdc.Init.PCPolarity = LTDC_PCPOLARITY_IPC;
  /* The timing values are running totals minus one. Vertically, 0, 23, 623 and 635 mean 1 sync
     line, 23 back porch, 600 active and 12 front porch. Horizontally, 1184 - 160 gives the 1024
     active pixels. */
  hltdc.Init.HorizontalSync = 0;
  hltdc.Init.VerticalSync = 0;
  hltdc.Init.AccumulatedHBP = 160;
  hltdc.Init.AccumulatedVBP = 23;
  hltdc.Init.AccumulatedActiveW = 1184;
  hltdc.Init.AccumulatedActiveH = 623;
  hltdc.Init.TotalWidth = 1344;
  hltdc.Init.TotalHeigh = 635;
  hltdc.Init.Backcolor.Blue = 0;
  hltdc.Init.Backcolor.Green = 0;
  hltdc.Init.Backcolor.Red = 0;
  if (HAL_LTDC_Init(&hltdc) != HAL_OK)
  {
    Error_Handler();
  }
  pLayerCfg.WindowX0 = 0;
  pLayerCfg.WindowX1 = 1024;
  pLayerCfg.WindowY0 = 0;
  pLayerCfg.WindowY1 = 600;
  /* Two bytes per pixel, as LVGL_BUFFER_SIZE assumes; changing the format means changing the
     buffer size and LVGL's colour depth too. */
  pLayerCfg.PixelFormat = LTDC_PIXEL_FORMAT_RGB565;
  pLayerCfg.Alpha = 255;
  pLayerCfg.Alpha0 = 0;
  pLayerCfg.BlendingFactor1 = LTDC_BLENDING_FACTOR1_PAxCA;
  pLayerCfg.BlendingFactor2 = LTDC_BLENDING_FACTOR2_PAxCA;
  /* The start of LVGL's first buffer. lvgl_display_init moves the scan to the second one before
     the first frame is drawn. */
  pLayerCfg.FBStartAdress = 0xC0000000;
  pLayerCfg.ImageWidth = 1024;
  pLayerCfg.ImageHeight = 600;
  pLayerCfg.Backcolor.Blue = 0;
  pLayerCfg.Backcolor.Green = 0;
  pLayerCfg.Backcolor.Red = 0;
  if (HAL_LTDC_ConfigLayer(&hltdc, &pLayerCfg, 0) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_LTDC_Reload(&hltdc, LTDC_RELOAD_IMMEDIATE) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_QUADSPI_Init(void)
{
  hqspi.Instance = QUADSPI;
  /* The flash clock is the QSPI kernel clock divided by this value plus one, so by 2. */
  hqspi.Init.ClockPrescaler = 1;
  hqspi.Init.FifoThreshold = 1;
  /* Samples half a clock later, which gives the flash's data time to arrive. */
  hqspi.Init.SampleShifting = QSPI_SAMPLE_SHIFTING_HALFCYCLE;
  /* The size is 2 to the power of this value plus one: 2^24 bytes, 16 MB, exactly what the 24-bit
     addresses in QSPI_Flash_Map can reach. */
  hqspi.Init.FlashSize = 23;
  hqspi.Init.ChipSelectHighTime = QSPI_CS_HIGH_TIME_3_CYCLE;
  hqspi.Init.ClockMode = QSPI_CLOCK_MODE_0;
  hqspi.Init.FlashID = QSPI_FLASH_ID_1;
  hqspi.Init.DualFlash = QSPI_DUALFLASH_DISABLE;
  if (HAL_QSPI_Init(&hqspi) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Needs MX_QUADSPI_Init first. Once mapped, the interface serves memory reads, and ordinary flash
   commands are refused until the mode is aborted. */
HAL_StatusTypeDef QSPI_Flash_Map(void)
{
  QSPI_CommandTypeDef sCommand = {0};
  QSPI_MemoryMappedTypeDef sMemMappedCfg = {0};

  /* Quad-output fast read, the only read the flash needs no set-up command for. */
  sCommand.InstructionMode = QSPI_INSTRUCTION_1_LINE;
  sCommand.Instruction = 0x6B;
  sCommand.AddressMode = QSPI_ADDRESS_1_LINE;
  sCommand.AddressSize = QSPI_ADDRESS_24_BITS;
  sCommand.AlternateByteMode = QSPI_ALTERNATE_BYTES_NONE;
  /* Clock cycles the flash needs between the address and its first data. */
  sCommand.DummyCycles = 8;
  sCommand.DataMode = QSPI_DATA_4_LINES;
  sCommand.DdrMode = QSPI_DDR_MODE_DISABLE;
  sCommand.DdrHoldHalfCycle = QSPI_DDR_HHC_ANALOG_DELAY;
  sCommand.SIOOMode = QSPI_SIOO_INST_EVERY_CMD;
  sMemMappedCfg.TimeOutActivation = QSPI_TIMEOUT_COUNTER_DISABLE;

  if (HAL_QSPI_MemoryMapped(&hqspi, &sCommand, &sMemMappedCfg) != HAL_OK)
  {
    return HAL_ERROR;
  }
  return HAL_OK;
}

void MX_SDMMC1_SD_Init(void)
{
  hsd1.Instance = SDMMC1;
  hsd1.Init.ClockEdge = SDMMC_CLOCK_EDGE_RISING;
  hsd1.Init.ClockPowerSave = SDMMC_CLOCK_POWER_SAVE_DISABLE;
  hsd1.Init.BusWide = SDMMC_BUS_WIDE_4B;
  hsd1.Init.HardwareFlowControl = SDMMC_HARDWARE_FLOW_CONTROL_DISABLE;
  hsd1.Init.ClockDiv = 0;
  /* A card that cannot be identified (an empty slot) does not stop the start: the SD test
   * reports it when its mount tries the card again. */
  (void)HAL_SD_Init(&hsd1);
}

/* The console port, 115200 baud with 8 data bits, no parity and 1 stop bit; print sends through
   it. */
void MX_USART1_UART_Init(void)
{
  huart1.Instance = USART1;
  huart1.Init.BaudRate = 115200;
  huart1.Init.WordLength = UART_WORDLENGTH_8B;
  huart1.Init.StopBits = UART_STOPBITS_1;
  huart1.Init.Parity = UART_PARITY_NONE;
  huart1.Init.Mode = UART_MODE_TX_RX;
  huart1.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  huart1.Init.OverSampling = UART_OVERSAMPLING_16;
  huart1.Init.OneBitSampling = UART_ONE_BIT_SAMPLE_DISABLE;
  huart1.Init.ClockPrescaler = UART_PRESCALER_DIV1;
  huart1.AdvancedInit.AdvFeatureInit = UART_ADVFEATURE_NO_INIT;
  if (HAL_UART_Init(&huart1) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetTxFifoThreshold(&huart1, UART_TXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetRxFifoThreshold(&huart1, UART_RXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  /* With the FIFOs off, the two thresholds above have no effect. */
  if (HAL_UARTEx_DisableFifoMode(&huart1) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_USART2_UART_Init(void)
{
  huart2.Instance = USART2;
  huart2.Init.BaudRate = 115200;
  huart2.Init.WordLength = UART_WORDLENGTH_8B;
  huart2.Init.StopBits = UART_STOPBITS_1;
  huart2.Init.Parity = UART_PARITY_NONE;
  huart2.Init.Mode = UART_MODE_TX_RX;
  /* The transmitter waits for the other side's CTS line, so nothing is sent while that line is
     inactive. */
  huart2.Init.HwFlowCtl = UART_HWCONTROL_RTS_CTS;
  huart2.Init.OverSampling = UART_OVERSAMPLING_16;
  huart2.Init.OneBitSampling = UART_ONE_BIT_SAMPLE_DISABLE;
  huart2.Init.ClockPrescaler = UART_PRESCALER_DIV1;
  huart2.AdvancedInit.AdvFeatureInit = UART_ADVFEATURE_NO_INIT;
  if (HAL_UART_Init(&huart2) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetTxFifoThreshold(&huart2, UART_TXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetRxFifoThreshold(&huart2, UART_RXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_DisableFifoMode(&huart2) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_USART6_UART_Init(void)
{
  huart6.Instance = USART6;
  /* At 9600 baud a byte with its start and stop bits takes about 1.04 ms, which matters for any
     timeout on this port. */
  huart6.Init.BaudRate = 9600;
  huart6.Init.WordLength = UART_WORDLENGTH_8B;
  huart6.Init.StopBits = UART_STOPBITS_1;
  huart6.Init.Parity = UART_PARITY_NONE;
  huart6.Init.Mode = UART_MODE_TX_RX;
  huart6.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  huart6.Init.OverSampling = UART_OVERSAMPLING_16;
  huart6.Init.OneBitSampling = UART_ONE_BIT_SAMPLE_DISABLE;
  huart6.Init.ClockPrescaler = UART_PRESCALER_DIV1;
  huart6.AdvancedInit.AdvFeatureInit = UART_ADVFEATURE_NO_INIT;
  if (HAL_UART_Init(&huart6) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetTxFifoThreshold(&huart6, UART_TXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_SetRxFifoThreshold(&huart6, UART_RXFIFO_THRESHOLD_1_8) != HAL_OK)
  {
    Error_Handler();
  }
  if (HAL_UARTEx_DisableFifoMode(&huart6) != HAL_OK)
  {
    Error_Handler();
  }
}

void MX_DMA_Init(void)
{
  __HAL_RCC_DMA1_CLK_ENABLE();

  /* Interrupt handlers that call the kernel must not be more urgent than its configured limit; a
     lower number means more urgent. */
  HAL_NVIC_SetPriority(DMA1_Stream0_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(DMA1_Stream0_IRQn);
  HAL_NVIC_SetPriority(DMA1_Stream1_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(DMA1_Stream1_IRQn);
  HAL_NVIC_SetPriority(DMA1_Stream2_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(DMA1_Stream2_IRQn);
  HAL_NVIC_SetPriority(DMA1_Stream3_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(DMA1_Stream3_IRQn);
  HAL_NVIC_SetPriority(DMA1_Stream4_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(DMA1_Stream4_IRQn);
}

/* Configures the memory controller, then walks the SDRAM through its start-up commands. The order
   is fixed by the device, and the memory is not usable before the last step. */
void MX_FMC_Init(void)
{
  FMC_SDRAM_TimingTypeDef SdramTiming = {0};
  FMC_SDRAM_CommandTypeDef Command = {0};

  hsdram1.Instance = FMC_SDRAM_DEVICE;
  hsdram1.Init.SDBank = FMC_SDRAM_BANK1;
  /* The geometry gives the size: 2^9 columns * 2^13 rows * 4 banks * 2 bytes = 32 MB, the same
     length used by the memory test and the MPU region. */
  hsdram1.Init.ColumnBitsNumber = FMC_SDRAM_COLUMN_BITS_NUM_9;
  hsdram1.Init.RowBitsNumber = FMC_SDRAM_ROW_BITS_NUM_13;
  hsdram1.Init.MemoryDataWidth = FMC_SDRAM_MEM_BUS_WIDTH_16;
  hsdram1.Init.InternalBankNumber = FMC_SDRAM_INTERN_BANKS_NUM_4;
  hsdram1.Init.CASLatency = FMC_SDRAM_CAS_LATENCY_2;
  hsdram1.Init.WriteProtection = FMC_SDRAM_WRITE_PROTECTION_DISABLE;
  hsdram1.Init.SDClockPeriod = FMC_SDRAM_CLOCK_PERIOD_2;
  hsdram1.Init.ReadBurst = FMC_SDRAM_RBURST_ENABLE;
  hsdram1.Init.ReadPipeDelay = FMC_SDRAM_RPIPE_DELAY_0;
  /* These delays are counted in SDRAM clock cycles, so they depend on the clock period chosen
     above. */
  SdramTiming.LoadToActiveDelay = 2;
  SdramTiming.ExitSelfRefreshDelay = 7;
  SdramTiming.SelfRefreshTime = 4;
  SdramTiming.RowCycleDelay = 7;
  SdramTiming.WriteRecoveryTime = 3;
  SdramTiming.RPDelay = 2;
  SdramTiming.RCDDelay = 2;
  if (HAL_SDRAM_Init(&hsdram1, &SdramTiming) != HAL_OK)
  {
    Error_Handler();
  }

  /* Device power-up sequence. */
  Command.CommandMode = FMC_SDRAM_CMD_CLK_ENABLE;
  Command.CommandTarget = FMC_SDRAM_CMD_TARGET_BANK1;
  Command.AutoRefreshNumber = 1;
  Command.ModeRegisterDefinition = 0;
  if (HAL_SDRAM_SendCommand(&hsdram1, &Command, SDRAM_TIMEOUT) != HAL_OK)
  {
    Error_Handler();
  }

  /* The device needs a stable clock for a while, typically 100 microseconds or more, before its
     first command; 1 ms is the shortest delay HAL_Delay offers. */
  HAL_Delay(1);

  /* All banks must be closed before the device accepts refresh commands. */
  Command.CommandMode = FMC_SDRAM_CMD_PALL;
  Command.CommandTarget = FMC_SDRAM_CMD_TARGET_BANK1;
  Command.AutoRefreshNumber = 1;
  Command.ModeRegisterDefinition = 0;
  if (HAL_SDRAM_SendCommand(&hsdram1, &Command, SDRAM_TIMEOUT) != HAL_OK)
  {
    Error_Handler();
  }

  Command.CommandMode = FMC_SDRAM_CMD_AUTOREFRESH_MODE;
  Command.CommandTarget = FMC_SDRAM_CMD_TARGET_BANK1;
  /* Eight refresh cycles in a row, as part of the start-up. */
  Command.AutoRefreshNumber = 8;
  Command.ModeRegisterDefinition = 0;
  if (HAL_SDRAM_SendCommand(&hsdram1, &Command, SDRAM_TIMEOUT) != HAL_OK)
  {
    Error_Handler();
  }

  HAL_Delay(1);

  Command.CommandMode = FMC_SDRAM_CMD_LOAD_MODE;
  Command.CommandTarget = FMC_SDRAM_CMD_TARGET_BANK1;
  Command.AutoRefreshNumber = 1;
  /* Comes to 0x0220: single-word bursts, CAS latency 2 and single-word writes. */
  Command.ModeRegisterDefinition = (uint32_t)(SDRAM_MR_BURST_LENGTH_1 | SDRAM_MR_BURST_TYPE_SEQUENTIAL |
                                              SDRAM_MR_CAS_LATENCY_2 | SDRAM_MR_OPERATING_MODE_STANDARD |
                                              SDRAM_MR_WRITEBURST_MODE_SINGLE);
  if (HAL_SDRAM_SendCommand(&hsdram1, &Command, SDRAM_TIMEOUT) != HAL_OK)
  {
    Error_Handler();
  }

  /* Starts the periodic refresh; without it the cells would lose their content. */
  if (HAL_SDRAM_ProgramRefreshRate(&hsdram1, REFRESH_COUNT) != HAL_OK)
  {
    Error_Handler();
  }
}

/* One pattern pass: write `value` to every step-th word, then read the same words back. */
static uint8_t testPass(volatile uint32_t *mem, uint32_t words, uint32_t step, uint32_t value, uint32_t writeStep)
{
  /* The whole range is written before the first word is read back, so a word must keep its value
     while the others are written. */
  for (uint32_t i = 0; i < words; i += writeStep)
  {
    mem[i] = value;
  }
  /* Reads words 0, 5, 10 and so on for a step of 5, whatever the write step was. The first
     mismatch ends the pass. */
  for (uint32_t i = 0; i < words; i += step)
  {
    if (mem[i] != value)
    {
      return 1;
    }
  }
  return 0;
}

/* Runs three pattern passes and stops at the first that fails. The access is volatile, so the
   compiler cannot drop the writes or reuse a written value instead of reading the memory. */
uint8_t testMem(uint32_t memAddr, uint32_t memLen, uint32_t step)
{
  volatile uint32_t *mem = (volatile uint32_t *)(uintptr_t)memAddr;
  /* The count is in 32-bit words: 0x2000000 bytes are 8388608 words, of which a step of 5 checks
     1677722. */
  const uint32_t words = memLen / 4;

  /* A pause whose length depends only on the core clock. */
  for (int i = 0; i <= 999999; i++)
  {
  }

  print("\r\nSDRAM testing\r\n");

  print("SDRAM testing...0xAA...");
  if (testPass(mem, words, step, 0xAAAAAAAA, step) != 0)
  {
    print("FAILED\r\n");
    return 1;
  }
  print("DONE\r\n");

  print("SDRAM testing...0x55...");
  /* 0x55 is the bitwise opposite of 0xAA, so after both passes each data bit of the checked words
     has held a 1 and a 0. */
  if (testPass(mem, words, step, 0x55555555, step) != 0)
  {
    print("FAILED\r\n");
    return 1;
  }
  print("DONE\r\n");

  /* The zero pass clears the whole device and verifies on the stride. */
  print("SDRAM testing...0x00...");
  /* The write step of 1 clears the words between the checked ones too, so the frame buffers start
     out black. After an earlier failure this pass is not reached and the pattern stays in memory. */
  if (testPass(mem, words, step, 0x00000000, 1) != 0)
  {
    print("FAILED\r\n");
    return 1;
  }
  print("DONE\r\n");
  return 0;
}

/* Later regions win where regions overlap, so region 0 closes a wide range and regions 3 and 4
   open windows in it. The structure is reused, so each region inherits every field it does not
   set. */
void MPU_Config(void)
{
  MPU_Region_InitTypeDef MPU_InitStruct = {0};

  /* The regions are changed with the MPU off, so no access is judged by a half-written set. */
  HAL_MPU_Disable();

  /* Everything from 0x60000000 to 0xDFFFFFFF is forbidden unless a later region opens it. */
  MPU_InitStruct.Enable = MPU_REGION_ENABLE;
  MPU_InitStruct.Number = MPU_REGION_NUMBER0;
  MPU_InitStruct.BaseAddress = 0x0;
  MPU_InitStruct.Size = MPU_REGION_SIZE_4GB;
  /* The 4 GB are split into eight parts of 512 MB, and a set bit leaves a part out. 0x87 has bits
     0, 1, 2 and 7 set, so parts 3 to 6 remain, 0x60000000 to 0xDFFFFFFF. */
  MPU_InitStruct.SubRegionDisable = 0x87;
  MPU_InitStruct.TypeExtField = MPU_TEX_LEVEL0;
  MPU_InitStruct.AccessPermission = MPU_REGION_NO_ACCESS;
  /* Inherited by all regions below, so no code can run from them. */
  MPU_InitStruct.DisableExec = MPU_INSTRUCTION_ACCESS_DISABLE;
  MPU_InitStruct.IsShareable = MPU_ACCESS_SHAREABLE;
  MPU_InitStruct.IsCacheable = MPU_ACCESS_NOT_CACHEABLE;
  MPU_InitStruct.IsBufferable = MPU_ACCESS_NOT_BUFFERABLE;
  HAL_MPU_ConfigRegion(&MPU_InitStruct);

  /* D2 SRAM1, uncached. */
  MPU_InitStruct.Number = MPU_REGION_NUMBER1;
  MPU_InitStruct.BaseAddress = 0x30000000;
  MPU_InitStruct.Size = MPU_REGION_SIZE_128KB;
  MPU_InitStruct.SubRegionDisable = 0x0;
  /* With caching and buffering off, level 1 means normal uncached memory; level 0 would make it
     strongly ordered. */
  MPU_InitStruct.TypeExtField = MPU_TEX_LEVEL1;
  MPU_InitStruct.AccessPermission = MPU_REGION_FULL_ACCESS;
  HAL_MPU_ConfigRegion(&MPU_InitStruct);

  /* Ethernet descriptors: shared device memory. */
  MPU_InitStruct.Number = MPU_REGION_NUMBER2;
  /* Starts right where the 128 KB of region 1 end: 0x30000000 + 0x20000. */
  MPU_InitStruct.BaseAddress = 0x30020000;
  MPU_InitStruct.Size = MPU_REGION_SIZE_4KB;
  MPU_InitStruct.TypeExtField = MPU_TEX_LEVEL0;
  MPU_InitStruct.IsBufferable = MPU_ACCESS_BUFFERABLE;
  HAL_MPU_ConfigRegion(&MPU_InitStruct);

  /* SDRAM window: normal memory, write-back. */
  MPU_InitStruct.Number = MPU_REGION_NUMBER3;
  MPU_InitStruct.BaseAddress = 0xC0000000;
  /* Exactly the size of the SDRAM; an access beyond it falls back to region 0 and faults. */
  MPU_InitStruct.Size = MPU_REGION_SIZE_32MB;
  MPU_InitStruct.IsCacheable = MPU_ACCESS_CACHEABLE;
  HAL_MPU_ConfigRegion(&MPU_InitStruct);

  /* QSPI flash window. */
  MPU_InitStruct.Number = MPU_REGION_NUMBER4;
  /* Everything else, including the 32 MB size and the cacheable setting, is kept from the SDRAM
     region. */
  MPU_InitStruct.BaseAddress = 0x90000000;
  HAL_MPU_ConfigRegion(&MPU_InitStruct);

  /* Privileged code uses the default memory map for addresses that no region covers. */
  HAL_MPU_Enable(MPU_PRIVILEGED_DEFAULT);
}

void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef *htim)
{
  /* The HAL calls this one function for every timer, so the instance must be checked or other
     timers would speed up the tick. */
  if (htim->Instance == TIM15)
  {
    HAL_IncTick();
  }
}

void Error_Handler(void)
{
  /* Stop here: interrupts off, nothing printed. */
  __disable_irq();
  while (1)
  {
    __NOP();
  }
}

void MX_GPIO_Init(void)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};

  /* A port ignores register writes while its clock is off, so the clocks come before the levels
     and modes below. */
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();
  __HAL_RCC_GPIOC_CLK_ENABLE();
  __HAL_RCC_GPIOD_CLK_ENABLE();
  __HAL_RCC_GPIOE_CLK_ENABLE();
  __HAL_RCC_GPIOF_CLK_ENABLE();
  __HAL_RCC_GPIOG_CLK_ENABLE();
  __HAL_RCC_GPIOH_CLK_ENABLE();
  __HAL_RCC_GPIOI_CLK_ENABLE();
  __HAL_RCC_GPIOJ_CLK_ENABLE();
  __HAL_RCC_GPIOK_CLK_ENABLE();

  /* Start levels, written before the pins become outputs. */
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_0 | GPIO_PIN_5, GPIO_PIN_RESET);
  /* The panel stays in reset and the backlight off until the display port raises these pins. */
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_11, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOC, GPIO_PIN_7, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOD, GPIO_PIN_7, GPIO_PIN_RESET);
  /* PE3 and, below, PH15 start high; the other outputs start low. */
  HAL_GPIO_WritePin(GPIOE, GPIO_PIN_3, GPIO_PIN_SET);
  HAL_GPIO_WritePin(GPIOE, GPIO_PIN_5 | GPIO_PIN_6, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOF, GPIO_PIN_6 | GPIO_PIN_9, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_6 | GPIO_PIN_11, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_15, GPIO_PIN_SET);
  HAL_GPIO_WritePin(GPIOI, GPIO_PIN_8 | GPIO_PIN_10 | GPIO_PIN_11, GPIO_PIN_RESET);

  /* LEDs 0 and 1 */
  GPIO_InitStruct.Pin = GPIO_PIN_0 | GPIO_PIN_5;
  GPIO_InitStruct.Mode = GPIO_MODE_OUTPUT_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_LOW;
  HAL_GPIO_Init(GPIOA, &GPIO_InitStruct);

  /* Panel reset, USB supply switches, backlight enable */
  GPIO_InitStruct.Pin = GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_11;
  HAL_GPIO_Init(GPIOB, &GPIO_InitStruct);

  /* GPIO test pair 2, driving side */
  GPIO_InitStruct.Pin = GPIO_PIN_7;
  HAL_GPIO_Init(GPIOC, &GPIO_InitStruct);

  /* RS485 driver enable */
  GPIO_InitStruct.Pin = GPIO_PIN_7;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_HIGH;
  HAL_GPIO_Init(GPIOD, &GPIO_InitStruct);

  /* PE3, LEDs 3 and 4 */
  GPIO_InitStruct.Pin = GPIO_PIN_3 | GPIO_PIN_5 | GPIO_PIN_6;
  /* Back to low speed after the RS485 pin, or all later outputs would inherit the high speed. */
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_LOW;
  HAL_GPIO_Init(GPIOE, &GPIO_InitStruct);

  /* GPIO test pairs 7 and 5, driving side */
  GPIO_InitStruct.Pin = GPIO_PIN_6 | GPIO_PIN_9;
  HAL_GPIO_Init(GPIOF, &GPIO_InitStruct);

  /* Touch controller reset, brightness select, Ethernet PHY reset */
  GPIO_InitStruct.Pin = GPIO_PIN_6 | GPIO_PIN_11 | GPIO_PIN_15;
  HAL_GPIO_Init(GPIOH, &GPIO_InitStruct);

  /* GPIO test pairs 2 and 3 (reading side, outputs until the test), LED 2 */
  GPIO_InitStruct.Pin = GPIO_PIN_8 | GPIO_PIN_10 | GPIO_PIN_11;
  HAL_GPIO_Init(GPIOI, &GPIO_InitStruct);

  /* Plain inputs */
  GPIO_InitStruct.Mode = GPIO_MODE_INPUT;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Pin = GPIO_PIN_5;
  HAL_GPIO_Init(GPIOB, &GPIO_InitStruct);
  GPIO_InitStruct.Pin = GPIO_PIN_7 | GPIO_PIN_8;
  HAL_GPIO_Init(GPIOF, &GPIO_InitStruct);
  /* PI9 is wired to PI10 and PB5; it stays an input until gpioTest makes it the driving side. */
  GPIO_InitStruct.Pin = GPIO_PIN_9 | GPIO_PIN_14;
  HAL_GPIO_Init(GPIOI, &GPIO_InitStruct);

  /* Buttons */
  GPIO_InitStruct.Pin = GPIO_PIN_2 | GPIO_PIN_3 | GPIO_PIN_4 | GPIO_PIN_5;
  /* The pull-up gives an open button a defined high level. */
  GPIO_InitStruct.Pull = GPIO_PULLUP;
  HAL_GPIO_Init(GPIOH, &GPIO_InitStruct);

  /* Touch interrupt */
  GPIO_InitStruct.Pin = GPIO_PIN_10;
  /* Each falling edge on PB10 announces a touch report, which the touch driver then fetches. */
  GPIO_InitStruct.Mode = GPIO_MODE_IT_FALLING;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  HAL_GPIO_Init(GPIOB, &GPIO_InitStruct);

  /* PG3: an interrupt input whose interrupt stays disabled */
  GPIO_InitStruct.Pin = GPIO_PIN_3;
  GPIO_InitStruct.Mode = GPIO_MODE_IT_RISING;
  HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);

  HAL_NVIC_SetPriority(EXTI15_10_IRQn, 5, 0);
  HAL_NVIC_EnableIRQ(EXTI15_10_IRQn);
}
