/* USB host library configuration of this board: table sizes, the kernel thread that runs each
 * host, the C library's allocator and the log lines on the console. */
#ifndef USBH_CONF_H_
#define USBH_CONF_H_

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmsis_os.h"
#include "main.h"
#include "stm32h7xx_hal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* These limits size tables inside every host handle, so raising one costs memory per port. A
   device's third interface, for example, has no entry. */
#define USBH_MAX_NUM_ENDPOINTS 2U
#define USBH_MAX_NUM_INTERFACES 2U
#define USBH_MAX_NUM_CONFIGURATION 1U
#define USBH_KEEP_CFG_DESCRIPTOR 1U
/* A host accepts one registered class; registering a second fails. */
#define USBH_MAX_NUM_SUPPORTED_CLASS 1U
#define USBH_MAX_SIZE_CONFIGURATION 256U
#define USBH_MAX_DATA_BUFFER 512U
#define USBH_DEBUG_LEVEL 3U
#define USBH_USE_OS 1U

/* Stored as phost->id and compared in USBH_LL_Init and USBH_LL_DriverVBUS to choose the controller
   and supply switch, so the two must differ. */
#define HOST_HS 0
#define HOST_FS 1

#if (USBH_USE_OS == 1)
#define USBH_PROCESS_PRIO osPriorityNormal
/* Zero makes the kernel use its default thread stack size. */
#define USBH_PROCESS_STACK_SIZE 0U
#endif

#define USBH_malloc malloc
#define USBH_free free
#define USBH_memset memset
#define USBH_memcpy memcpy

#if (USBH_DEBUG_LEVEL > 0U)
/* The loop form makes the macro one statement, usable in an unbraced if. It adds the newline
   itself. */
#define USBH_UsrLog(...) \
  do {                   \
    printf(__VA_ARGS__); \
    printf("\n");        \
  } while (0)
#else
#define USBH_UsrLog(...) \
  do {                   \
  } while (0)
#endif

#if (USBH_DEBUG_LEVEL > 1U)
#define USBH_ErrLog(...) \
  do {                   \
    printf("ERROR: ");   \
    printf(__VA_ARGS__); \
    printf("\n");        \
  } while (0)
#else
#define USBH_ErrLog(...) \
  do {                   \
  } while (0)
#endif

#if (USBH_DEBUG_LEVEL > 2U)
/* Level 3 enables all three macros; level 2 would drop only this one. */
#define USBH_DbgLog(...) \
  do {                   \
    printf("DEBUG : ");  \
    printf(__VA_ARGS__); \
    printf("\n");        \
  } while (0)
#else
#define USBH_DbgLog(...) \
  do {                   \
  } while (0)
#endif

#ifdef __cplusplus
}
#endif

#endif /* USBH_CONF_H_ */
