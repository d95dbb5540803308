/* System start-up shared by both cores; this image runs on the Cortex-M7 alone. */
#include "stm32h7xx_hal.h"

void ExitRun0Mode(void)
{
  /* Direct SMPS supply: the LDO stays off; the active voltage level is ready at once here. */
  (void)HAL_PWREx_ConfigSupply(PWR_DIRECT_SMPS_SUPPLY);
}

void SystemInit(void)
{
  /* Full access to the floating-point unit, and events on pending interrupts. */
  SCB->CPACR |= ((3UL << (10 * 2)) | (3UL << (11 * 2)));
  SCB->SCR |= SCB_SCR_SEVONPEND_Msk;
  SystemCoreClock = 64000000U;
}
