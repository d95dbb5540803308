/* Reset and clock control, power and flash: the clock tree as the program configures it. */
#ifndef STM32H7XX_HAL_RCC_H_
#define STM32H7XX_HAL_RCC_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Models the clock tree through function calls and plain structures instead of registers.
   Peripheral gates go through bt_rcc_clock, which the familiar __HAL_RCC macros wrap. The tree
   itself is built by filling configuration structures: supply and voltage first, then oscillators
   and the main PLL, then the bus clocks, then the kernel clocks of single peripherals. The
   frequency getters read back the result, which drivers need to work out their own dividers. */
typedef enum {
  BT_RCC_GPIOA,
  BT_RCC_GPIOB,
  BT_RCC_GPIOC,
  BT_RCC_GPIOD,
  BT_RCC_GPIOE,
  BT_RCC_GPIOF,
  BT_RCC_GPIOG,
  BT_RCC_GPIOH,
  BT_RCC_GPIOI,
  BT_RCC_GPIOJ,
  BT_RCC_GPIOK,
  BT_RCC_DMA1,
  BT_RCC_DMA2,
  BT_RCC_USART1,
  BT_RCC_USART2,
  BT_RCC_USART6,
  BT_RCC_FMC,
  BT_RCC_QSPI,
  BT_RCC_LTDC,
  BT_RCC_DSI,
  BT_RCC_DMA2D,
  BT_RCC_I2C1,
  BT_RCC_I2C3,
  BT_RCC_DCMI,
  BT_RCC_FDCAN,
  BT_RCC_SPI2,
  BT_RCC_LPTIM1,
  BT_RCC_SDMMC1,
  BT_RCC_ADC12,
  BT_RCC_ADC3,
  BT_RCC_TIM15,
  BT_RCC_SYSCFG,
  BT_RCC_ETH1MAC,
  BT_RCC_ETH1TX,
  BT_RCC_ETH1RX,
  BT_RCC_USB_OTG_HS,
  BT_RCC_USB_OTG_FS,
  BT_RCC_USB_OTG_HS_ULPI,
  BT_RCC_HSEM,
  BT_RCC_BKPRAM,
  BT_RCC_D2SRAM1,
  BT_RCC_D2SRAM2,
  BT_RCC_D2SRAM3,
  BT_RCC_MDMA,
  /* Equals the number of gates, 44, because the list starts at 0 and has no gaps. Keep it last
     when adding a gate. With more than 32 entries, the gates do not fit as bits in one 32-bit
     word. */
  BT_RCC_COUNT
} BtRccClock;

/* Any use of a gate comes down to this pair: one sets the gate named by the enum, the other
   reports it. Pass a BtRccClock below BT_RCC_COUNT, which is a bound and not a gate. */
void bt_rcc_clock(BtRccClock clock, int on);
int bt_rcc_clock_enabled(BtRccClock clock);

/* Each peripheral below has the same three macros. They expand to a single call without a
   semicolon, so they work as a statement in an unbraced if, and the IS_CLK_ENABLED form can be
   used as a condition. By HAL convention the gate is opened before the peripheral is touched,
   usually in its MspInit hook. */
