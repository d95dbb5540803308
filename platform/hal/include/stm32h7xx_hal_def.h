/* Common definitions of the driver layer. */
#ifndef STM32H7XX_HAL_DEF_H_
#define STM32H7XX_HAL_DEF_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Supplies the status codes, switches and register macros that the peripheral headers build on.
   HAL_OK is zero, so a plain truth test of a status is true on failure. */
typedef enum { HAL_OK = 0x00U, HAL_ERROR = 0x01U, HAL_BUSY = 0x02U, HAL_TIMEOUT = 0x03U } HAL_StatusTypeDef;
typedef enum { HAL_UNLOCKED = 0x00U, HAL_LOCKED = 0x01U } HAL_LockTypeDef;
typedef enum { DISABLE = 0U, ENABLE = !DISABLE } FunctionalState;
typedef enum { RESET = 0U, SET = !RESET } FlagStatus, ITStatus;

#define HAL_MAX_DELAY 0xFFFFFFFFU
#define UNUSED(X) (void)(X)
#define __IO volatile
#define __I volatile const
#define __O volatile
#define __weak __attribute__((weak))
#define __ALIGN_BEGIN
#define __ALIGN_END __attribute__((aligned(4)))
/* Drops its argument unevaluated, so an expression with a side effect must not stand in it. */
#define assert_param(expr) ((void)0U)

#define SET_BIT(REG, BIT) ((REG) |= (BIT))
#define CLEAR_BIT(REG, BIT) ((REG) &= ~(BIT))
#define READ_BIT(REG, BIT) ((REG) & (BIT))
#define WRITE_REG(REG, VAL) ((REG) = (VAL))
#define READ_REG(REG) ((REG))
/* Clears, then sets: 0xF5 with clear 0xF0 and set 0x20 becomes 0x25. REG is evaluated twice, and
   an interrupt between the read and the write can have its change undone. */
#define MODIFY_REG(REG, CLEARMASK, SETMASK) WRITE_REG((REG), (((READ_REG(REG)) & (~(CLEARMASK))) | (SETMASK)))

#ifdef __cplusplus
}
#endif

#endif
