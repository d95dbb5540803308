/* MSP hooks: clocks, kernel clock selections, pins, DMA streams and interrupt priorities of each
 * peripheral, called by the driver's set-up routines. */
#include "main.h"

/* HAL_Init calls this once, ahead of the peripheral set-up, so what is turned on here is ready for
   the hooks below. */
void HAL_MspInit(void)
{
  /* HAL_SYSCFG_AnalogSwitchConfig in the ADC hook writes SYSCFG registers, and those writes are
     lost unless this clock runs first. */
  __HAL_RCC_SYSCFG_CLK_ENABLE();
  /* 15 is the lowest of the 16 levels, so a context switch waits until no other handler is active
     and does not cut into one. */
  HAL_NVIC_SetPriority(PendSV_IRQn, 15, 0);
}

/* Opens the analog switches that can join a _C pad to its plain pin. No kernel clock is chosen and
   no interrupt is enabled here. */
void HAL_ADC_MspInit(ADC_HandleTypeDef *hadc)
{
  if (hadc->Instance == ADC1)
  {
    __HAL_RCC_ADC12_CLK_ENABLE();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    /* The _C pads reach only the converter. */
    HAL_SYSCFG_AnalogSwitchConfig(SYSCFG_SWITCH_PA0, SYSCFG_SWITCH_PA0_OPEN);
    /* PA1 itself carries the Ethernet REF_CLK. With this switch closed, PA1_C would be tied to
       that clock and the ADC input would pick it up. */
    HAL_SYSCFG_AnalogSwitchConfig(SYSCFG_SWITCH_PA1, SYSCFG_SWITCH_PA1_OPEN);
  }
  else if (hadc->Instance == ADC3)
  {
    __HAL_RCC_ADC3_CLK_ENABLE();
    __HAL_RCC_GPIOC_CLK_ENABLE();
    /* PC2 and PC3 are SDRAM control lines in HAL_FMC_MspInit, so both switches must stay open to
       keep memory traffic off the ADC3 inputs and the analog sources off the memory bus. */
    HAL_SYSCFG_AnalogSwitchConfig(SYSCFG_SWITCH_PC2, SYSCFG_SWITCH_PC2_OPEN);
    HAL_SYSCFG_AnalogSwitchConfig(SYSCFG_SWITCH_PC3, SYSCFG_SWITCH_PC3_OPEN);
  }
}