#define __HAL_RCC_GPIOA_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOA, 1)
#define __HAL_RCC_GPIOA_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOA, 0)
#define __HAL_RCC_GPIOA_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOA)
#define __HAL_RCC_GPIOB_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOB, 1)
#define __HAL_RCC_GPIOB_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOB, 0)
#define __HAL_RCC_GPIOB_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOB)
#define __HAL_RCC_GPIOC_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOC, 1)
#define __HAL_RCC_GPIOC_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOC, 0)
#define __HAL_RCC_GPIOC_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOC)
#define __HAL_RCC_GPIOD_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOD, 1)
#define __HAL_RCC_GPIOD_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOD, 0)
#define __HAL_RCC_GPIOD_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOD)
#define __HAL_RCC_GPIOE_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOE, 1)
#define __HAL_RCC_GPIOE_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOE, 0)
#define __HAL_RCC_GPIOE_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOE)
#define __HAL_RCC_GPIOF_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOF, 1)
#define __HAL_RCC_GPIOF_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOF, 0)
#define __HAL_RCC_GPIOF_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOF)
#define __HAL_RCC_GPIOG_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOG, 1)
#define __HAL_RCC_GPIOG_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOG, 0)
#define __HAL_RCC_GPIOG_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOG)
#define __HAL_RCC_GPIOH_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOH, 1)
#define __HAL_RCC_GPIOH_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOH, 0)
#define __HAL_RCC_GPIOH_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOH)
#define __HAL_RCC_GPIOI_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOI, 1)
#define __HAL_RCC_GPIOI_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOI, 0)
#define __HAL_RCC_GPIOI_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOI)
#define __HAL_RCC_GPIOJ_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOJ, 1)
#define __HAL_RCC_GPIOJ_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOJ, 0)
#define __HAL_RCC_GPIOJ_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOJ)
#define __HAL_RCC_GPIOK_CLK_ENABLE() bt_rcc_clock(BT_RCC_GPIOK, 1)
#define __HAL_RCC_GPIOK_CLK_DISABLE() bt_rcc_clock(BT_RCC_GPIOK, 0)
#define __HAL_RCC_GPIOK_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_GPIOK)
#define __HAL_RCC_DMA1_CLK_ENABLE() bt_rcc_clock(BT_RCC_DMA1, 1)
#define __HAL_RCC_DMA1_CLK_DISABLE() bt_rcc_clock(BT_RCC_DMA1, 0)
#define __HAL_RCC_DMA1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_DMA1)
#define __HAL_RCC_DMA2_CLK_ENABLE() bt_rcc_clock(BT_RCC_DMA2, 1)
#define __HAL_RCC_DMA2_CLK_DISABLE() bt_rcc_clock(BT_RCC_DMA2, 0)
#define __HAL_RCC_DMA2_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_DMA2)
#define __HAL_RCC_USART1_CLK_ENABLE() bt_rcc_clock(BT_RCC_USART1, 1)
#define __HAL_RCC_USART1_CLK_DISABLE() bt_rcc_clock(BT_RCC_USART1, 0)
#define __HAL_RCC_USART1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USART1)
#define __HAL_RCC_USART2_CLK_ENABLE() bt_rcc_clock(BT_RCC_USART2, 1)
#define __HAL_RCC_USART2_CLK_DISABLE() bt_rcc_clock(BT_RCC_USART2, 0)
#define __HAL_RCC_USART2_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USART2)
#define __HAL_RCC_USART6_CLK_ENABLE() bt_rcc_clock(BT_RCC_USART6, 1)
#define __HAL_RCC_USART6_CLK_DISABLE() bt_rcc_clock(BT_RCC_USART6, 0)
#define __HAL_RCC_USART6_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USART6)
#define __HAL_RCC_FMC_CLK_ENABLE() bt_rcc_clock(BT_RCC_FMC, 1)
#define __HAL_RCC_FMC_CLK_DISABLE() bt_rcc_clock(BT_RCC_FMC, 0)
#define __HAL_RCC_FMC_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_FMC)
#define __HAL_RCC_QSPI_CLK_ENABLE() bt_rcc_clock(BT_RCC_QSPI, 1)
#define __HAL_RCC_QSPI_CLK_DISABLE() bt_rcc_clock(BT_RCC_QSPI, 0)
#define __HAL_RCC_QSPI_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_QSPI)
#define __HAL_RCC_LTDC_CLK_ENABLE() bt_rcc_clock(BT_RCC_LTDC, 1)
#define __HAL_RCC_LTDC_CLK_DISABLE() bt_rcc_clock(BT_RCC_LTDC, 0)
#define __HAL_RCC_LTDC_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_LTDC)
#define __HAL_RCC_DSI_CLK_ENABLE() bt_rcc_clock(BT_RCC_DSI, 1)
#define __HAL_RCC_DSI_CLK_DISABLE() bt_rcc_clock(BT_RCC_DSI, 0)
#define __HAL_RCC_DSI_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_DSI)
#define __HAL_RCC_DMA2D_CLK_ENABLE() bt_rcc_clock(BT_RCC_DMA2D, 1)
#define __HAL_RCC_DMA2D_CLK_DISABLE() bt_rcc_clock(BT_RCC_DMA2D, 0)
#define __HAL_RCC_DMA2D_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_DMA2D)
#define __HAL_RCC_I2C1_CLK_ENABLE() bt_rcc_clock(BT_RCC_I2C1, 1)
#define __HAL_RCC_I2C1_CLK_DISABLE() bt_rcc_clock(BT_RCC_I2C1, 0)
#define __HAL_RCC_I2C1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_I2C1)
#define __HAL_RCC_I2C3_CLK_ENABLE() bt_rcc_clock(BT_RCC_I2C3, 1)
#define __HAL_RCC_I2C3_CLK_DISABLE() bt_rcc_clock(BT_RCC_I2C3, 0)
#define __HAL_RCC_I2C3_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_I2C3)
#define __HAL_RCC_DCMI_CLK_ENABLE() bt_rcc_clock(BT_RCC_DCMI, 1)
#define __HAL_RCC_DCMI_CLK_DISABLE() bt_rcc_clock(BT_RCC_DCMI, 0)
#define __HAL_RCC_DCMI_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_DCMI)
#define __HAL_RCC_FDCAN_CLK_ENABLE() bt_rcc_clock(BT_RCC_FDCAN, 1)
#define __HAL_RCC_FDCAN_CLK_DISABLE() bt_rcc_clock(BT_RCC_FDCAN, 0)
#define __HAL_RCC_FDCAN_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_FDCAN)
#define __HAL_RCC_SPI2_CLK_ENABLE() bt_rcc_clock(BT_RCC_SPI2, 1)
#define __HAL_RCC_SPI2_CLK_DISABLE() bt_rcc_clock(BT_RCC_SPI2, 0)
#define __HAL_RCC_SPI2_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_SPI2)
#define __HAL_RCC_LPTIM1_CLK_ENABLE() bt_rcc_clock(BT_RCC_LPTIM1, 1)
#define __HAL_RCC_LPTIM1_CLK_DISABLE() bt_rcc_clock(BT_RCC_LPTIM1, 0)
#define __HAL_RCC_LPTIM1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_LPTIM1)
#define __HAL_RCC_SDMMC1_CLK_ENABLE() bt_rcc_clock(BT_RCC_SDMMC1, 1)
#define __HAL_RCC_SDMMC1_CLK_DISABLE() bt_rcc_clock(BT_RCC_SDMMC1, 0)
#define __HAL_RCC_SDMMC1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_SDMMC1)
/* One gate serves both ADC1 and ADC2, so switching it off for one converter stops the other too.
   ADC3 has its own. */
