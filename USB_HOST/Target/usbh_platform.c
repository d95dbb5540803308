#include "usbh_platform.h"

#include "main.h"

/* PB1 switches the supply of port USB1 (high = on). */
void MX_DriverVbusHS(uint8_t state)
{
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_1, state != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

/* PB2 switches the supply of port USB2 (high = on). */
void MX_DriverVbusFS(uint8_t state)
{
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_2, state != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}