void HAL_DCMI_MspInit(DCMI_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  if (h->Instance == DCMI)
  {
    __HAL_RCC_DCMI_CLK_ENABLE();
    /* PA4 is HSYNC and PA6 the pixel clock. The other nine lines are spread over the next four
       groups: data D0 to D7 and VSYNC on PI5, which makes an 8-bit parallel bus. */
    GPIO_InitStruct.Pin = GPIO_PIN_4|GPIO_PIN_6;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 13;
    HAL_GPIO_Init(GPIOA, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_4;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 13;
    HAL_GPIO_Init(GPIOE, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_10;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 13;
    HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_9|GPIO_PIN_10|GPIO_PIN_12;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 13;
    HAL_GPIO_Init(GPIOH, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_6|GPIO_PIN_7;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 13;
    HAL_GPIO_Init(GPIOI, &GPIO_InitStruct);

    /* DMA1 streams are handed out by hand in this file: 0 and 1 to I2S2, 2 to the camera, 3 and 4
       to USART2. A new user needs a free stream, and its IRQ handler must name the same handle. */
    hdma_dcmi.Instance = DMA1_Stream2;
    hdma_dcmi.Init.Request = DMA_REQUEST_DCMI;
    hdma_dcmi.Init.Direction = DMA_PERIPH_TO_MEMORY;
    /* The source address stays on the DCMI data register, while the memory address moves on by one
       word after each transfer. */
    hdma_dcmi.Init.PeriphInc = DMA_PINC_DISABLE;
    hdma_dcmi.Init.MemInc = DMA_MINC_ENABLE;
    /* DCMI packs received bytes into a 32-bit data register, so one word transfer carries four
       bytes of an 8-bit bus. Transfer lengths are therefore counted in words: 640 bytes are 160
       transfers. */
    hdma_dcmi.Init.PeriphDataAlignment = DMA_PDATAALIGN_WORD;
    hdma_dcmi.Init.MemDataAlignment = DMA_MDATAALIGN_WORD;
    hdma_dcmi.Init.Mode = DMA_NORMAL;
    hdma_dcmi.Init.Priority = DMA_PRIORITY_LOW;
    /* The stream collects 16 bytes, here four words, before it writes to memory, which absorbs
       short waits for the bus. */
    hdma_dcmi.Init.FIFOMode = DMA_FIFOMODE_ENABLE;
    hdma_dcmi.Init.FIFOThreshold = DMA_FIFO_THRESHOLD_FULL;
    hdma_dcmi.Init.MemBurst = DMA_MBURST_SINGLE;
    hdma_dcmi.Init.PeriphBurst = DMA_PBURST_SINGLE;
    if (HAL_DMA_Init(&hdma_dcmi) != HAL_OK)
    {
      Error_Handler();
    }
    /* Links both ways: the DCMI handle gets the stream, and the stream's Parent points back to the
       DCMI handle. The DMA callbacks use Parent to find the peripheral they serve. */
    __HAL_LINKDMA(h, DMA_Handle, hdma_dcmi);

    /* The peripheral interrupts enabled in this file all use priority 5, so none of their handlers
       can preempt another. Raising one would let it interrupt a driver call that the others rely
       on finishing. */
    HAL_NVIC_SetPriority(DCMI_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(DCMI_IRQn);
  }
}

/* DMA2D works from memory to memory, so its register clock is enough: there are no pins and no DMA
   stream to set up. */
void HAL_DMA2D_MspInit(DMA2D_HandleTypeDef *h)
{
  if (h->Instance == DMA2D)
  {
    __HAL_RCC_DMA2D_CLK_ENABLE();
  }
}

/* The DSI lanes have dedicated pads, so no GPIO is configured. */
void HAL_DSI_MspInit(DSI_HandleTypeDef *h)
{
  if (h->Instance == DSI)
  {
    /* The DSI host runs from its PHY's own PLL. */
    __HAL_RCC_DSI_CLK_ENABLE();
  }
}

/* Sets up CAN on PH13 (TX) and PH14 (RX) and enables both interrupt lines of the controller. The
   kernel clock is not selected here, so the bit timing rests on whatever source RCC already has
   for FDCAN. */
void HAL_FDCAN_MspInit(FDCAN_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  if (h->Instance == FDCAN1)
  {
    __HAL_RCC_FDCAN_CLK_ENABLE();
    __HAL_RCC_GPIOH_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_13|GPIO_PIN_14;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_HIGH;
    GPIO_InitStruct.Alternate = 9;
    HAL_GPIO_Init(GPIOH, &GPIO_InitStruct);

    /* Both lines end in HAL_FDCAN_IRQHandler with the same handle. Equal priorities keep one from
       interrupting the other halfway through that handle's state. */
    HAL_NVIC_SetPriority(FDCAN1_IT0_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(FDCAN1_IT0_IRQn);
    HAL_NVIC_SetPriority(FDCAN1_IT1_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(FDCAN1_IT1_IRQn);
  }
}

/* Serves I2C1 on PB8/PB9 and I2C3 on PH7/PH8. Any other instance passes through without a change. */
void HAL_I2C_MspInit(I2C_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};

  /* I2C1, I2C2 and I2C3 share one clock selector, which is why the request is filled in before the
     instance is known. Both branches write the same value; choosing another source for one bus
     would also change the timing of the other. */
  PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_I2C123;
  PeriphClkInitStruct.I2c123ClockSelection = RCC_I2C123CLKSOURCE_D2PCLK1;
  if (h->Instance == I2C1)
  {
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_GPIOB_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_8 | GPIO_PIN_9;
    /* I2C devices only pull the lines low, so the pins must be open drain. With no internal pull,
       the high level depends on resistors on the board. */
    GPIO_InitStruct.Mode = GPIO_MODE_AF_OD;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 4;
    HAL_GPIO_Init(GPIOB, &GPIO_InitStruct);
    /* The bus clock comes on after the pins are in place, and HAL_I2C_Init touches the I2C
       registers only once this hook has returned. */
    __HAL_RCC_I2C1_CLK_ENABLE();
  }
  else if (h->Instance == I2C3)
  {
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_GPIOH_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_7 | GPIO_PIN_8;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_OD;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 4;
    HAL_GPIO_Init(GPIOH, &GPIO_InitStruct);
    __HAL_RCC_I2C3_CLK_ENABLE();
  }
}

/* Fills in and starts up one stream for I2S; the receive and transmit streams differ only in the
   arguments. Despite its name it does not tie the stream to the I2S handle: the caller must follow
   it with __HAL_LINKDMA. */
static void linkI2sDma(DMA_HandleTypeDef *hdma, DMA_Stream_TypeDef *stream, uint32_t request, uint32_t direction)
{
  hdma->Instance = stream;
  hdma->Init.Request = request;
  hdma->Init.Direction = direction;
  hdma->Init.PeriphInc = DMA_PINC_DISABLE;
  hdma->Init.MemInc = DMA_MINC_ENABLE;
  /* Both sides move 16 bits at a time, so the stream's count is in halfwords and a full FIFO of 16
     bytes holds eight of them. */
  hdma->Init.PeriphDataAlignment = DMA_PDATAALIGN_HALFWORD;
  hdma->Init.MemDataAlignment = DMA_MDATAALIGN_HALFWORD;
  /* The stream stops when its count reaches zero, so continuous audio needs a new transfer started
     each time. */
  hdma->Init.Mode = DMA_NORMAL;
  hdma->Init.Priority = DMA_PRIORITY_LOW;
  hdma->Init.FIFOMode = DMA_FIFOMODE_ENABLE;
  hdma->Init.FIFOThreshold = DMA_FIFO_THRESHOLD_FULL;
  hdma->Init.MemBurst = DMA_MBURST_SINGLE;
  hdma->Init.PeriphBurst = DMA_PBURST_SINGLE;
  if (HAL_DMA_Init(hdma) != HAL_OK)
  {
    Error_Handler();
  }
}

/* Prepares I2S2, which is the SPI2 block in I2S mode, for both directions, with one DMA stream
   each way. */
void HAL_I2S_MspInit(I2S_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};
  if (h->Instance == SPI2)
  {
    /* SPI1, SPI2 and SPI3 share this selector. The audio clocks are divided down from PLL1's Q
       output, so a change to that output shifts the sample rate. */
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_SPI123;
    PeriphClkInitStruct.Spi123ClockSelection = RCC_SPI123CLKSOURCE_PLL;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_SPI2_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_6;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 5;
    HAL_GPIO_Init(GPIOC, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_2|GPIO_PIN_3;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 5;
    HAL_GPIO_Init(GPIOI, &GPIO_InitStruct);

    /* Stream 0 receives and stream 1 transmits. DMA1_Stream0_IRQHandler and
       DMA1_Stream1_IRQHandler name these same handles, so swapping streams here means swapping
       them there too. */
    linkI2sDma(&hdma_spi2_rx, DMA1_Stream0, DMA_REQUEST_SPI2_RX, DMA_PERIPH_TO_MEMORY);
    __HAL_LINKDMA(h, hdmarx, hdma_spi2_rx);
    linkI2sDma(&hdma_spi2_tx, DMA1_Stream1, DMA_REQUEST_SPI2_TX, DMA_MEMORY_TO_PERIPH);
    __HAL_LINKDMA(h, hdmatx, hdma_spi2_tx);

    HAL_NVIC_SetPriority(SPI2_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(SPI2_IRQn);
  }
}

/* Runs LPTIM1 from the low-speed external crystal and enables its interrupt. */
void HAL_LPTIM_MspInit(LPTIM_HandleTypeDef *h)
{
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};
  if (h->Instance == LPTIM1)
  {
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_LPTIM1;
    /* LSE, nominally 32.768 kHz, does not follow the core or bus clocks, so the count rate
       survives changes to them. This call only selects LSE; the oscillator must have been started
       before. */
    PeriphClkInitStruct.Lptim1ClockSelection = RCC_LPTIM1CLKSOURCE_LSE;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_LPTIM1_CLK_ENABLE();
    HAL_NVIC_SetPriority(LPTIM1_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(LPTIM1_IRQn);
  }
}

/* Sets up 28 lines of a parallel display: 24 for colour plus pixel clock, HSYNC, VSYNC and data
   enable. The pixel clock is taken from PLL3's R output, which must be configured separately, and
   ports G, I, J and K must already be clocked. */
void HAL_LTDC_MspInit(LTDC_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  if (h->Instance == LTDC)
  {
    __HAL_RCC_LTDC_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_7;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 14;
    HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);
    /* PI14 is left out on purpose of function: it is the card-detect input read by
       BSP_PlatformIsDetected, and driving it as an alternate function would break that. */
    GPIO_InitStruct.Pin = GPIO_PIN_12|GPIO_PIN_13|GPIO_PIN_15;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 14;
    HAL_GPIO_Init(GPIOI, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_2|GPIO_PIN_3|GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_6|GPIO_PIN_7|GPIO_PIN_8|GPIO_PIN_9|GPIO_PIN_10|GPIO_PIN_11|GPIO_PIN_12|GPIO_PIN_13|GPIO_PIN_14|GPIO_PIN_15;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 14;
    HAL_GPIO_Init(GPIOJ, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_2|GPIO_PIN_3|GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_6|GPIO_PIN_7;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 14;
    HAL_GPIO_Init(GPIOK, &GPIO_InitStruct);
  }
}

/* Brings up the six lines of a four-bit serial flash. The clocks of ports D, E, F and G must
   already be on. */
void HAL_QSPI_MspInit(QSPI_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};
  if (h->Instance == QUADSPI)
  {
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_QSPI;
    /* The flash clock is divided from the D1 AHB clock, so changing that bus clock changes the
       flash speed unless the QSPI prescaler is changed with it. */
    PeriphClkInitStruct.QspiClockSelection = RCC_QSPICLKSOURCE_D1HCLK;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_QSPI_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_11|GPIO_PIN_12|GPIO_PIN_13;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 9;
    HAL_GPIO_Init(GPIOD, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_2;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 9;
    HAL_GPIO_Init(GPIOE, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_10;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 9;
    HAL_GPIO_Init(GPIOF, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_6;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    /* PG6 is the chip select and sits on function 10, while the clock and data lines use 9.
       Copying the 9 from the groups above would leave the flash unselected. */
    GPIO_InitStruct.Alternate = 10;
    HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);
  }
}

/* Prepares the card slot's bus: PC8 to PC11 are D0 to D3, PC12 is the clock and PD2 the command
   line. SDMMC1 has its own DMA, so no DMA1 stream is linked. The four data lines are what allow
   the 4-bit mode set in BSP_SD_Init. */
void HAL_SD_MspInit(SD_HandleTypeDef *h)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  if (h->Instance == SDMMC1)
  {
    __HAL_RCC_SDMMC1_CLK_ENABLE();
    __HAL_RCC_GPIOC_CLK_ENABLE();
    __HAL_RCC_GPIOD_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_8|GPIO_PIN_9|GPIO_PIN_10|GPIO_PIN_11|GPIO_PIN_12;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 12;
    HAL_GPIO_Init(GPIOC, &GPIO_InitStruct);
    GPIO_InitStruct.Pin = GPIO_PIN_2;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 12;
    HAL_GPIO_Init(GPIOD, &GPIO_InitStruct);

    /* This interrupt ends in callbacks that post to a kernel queue, so its priority must stay in
       the range from which the kernel accepts calls. */
    HAL_NVIC_SetPriority(SDMMC1_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(SDMMC1_IRQn);
  }
}

/* Gives each of three UARTs its clock, pins and, where used, DMA and interrupts. USART1 gets no
   interrupt, as __io_putchar sends by polling; USART2 has DMA both ways; USART6 works by interrupt
   alone. */
void HAL_UART_MspInit(UART_HandleTypeDef *huart)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};
  if (huart->Instance == USART1)
  {
    /* USART1 and USART6 share this selector, and both branches pick PCLK2. A different source in
       one of them would upset the baud rate of the port set up earlier. */
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_USART16;
    PeriphClkInitStruct.Usart16ClockSelection = RCC_USART16CLKSOURCE_D2PCLK2;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_USART1_CLK_ENABLE();
    __HAL_RCC_GPIOB_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_6|GPIO_PIN_7;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_LOW;
    GPIO_InitStruct.Alternate = 7;
    HAL_GPIO_Init(GPIOB, &GPIO_InitStruct);
  }
  else if (huart->Instance == USART2)
  {
    /* This selector covers USART2, 3, 4, 5, 7 and 8 together, so it sets the baud clock for all of
       them. */
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_USART234578;
    PeriphClkInitStruct.Usart234578ClockSelection = RCC_USART234578CLKSOURCE_D2PCLK1;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_USART2_CLK_ENABLE();
    __HAL_RCC_GPIOD_CLK_ENABLE();
    /* PD3 and PD4 are CTS and RTS, PD5 and PD6 are TX and RX. */
    GPIO_InitStruct.Pin = GPIO_PIN_3|GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_6;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_LOW;
    GPIO_InitStruct.Alternate = 7;
    HAL_GPIO_Init(GPIOD, &GPIO_InitStruct);

    hdma_usart2_rx.Instance = DMA1_Stream3;
    hdma_usart2_rx.Init.Request = DMA_REQUEST_USART2_RX;
    hdma_usart2_rx.Init.Direction = DMA_PERIPH_TO_MEMORY;
    hdma_usart2_rx.Init.PeriphInc = DMA_PINC_DISABLE;
    hdma_usart2_rx.Init.MemInc = DMA_MINC_ENABLE;
    hdma_usart2_rx.Init.PeriphDataAlignment = DMA_PDATAALIGN_BYTE;
    hdma_usart2_rx.Init.MemDataAlignment = DMA_MDATAALIGN_BYTE;
    hdma_usart2_rx.Init.Mode = DMA_NORMAL;
    hdma_usart2_rx.Init.Priority = DMA_PRIORITY_LOW;
    /* With the FIFO off, each received byte goes straight to memory instead of waiting for a
       threshold. The threshold and burst fields have no effect in this mode and are left unset. */
    hdma_usart2_rx.Init.FIFOMode = DMA_FIFOMODE_DISABLE;
    if (HAL_DMA_Init(&hdma_usart2_rx) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_LINKDMA(huart, hdmarx, hdma_usart2_rx);

    hdma_usart2_tx.Instance = DMA1_Stream4;
    /* Copies the finished receive settings, so this must come after they are filled in and before
       the two lines that replace the request and direction. A later change to the receive stream's
       mode or widths carries over to transmit. */
    hdma_usart2_tx.Init = hdma_usart2_rx.Init;
    hdma_usart2_tx.Init.Request = DMA_REQUEST_USART2_TX;
    hdma_usart2_tx.Init.Direction = DMA_MEMORY_TO_PERIPH;
    if (HAL_DMA_Init(&hdma_usart2_tx) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_LINKDMA(huart, hdmatx, hdma_usart2_tx);

    /* Needed besides the stream interrupts: after the last DMA byte is handed over, the driver
       waits for the USART's own transmission-complete interrupt before it reports the send as
       done. */
    HAL_NVIC_SetPriority(USART2_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(USART2_IRQn);
  }
  else if (huart->Instance == USART6)
  {
    PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_USART16;
    PeriphClkInitStruct.Usart16ClockSelection = RCC_USART16CLKSOURCE_D2PCLK2;
    if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
    {
      Error_Handler();
    }
    __HAL_RCC_USART6_CLK_ENABLE();
    __HAL_RCC_GPIOG_CLK_ENABLE();
    GPIO_InitStruct.Pin = GPIO_PIN_9|GPIO_PIN_14;
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 7;
    HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);

    HAL_NVIC_SetPriority(USART6_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(USART6_IRQn);
  }
}

/* Set on the first pass through HAL_FMC_MspInit and cleared nowhere in this file, so the memory
   pins are configured once per reset. */
static uint32_t FMC_Initialized = 0;

/* Sets up the 39 SDRAM lines: 16 data, 13 address, 2 bank, 2 byte-mask and 6 clock and control.
   The driver does not call it by itself; HAL_SDRAM_MspInit does. Ports C to G must already be
   clocked. */
static void HAL_FMC_MspInit(void)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  RCC_PeriphCLKInitTypeDef PeriphClkInitStruct = {0};

  if (FMC_Initialized)
  {
    return;
  }
  FMC_Initialized = 1;

  PeriphClkInitStruct.PeriphClockSelection = RCC_PERIPHCLK_FMC;
  /* SDRAM clock and refresh timing derive from the D1 AHB clock, so a change of that clock means
     recomputing both. */
  PeriphClkInitStruct.FmcClockSelection = RCC_FMCCLKSOURCE_D1HCLK;
  if (HAL_RCCEx_PeriphCLKConfig(&PeriphClkInitStruct) != HAL_OK)
  {
    Error_Handler();
  }
  __HAL_RCC_FMC_CLK_ENABLE();
  /* PC0 is write enable, PC2 chip select and PC3 clock enable of SDRAM bank 1. */
  GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_2|GPIO_PIN_3;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  GPIO_InitStruct.Alternate = 12;
  HAL_GPIO_Init(GPIOC, &GPIO_InitStruct);
  GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_8|GPIO_PIN_9|GPIO_PIN_10|GPIO_PIN_14|GPIO_PIN_15;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  GPIO_InitStruct.Alternate = 12;
  HAL_GPIO_Init(GPIOD, &GPIO_InitStruct);
  GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_7|GPIO_PIN_8|GPIO_PIN_9|GPIO_PIN_10|GPIO_PIN_11|GPIO_PIN_12|GPIO_PIN_13|GPIO_PIN_14|GPIO_PIN_15;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  GPIO_InitStruct.Alternate = 12;
  HAL_GPIO_Init(GPIOE, &GPIO_InitStruct);
  GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_2|GPIO_PIN_3|GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_11|GPIO_PIN_12|GPIO_PIN_13|GPIO_PIN_14|GPIO_PIN_15;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  GPIO_InitStruct.Alternate = 12;
  HAL_GPIO_Init(GPIOF, &GPIO_InitStruct);
  GPIO_InitStruct.Pin = GPIO_PIN_0|GPIO_PIN_1|GPIO_PIN_2|GPIO_PIN_4|GPIO_PIN_5|GPIO_PIN_8|GPIO_PIN_15;
  GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
  GPIO_InitStruct.Pull = GPIO_NOPULL;
  GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  GPIO_InitStruct.Alternate = 12;
  HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);
}

void HAL_SDRAM_MspInit(SDRAM_HandleTypeDef *hsdram)
{
  (void)hsdram;
  HAL_FMC_MspInit();
}

/* Must finish before HAL_ETH_Init resets the MAC: that reset completes only while the reference
   clock arrives on PA1. */
void HAL_ETH_MspInit(ETH_HandleTypeDef *heth)
{
  GPIO_InitTypeDef GPIO_InitStruct = {0};
  if (heth->Instance == ETH)
  {
    /* The MAC, its transmit side and its receive side have separate clock gates, and all three are
       needed. */
    __HAL_RCC_ETH1MAC_CLK_ENABLE();
    __HAL_RCC_ETH1TX_CLK_ENABLE();
    __HAL_RCC_ETH1RX_CLK_ENABLE();
    __HAL_RCC_GPIOA_CLK_ENABLE();
    __HAL_RCC_GPIOC_CLK_ENABLE();
    __HAL_RCC_GPIOG_CLK_ENABLE();

    /* RMII: PA1 REF_CLK, PA2 MDIO, PA7 CRS_DV, PC1 MDC, PC4 RXD0, PC5 RXD1, PG11 TX_EN,
     * PG12 TXD1, PG13 TXD0. */
    GPIO_InitStruct.Pin = GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_7;
    /* Mode, pull, speed and function set here also serve the port C and G calls below, which
       change only the pin mask. */
    GPIO_InitStruct.Mode = GPIO_MODE_AF_PP;
    GPIO_InitStruct.Pull = GPIO_NOPULL;
    GPIO_InitStruct.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
    GPIO_InitStruct.Alternate = 11;
    HAL_GPIO_Init(GPIOA, &GPIO_InitStruct);

    GPIO_InitStruct.Pin = GPIO_PIN_1 | GPIO_PIN_4 | GPIO_PIN_5;
    HAL_GPIO_Init(GPIOC, &GPIO_InitStruct);

    GPIO_InitStruct.Pin = GPIO_PIN_11 | GPIO_PIN_12 | GPIO_PIN_13;
    HAL_GPIO_Init(GPIOG, &GPIO_InitStruct);

    HAL_NVIC_SetPriority(ETH_IRQn, 5, 0);
    HAL_NVIC_EnableIRQ(ETH_IRQn);
  }
}