#define __HAL_RCC_ADC12_CLK_ENABLE() bt_rcc_clock(BT_RCC_ADC12, 1)
#define __HAL_RCC_ADC12_CLK_DISABLE() bt_rcc_clock(BT_RCC_ADC12, 0)
#define __HAL_RCC_ADC12_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_ADC12)
#define __HAL_RCC_ADC3_CLK_ENABLE() bt_rcc_clock(BT_RCC_ADC3, 1)
#define __HAL_RCC_ADC3_CLK_DISABLE() bt_rcc_clock(BT_RCC_ADC3, 0)
#define __HAL_RCC_ADC3_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_ADC3)
#define __HAL_RCC_TIM15_CLK_ENABLE() bt_rcc_clock(BT_RCC_TIM15, 1)
#define __HAL_RCC_TIM15_CLK_DISABLE() bt_rcc_clock(BT_RCC_TIM15, 0)
#define __HAL_RCC_TIM15_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_TIM15)
#define __HAL_RCC_SYSCFG_CLK_ENABLE() bt_rcc_clock(BT_RCC_SYSCFG, 1)
#define __HAL_RCC_SYSCFG_CLK_DISABLE() bt_rcc_clock(BT_RCC_SYSCFG, 0)
#define __HAL_RCC_SYSCFG_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_SYSCFG)
/* Ethernet has separate gates for the MAC, transmit and receive sides; a working link needs all
   three on. */
