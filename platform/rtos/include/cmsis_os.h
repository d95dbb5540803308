/* The board program includes the kernel through this name. */
#ifndef CMSIS_OS_H_
#define CMSIS_OS_H_
#include "cmsis_os2.h"
#include "FreeRTOS.h"
#include "task.h"
#endif
