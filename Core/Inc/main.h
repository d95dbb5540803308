/* Board-wide declarations of the start-up code. */
#ifndef MAIN_H_
#define MAIN_H_

#include "stm32h7xx_hal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Does not return, so the code after a failed set-up call never runs. */
void Error_Handler(void);

/* The handles live in main.c. Each is usable only after its MX_ function below has filled it in;
   the drivers, tasks and interrupt handlers then share the same object. */
extern ADC_HandleTypeDef hadc1;
extern ADC_HandleTypeDef hadc3;
extern DCMI_HandleTypeDef hdcmi;
extern DMA_HandleTypeDef hdma_dcmi;
extern DMA2D_HandleTypeDef hdma2d;
extern DSI_HandleTypeDef hdsi;
extern FDCAN_HandleTypeDef hfdcan1;
extern I2C_HandleTypeDef hi2c1;
extern I2C_HandleTypeDef hi2c3;
extern I2S_HandleTypeDef hi2s2;
extern DMA_HandleTypeDef hdma_spi2_rx;
extern DMA_HandleTypeDef hdma_spi2_tx;
extern LPTIM_HandleTypeDef hlptim1;
extern LTDC_HandleTypeDef hltdc;
extern QSPI_HandleTypeDef hqspi;
extern SD_HandleTypeDef hsd1;
extern UART_HandleTypeDef huart1;
extern UART_HandleTypeDef huart2;
extern UART_HandleTypeDef huart6;
extern DMA_HandleTypeDef hdma_usart2_rx;
extern DMA_HandleTypeDef hdma_usart2_tx;
extern SDRAM_HandleTypeDef hsdram1;

/* Peripheral set-up, in the order main runs it. */
void SystemClock_Config(void);
void PeriphCommonClock_Config(void);
/* Must run before the caches are switched on, because it decides which address ranges may be
   cached. */
void MPU_Config(void);
void MX_GPIO_Init(void);
void MX_DMA_Init(void);
void MX_USART1_UART_Init(void);
void MX_LTDC_Init(void);
void MX_FMC_Init(void);
void MX_DMA2D_Init(void);
void MX_DSIHOST_DSI_Init(void);
void MX_I2C3_Init(void);
void MX_DCMI_Init(void);
void MX_QUADSPI_Init(void);
void MX_FDCAN1_Init(void);
void MX_USART6_UART_Init(void);
void MX_I2C1_Init(void);
void MX_I2S2_Init(void);
void MX_USART2_UART_Init(void);
void MX_LPTIM1_Init(void);
void MX_SDMMC1_SD_Init(void);
void MX_ADC3_Init(void);
void MX_ADC1_Init(void);
/* After HAL_OK the flash can be read like ordinary memory from 0x90000000. */
HAL_StatusTypeDef QSPI_Flash_Map(void);
/* Destroys the content of the tested range. Returns 0 when it passes and 1 when it fails, the same
   numbers as TestResult_OK and TestResult_Failed. */
uint8_t testMem(uint32_t memAddr, uint32_t memLen, uint32_t step);

#define HSEM_ID_0 (0U)

#ifdef __cplusplus
}
#endif

#endif /* MAIN_H_ */