#define __HAL_RCC_ETH1MAC_CLK_ENABLE() bt_rcc_clock(BT_RCC_ETH1MAC, 1)
#define __HAL_RCC_ETH1MAC_CLK_DISABLE() bt_rcc_clock(BT_RCC_ETH1MAC, 0)
#define __HAL_RCC_ETH1MAC_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_ETH1MAC)
#define __HAL_RCC_ETH1TX_CLK_ENABLE() bt_rcc_clock(BT_RCC_ETH1TX, 1)
#define __HAL_RCC_ETH1TX_CLK_DISABLE() bt_rcc_clock(BT_RCC_ETH1TX, 0)
#define __HAL_RCC_ETH1TX_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_ETH1TX)
#define __HAL_RCC_ETH1RX_CLK_ENABLE() bt_rcc_clock(BT_RCC_ETH1RX, 1)
#define __HAL_RCC_ETH1RX_CLK_DISABLE() bt_rcc_clock(BT_RCC_ETH1RX, 0)
#define __HAL_RCC_ETH1RX_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_ETH1RX)
#define __HAL_RCC_USB_OTG_HS_CLK_ENABLE() bt_rcc_clock(BT_RCC_USB_OTG_HS, 1)
#define __HAL_RCC_USB_OTG_HS_CLK_DISABLE() bt_rcc_clock(BT_RCC_USB_OTG_HS, 0)
#define __HAL_RCC_USB_OTG_HS_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USB_OTG_HS)
#define __HAL_RCC_USB_OTG_FS_CLK_ENABLE() bt_rcc_clock(BT_RCC_USB_OTG_FS, 1)
#define __HAL_RCC_USB_OTG_FS_CLK_DISABLE() bt_rcc_clock(BT_RCC_USB_OTG_FS, 0)
#define __HAL_RCC_USB_OTG_FS_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USB_OTG_FS)
/* The external high-speed PHY interface has a gate of its own, apart from the controller's gate
   above. */
#define __HAL_RCC_USB_OTG_HS_ULPI_CLK_ENABLE() bt_rcc_clock(BT_RCC_USB_OTG_HS_ULPI, 1)
#define __HAL_RCC_USB_OTG_HS_ULPI_CLK_DISABLE() bt_rcc_clock(BT_RCC_USB_OTG_HS_ULPI, 0)
#define __HAL_RCC_USB_OTG_HS_ULPI_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_USB_OTG_HS_ULPI)
#define __HAL_RCC_HSEM_CLK_ENABLE() bt_rcc_clock(BT_RCC_HSEM, 1)
#define __HAL_RCC_HSEM_CLK_DISABLE() bt_rcc_clock(BT_RCC_HSEM, 0)
#define __HAL_RCC_HSEM_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_HSEM)
#define __HAL_RCC_BKPRAM_CLK_ENABLE() bt_rcc_clock(BT_RCC_BKPRAM, 1)
#define __HAL_RCC_BKPRAM_CLK_DISABLE() bt_rcc_clock(BT_RCC_BKPRAM, 0)
#define __HAL_RCC_BKPRAM_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_BKPRAM)
/* On this chip family the D2 SRAM banks are gated one by one, so open a bank's gate before placing
   buffers or descriptors in it. */
#define __HAL_RCC_D2SRAM1_CLK_ENABLE() bt_rcc_clock(BT_RCC_D2SRAM1, 1)
#define __HAL_RCC_D2SRAM1_CLK_DISABLE() bt_rcc_clock(BT_RCC_D2SRAM1, 0)
#define __HAL_RCC_D2SRAM1_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_D2SRAM1)
#define __HAL_RCC_D2SRAM2_CLK_ENABLE() bt_rcc_clock(BT_RCC_D2SRAM2, 1)
#define __HAL_RCC_D2SRAM2_CLK_DISABLE() bt_rcc_clock(BT_RCC_D2SRAM2, 0)
#define __HAL_RCC_D2SRAM2_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_D2SRAM2)
#define __HAL_RCC_D2SRAM3_CLK_ENABLE() bt_rcc_clock(BT_RCC_D2SRAM3, 1)
#define __HAL_RCC_D2SRAM3_CLK_DISABLE() bt_rcc_clock(BT_RCC_D2SRAM3, 0)
#define __HAL_RCC_D2SRAM3_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_D2SRAM3)
#define __HAL_RCC_MDMA_CLK_ENABLE() bt_rcc_clock(BT_RCC_MDMA, 1)
#define __HAL_RCC_MDMA_CLK_DISABLE() bt_rcc_clock(BT_RCC_MDMA, 0)
#define __HAL_RCC_MDMA_IS_CLK_ENABLED() bt_rcc_clock_enabled(BT_RCC_MDMA)

