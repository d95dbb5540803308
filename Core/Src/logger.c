#include "logger.h"

#include <string.h>

#include "main.h"

void print(const char *msg)
{
  /* One blocking transmit; the count is the driver's 16-bit size. */
  HAL_UART_Transmit(&huart1, (uint8_t *)msg, (uint16_t)strlen(msg), 100);
}
