/* Interrupt and exception handlers: the vector table refers to them by these names. */
#ifndef STM32H7XX_IT_H_
#define STM32H7XX_IT_H_

#ifdef __cplusplus
extern "C" {
#endif

/* C linkage matters here: a mangled C++ name would not replace the default handler in the vector
   table. */
void NMI_Handler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void DebugMon_Handler(void);
/* MX_DMA_Init enables streams 0 to 4, all at priority 5. */
void DMA1_Stream0_IRQHandler(void);
void DMA1_Stream1_IRQHandler(void);
void DMA1_Stream2_IRQHandler(void);
void DMA1_Stream3_IRQHandler(void);
void DMA1_Stream4_IRQHandler(void);
void FDCAN1_IT0_IRQHandler(void);
void FDCAN1_IT1_IRQHandler(void);
void SPI2_IRQHandler(void);
void USART2_IRQHandler(void);
void EXTI15_10_IRQHandler(void);
void SDMMC1_IRQHandler(void);
void ETH_IRQHandler(void);
void USART6_IRQHandler(void);
void OTG_HS_IRQHandler(void);
void DCMI_IRQHandler(void);
void LPTIM1_IRQHandler(void);
void OTG_FS_IRQHandler(void);
/* TIM15 carries the HAL tick, so HAL_Delay and the driver timeouts depend on it. */
void TIM15_IRQHandler(void);

#ifdef __cplusplus
}
#endif

#endif /* STM32H7XX_IT_H_ */