/* The source is divided by PLLM and multiplied by PLLN to give the VCO, which PLLP, PLLQ and PLLR
   divide separately. With a 25 MHz crystal, M 5, N 160 and P 2, the input is 5 MHz, the VCO 800
   MHz and the P output 400 MHz. PLLFRACN adds a fraction to N in steps of 1/8192. */
typedef struct {
  uint32_t PLLState;
  uint32_t PLLSource;
  uint32_t PLLM;
  uint32_t PLLN;
  uint32_t PLLP;
  uint32_t PLLQ;
  uint32_t PLLR;
  /* Must match the frequency after PLLM, not the crystal's: 25 MHz divided by 5 is 5 MHz, which
     falls in range 2 (4 to 8 MHz). */
  uint32_t PLLRGE;
  uint32_t PLLVCOSEL;
  uint32_t PLLFRACN;
} RCC_PLLInitTypeDef;

typedef struct {
  /* A mask of RCC_OSCILLATORTYPE bits. By HAL convention the state fields count only for
     oscillators named here, so HSE with HSI48 is 0x21 and leaves LSE as it was. */
  uint32_t OscillatorType;
  uint32_t HSEState;
  uint32_t LSEState;
  uint32_t HSIState;
  uint32_t HSICalibrationValue;
  uint32_t LSIState;
  uint32_t HSI48State;
  uint32_t CSIState;
  uint32_t CSICalibrationValue;
  /* Handled apart from the mask: a PLLState of RCC_PLL_NONE leaves the main PLL alone, while
     RCC_PLL_OFF stops it. */
  RCC_PLLInitTypeDef PLL;
} RCC_OscInitTypeDef;

/* The dividers form a chain: SYSCLKDivider acts on the selected source, AHBCLKDivider on that
   result, and the APB dividers on the AHB clock. From 400 MHz, DIV1, then AHB DIV2, then APB DIV2
   give 400, 200 and 100 MHz. */
typedef struct {
  uint32_t ClockType;
  uint32_t SYSCLKSource;
  uint32_t SYSCLKDivider;
  uint32_t AHBCLKDivider;
  uint32_t APB3CLKDivider;
  uint32_t APB1CLKDivider;
  uint32_t APB2CLKDivider;
  uint32_t APB4CLKDivider;
} RCC_ClkInitTypeDef;

/* Same arithmetic as the main PLL, but with no source field: on this family the PLLs share one
   source selection, so changing the main PLL's source changes the input of this one too. */
typedef struct {
  uint32_t PLL2M;
  uint32_t PLL2N;
  uint32_t PLL2P;
  uint32_t PLL2Q;
  uint32_t PLL2R;
  uint32_t PLL2RGE;
  uint32_t PLL2VCOSEL;
  uint32_t PLL2FRACN;
} RCC_PLL2InitTypeDef;

/* PLL3 repeats the PLL2 layout, but its range and VCO codes sit in other bits, so use the RCC_PLL3
   constants here and not the RCC_PLL2 ones. */
typedef struct {
  uint32_t PLL3M;
  uint32_t PLL3N;
  uint32_t PLL3P;
  uint32_t PLL3Q;
  uint32_t PLL3R;
  uint32_t PLL3RGE;
  uint32_t PLL3VCOSEL;
  uint32_t PLL3FRACN;
} RCC_PLL3InitTypeDef;

