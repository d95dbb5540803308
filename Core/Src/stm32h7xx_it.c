/* Interrupt and exception handlers. */
#include "main.h"
#include "stm32h7xx_it.h"

extern TIM_HandleTypeDef htim15;
extern ETH_HandleTypeDef heth;
extern HCD_HandleTypeDef hhcd_USB_OTG_HS;
extern HCD_HandleTypeDef hhcd_USB_OTG_FS;

/* Does not return, so the processor stays here until a reset or a debugger steps in. */
void NMI_Handler(void)
{
  while (1)
  {
    __NOP();
  }
}

void HardFault_Handler(void)
{
  /* Returning could run the faulting instruction again. Staying here keeps the stacked registers
     for a debugger, while the ordinary interrupts, the TIM15 tick among them, are held off. */
  while (1)
  {
    __NOP();
  }
}

void MemManage_Handler(void)
{
  while (1)
  {
    __NOP();
  }
}

void BusFault_Handler(void)
{
  while (1)
  {
    __NOP();
  }
}

void UsageFault_Handler(void)
{
  while (1)
  {
    __NOP();
  }
}

void DebugMon_Handler(void)
{
}

/* The handle must be the one set up on this very stream, because the driver finds the flags to
   clear through it. A mismatch would leave the flag set and the interrupt would fire again at
   once. */
void DMA1_Stream0_IRQHandler(void)
{
  HAL_DMA_IRQHandler(&hdma_spi2_rx);
}

void DMA1_Stream1_IRQHandler(void)
{
  HAL_DMA_IRQHandler(&hdma_spi2_tx);
}

void DMA1_Stream2_IRQHandler(void)
{
  HAL_DMA_IRQHandler(&hdma_dcmi);
}

void DMA1_Stream3_IRQHandler(void)
{
  HAL_DMA_IRQHandler(&hdma_usart2_rx);
}

void DMA1_Stream4_IRQHandler(void)
{
  HAL_DMA_IRQHandler(&hdma_usart2_tx);
}

void FDCAN1_IT0_IRQHandler(void)
{
  HAL_FDCAN_IRQHandler(&hfdcan1);
}

void FDCAN1_IT1_IRQHandler(void)
{
  HAL_FDCAN_IRQHandler(&hfdcan1);
}

void DCMI_IRQHandler(void)
{
  HAL_DCMI_IRQHandler(&hdcmi);
}

void SPI2_IRQHandler(void)
{
  HAL_I2S_IRQHandler(&hi2s2);
}

void USART2_IRQHandler(void)
{
  HAL_UART_IRQHandler(&huart2);
  /* Nothing listens on USART2: a framing error left standing would re-enter this handler
     for ever. */
  USART2->ICR = USART_ICR_FECF;
}

void USART6_IRQHandler(void)
{
  HAL_UART_IRQHandler(&huart6);
}

void EXTI15_10_IRQHandler(void)
{
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_10);
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_14);
}

void SDMMC1_IRQHandler(void)
{
  HAL_SD_IRQHandler(&hsd1);
}

void TIM15_IRQHandler(void)
{
  HAL_TIM_IRQHandler(&htim15);
}

void ETH_IRQHandler(void)
{
  HAL_ETH_IRQHandler(&heth);
}

void OTG_HS_IRQHandler(void)
{
  HAL_HCD_IRQHandler(&hhcd_USB_OTG_HS);
}

void LPTIM1_IRQHandler(void)
{
  HAL_LPTIM_IRQHandler(&hlptim1);
}

void OTG_FS_IRQHandler(void)
{
  HAL_HCD_IRQHandler(&hhcd_USB_OTG_FS);
}
