/* What board code includes: the HAL, the kernel, the C library's stdio, the file system, the TCP/IP
 * stack and the widget library. The layering probes are compiled like this file; it must build. */
#include "cmsis_os.h"
#include "ff.h"
#include "lvgl.h"
#include "lwip/tcpip.h"
#include "main.h"
#include "stm32h7xx_hal.h"

int layeringProbe(void)
{
  return (int)osKernelGetTickCount() + (int)HAL_GetTick();
}