typedef struct {
  /* A 64-bit mask of RCC_PERIPHCLK bits that says which selections below apply. USART16 with
     I2C123 is 0x09; by HAL convention a selection whose bit is clear is ignored, even if its field
     is filled in. */
  uint64_t PeriphClockSelection;
  RCC_PLL2InitTypeDef PLL2;
  RCC_PLL3InitTypeDef PLL3;
  uint32_t FmcClockSelection;
  uint32_t QspiClockSelection;
  uint32_t DsiClockSelection;
  uint32_t SdmmcClockSelection;
  uint32_t Spi123ClockSelection;
  uint32_t FdcanClockSelection;
  uint32_t Usart16ClockSelection;
  uint32_t Usart234578ClockSelection;
  uint32_t I2c123ClockSelection;
  uint32_t UsbClockSelection;
  uint32_t Lptim1ClockSelection;
  uint32_t AdcClockSelection;
} RCC_PeriphCLKInitTypeDef;

#define RCC_OSCILLATORTYPE_NONE 0x00000000U
#define RCC_OSCILLATORTYPE_HSE 0x00000001U
#define RCC_OSCILLATORTYPE_HSI 0x00000002U
#define RCC_OSCILLATORTYPE_LSE 0x00000004U
#define RCC_OSCILLATORTYPE_LSI 0x00000008U
#define RCC_OSCILLATORTYPE_CSI 0x00000010U
#define RCC_OSCILLATORTYPE_HSI48 0x00000020U
#define RCC_HSE_OFF 0x00000000U
#define RCC_HSE_ON 0x00010000U
/* Contains the ON bit (0x10000) plus a bypass bit, for a board that feeds in a ready-made clock
   instead of using a crystal. RCC_LSE_BYPASS is built the same way, as 1 plus 4. */
#define RCC_HSE_BYPASS 0x00050000U
#define RCC_LSE_OFF 0x00000000U
#define RCC_LSE_ON 0x00000001U
#define RCC_LSE_BYPASS 0x00000005U
#define RCC_HSI_OFF 0x00000000U
#define RCC_HSI_ON 0x00000001U
#define RCC_HSI48_OFF 0x00000000U
#define RCC_HSI48_ON 0x00001000U
/* Goes to __HAL_RCC_LSEDRIVE_CONFIG, which discards its argument here, so the choice of drive
   strength has no effect. */
#define RCC_LSEDRIVE_LOW 0x00000000U
#define RCC_LSEDRIVE_HIGH 0x00000018U
#define RCC_PLL_NONE 0x00000000U
#define RCC_PLL_OFF 0x00000001U
#define RCC_PLL_ON 0x00000002U
#define RCC_PLLSOURCE_HSI 0x00000000U
#define RCC_PLLSOURCE_CSI 0x00000001U
#define RCC_PLLSOURCE_HSE 0x00000002U
#define RCC_PLL1VCIRANGE_0 0x00000000U
#define RCC_PLL1VCIRANGE_1 0x00000004U
#define RCC_PLL1VCIRANGE_2 0x00000008U
#define RCC_PLL1VCIRANGE_3 0x0000000CU
#define RCC_PLL2VCIRANGE_0 0x00000000U
#define RCC_PLL2VCIRANGE_1 0x00000040U
#define RCC_PLL2VCIRANGE_2 0x00000080U
#define RCC_PLL2VCIRANGE_3 0x000000C0U
#define RCC_PLL3VCIRANGE_0 0x00000000U
#define RCC_PLL3VCIRANGE_1 0x00000400U
#define RCC_PLL3VCIRANGE_2 0x00000800U
#define RCC_PLL3VCIRANGE_3 0x00000C00U
#define RCC_PLL1VCOWIDE 0x00000000U
/* Medium suits the lower VCO frequencies and wide the higher ones; a VCO at 800 MHz needs wide. */
#define RCC_PLL1VCOMEDIUM 0x00000002U
#define RCC_PLL2VCOWIDE 0x00000000U
#define RCC_PLL2VCOMEDIUM 0x00000020U
#define RCC_PLL3VCOWIDE 0x00000000U
#define RCC_PLL3VCOMEDIUM 0x00000200U
/* The six bits together make 0x3F, which configures the whole chain in one call. D1PCLK1 goes with
   the APB3 divider and D3PCLK1 with the APB4 divider. */
