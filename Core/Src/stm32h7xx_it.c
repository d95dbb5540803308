/* Interrupt and exception handlers. */
#include "main.h"
#include "stm32h7xx_it.h"

extern TIM_HandleTypeDef htim15;

void NMI_Handler(void)
{
  while (1)
  {
    __NOP();
  }
}

void HardFault_Handler(void)
{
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

void EXTI15_10_IRQHandler(void)
{
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_10);
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_14);
}

void TIM15_IRQHandler(void)
{
  HAL_TIM_IRQHandler(&htim15);
}