#define RCC_CLOCKTYPE_SYSCLK 0x00000001U
#define RCC_CLOCKTYPE_HCLK 0x00000002U
#define RCC_CLOCKTYPE_D1PCLK1 0x00000004U
#define RCC_CLOCKTYPE_PCLK1 0x00000008U
#define RCC_CLOCKTYPE_PCLK2 0x00000010U
#define RCC_CLOCKTYPE_D3PCLK1 0x00000020U
#define RCC_SYSCLKSOURCE_HSI 0x00000000U
#define RCC_SYSCLKSOURCE_CSI 0x00000001U
#define RCC_SYSCLKSOURCE_HSE 0x00000002U
#define RCC_SYSCLKSOURCE_PLLCLK 0x00000003U
#define RCC_SYSCLK_DIV1 0x00000000U
#define RCC_SYSCLK_DIV2 0x00000800U
#define RCC_HCLK_DIV1 0x00000000U
/* Divider constants are field codes, not divisors: dividing by 2 is 8 and dividing by 4 is 9. Do
   not compute with them. */
#define RCC_HCLK_DIV2 0x00000008U
#define RCC_HCLK_DIV4 0x00000009U
#define RCC_APB3_DIV1 0x00000000U
#define RCC_APB3_DIV2 0x00000040U
#define RCC_APB1_DIV1 0x00000000U
#define RCC_APB1_DIV2 0x00000040U
#define RCC_APB2_DIV1 0x00000000U
/* The APB2 field sits in different bits, so the APB1 constant (0x40) cannot stand in for this one
   (0x400). */
#define RCC_APB2_DIV2 0x00000400U
#define RCC_APB4_DIV1 0x00000000U
#define RCC_APB4_DIV2 0x00000040U
#define RCC_MCO1 0x00000000U
#define RCC_MCO1SOURCE_HSI 0x00000000U
#define RCC_MCO1SOURCE_HSE 0x00400000U
#define RCC_MCODIV_1 0x00040000U
/* The number is the count of flash wait states. A faster bus clock needs more of them, and a
   higher core voltage needs fewer. */
#define FLASH_LATENCY_0 0x00000000U
#define FLASH_LATENCY_1 0x00000001U
#define FLASH_LATENCY_2 0x00000002U
#define FLASH_LATENCY_7 0x00000007U

#define RCC_PERIPHCLK_USART16 0x00000001U
#define RCC_PERIPHCLK_USART234578 0x00000002U
#define RCC_PERIPHCLK_I2C123 0x00000008U
#define RCC_PERIPHCLK_LPTIM1 0x00000200U
#define RCC_PERIPHCLK_SPI123 0x00001000U
#define RCC_PERIPHCLK_FDCAN 0x00008000U
#define RCC_PERIPHCLK_SDMMC 0x00010000U
#define RCC_PERIPHCLK_USB 0x00040000U
#define RCC_PERIPHCLK_ADC 0x00080000U
#define RCC_PERIPHCLK_QSPI 0x02000000U
#define RCC_PERIPHCLK_DSI 0x04000000U
#define RCC_PERIPHCLK_FMC 0x01000000U
/* RCC_PeriphCLKInitTypeDef has no selector to go with this bit, because the display clock comes
   from PLL3's R output; its rate is set through the PLL3 fields. */
#define RCC_PERIPHCLK_LTDC 0x20000000U

/* Several sources are coded 0, so a zeroed structure still makes a choice once the mask bit is
   set: the main PLL for SDMMC, HSE for FDCAN, PLL2 for the ADCs. */
#define RCC_SDMMCCLKSOURCE_PLL 0x00000000U
#define RCC_SDMMCCLKSOURCE_PLL2 0x00010000U
#define RCC_FDCANCLKSOURCE_HSE 0x00000000U
#define RCC_FDCANCLKSOURCE_PLL 0x10000000U
#define RCC_FDCANCLKSOURCE_PLL2 0x20000000U
#define RCC_ADCCLKSOURCE_PLL2 0x00000000U
#define RCC_ADCCLKSOURCE_PLL3 0x00010000U
#define RCC_USART16CLKSOURCE_D2PCLK2 0x00000000U
#define RCC_USART234578CLKSOURCE_D2PCLK1 0x00000000U
#define RCC_I2C123CLKSOURCE_D2PCLK1 0x00000000U
#define RCC_SPI123CLKSOURCE_PLL 0x00000000U
#define RCC_LPTIM1CLKSOURCE_LSE 0x50000000U
#define RCC_USBCLKSOURCE_PLL 0x00100000U
#define RCC_USBCLKSOURCE_PLL3 0x00200000U
/* USB needs 48 MHz, which this oscillator supplies without tying a PLL output to that rate. */
#define RCC_USBCLKSOURCE_HSI48 0x00300000U
#define RCC_QSPICLKSOURCE_D1HCLK 0x00000000U
#define RCC_FMCCLKSOURCE_D1HCLK 0x00000000U
#define RCC_DSICLKSOURCE_PHY 0x00000000U

/* Comes before HAL_RCC_ClockConfig, because SYSCLK can switch only to a source that is already
   running. */
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef *RCC_OscInitStruct);
/* FLatency has to suit the new bus clock and voltage scale. Check the status, as every later baud
   rate and timer period depends on the switch having worked. */
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef *RCC_ClkInitStruct, uint32_t FLatency);
void HAL_RCC_MCOConfig(uint32_t RCC_MCOx, uint32_t RCC_MCOSource, uint32_t RCC_MCODiv);
/* When a selector names PLL2 or PLL3, the matching PLL structure has to be filled in as well. */
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef *PeriphClkInit);
/* Writes through both pointers, so neither may be null. */
void HAL_RCC_GetClockConfig(RCC_ClkInitTypeDef *RCC_ClkInitStruct, uint32_t *pFLatency);
uint32_t HAL_RCC_GetSysClockFreq(void);
uint32_t HAL_RCC_GetHCLKFreq(void);
/* Timers on this bus do not simply run at this rate: with an APB1 divider of 2 the hardware
   doubles their clock, so a PCLK1 of 100 MHz means 200 MHz at the timer. */
uint32_t HAL_RCC_GetPCLK1Freq(void);
uint32_t HAL_RCC_GetPCLK2Freq(void);
/* Kernel clock of a peripheral as the program selected it (0 when not running). */
uint32_t bt_rcc_kernel_clock(uint64_t periph);
/* Both macros evaluate their argument and drop it, which lets start-up code compile unchanged
   without altering any setting. */
#define __HAL_RCC_LSEDRIVE_CONFIG(x) ((void)(x))
#define __HAL_RCC_PLL_PLLSOURCE_CONFIG(x) ((void)(x))

/* Power */
#define PWR_LDO_SUPPLY 0x00000002U
/* The supply choice must match how the board is wired, and it comes before voltage scaling. */
#define PWR_DIRECT_SMPS_SUPPLY 0x00000004U
#define PWR_REGULATOR_VOLTAGE_SCALE0 0x00000000U
/* The codes do not follow the scale order: scale 1 is 0xC000 and scale 3 is 0x4000, while scale 0
   is 0. Compare them for equality only. */
#define PWR_REGULATOR_VOLTAGE_SCALE1 0x0000C000U
#define PWR_REGULATOR_VOLTAGE_SCALE2 0x00008000U
#define PWR_REGULATOR_VOLTAGE_SCALE3 0x00004000U
#define PWR_FLAG_VOSRDY 0x00000001U
HAL_StatusTypeDef HAL_PWREx_ConfigSupply(uint32_t SupplySource);
/* Backup-domain settings, such as those of the LSE and the RTC, are write-protected after reset,
   so this comes before configuring them. */
void HAL_PWR_EnableBkUpAccess(void);
void HAL_PWREx_EnableUSBVoltageDetector(void);
void bt_pwr_voltage_scaling(uint32_t scale);
int bt_pwr_flag(uint32_t flag);
#define __HAL_PWR_VOLTAGESCALING_CONFIG(x) bt_pwr_voltage_scaling(x)
/* Start-up code usually polls this with PWR_FLAG_VOSRDY after changing the scale, and raises the
   clock only once the flag reads nonzero. */
#define __HAL_PWR_GET_FLAG(x) bt_pwr_flag(x)
uint32_t HAL_GetREVID(void);

#ifdef __cplusplus
}
#endif

#endif
