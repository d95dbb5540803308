/* General-purpose I/O ports A to K, their external interrupt lines and the analog switches. */
#ifndef STM32H7XX_HAL_GPIO_H_
#define STM32H7XX_HAL_GPIO_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A port instance. The simulation keeps the port's state; the program only passes the pointer. */
typedef struct {
  uint32_t index; /* 0 = A ... 10 = K */
} GPIO_TypeDef;

/* The order is fixed by the macros below: each port letter must sit at its own index, A at 0 to K
   at 10. */
extern GPIO_TypeDef bt_gpio_ports[11];
#define GPIOA (&bt_gpio_ports[0])
#define GPIOB (&bt_gpio_ports[1])
#define GPIOC (&bt_gpio_ports[2])
#define GPIOD (&bt_gpio_ports[3])
#define GPIOE (&bt_gpio_ports[4])
#define GPIOF (&bt_gpio_ports[5])
#define GPIOG (&bt_gpio_ports[6])
#define GPIOH (&bt_gpio_ports[7])
#define GPIOI (&bt_gpio_ports[8])
#define GPIOJ (&bt_gpio_ports[9])
#define GPIOK (&bt_gpio_ports[10])

typedef struct {
  /* A mask, so one call can configure several pins alike: GPIO_PIN_0 | GPIO_PIN_3 is 0x0009. */
  uint32_t Pin;
  uint32_t Mode;
  uint32_t Pull;
  uint32_t Speed;
  /* Used only with the two GPIO_MODE_AF_ modes. */
  uint32_t Alternate;
} GPIO_InitTypeDef;

typedef enum { GPIO_PIN_RESET = 0U, GPIO_PIN_SET } GPIO_PinState;

#define GPIO_PIN_0 ((uint16_t)0x0001)
#define GPIO_PIN_1 ((uint16_t)0x0002)
#define GPIO_PIN_2 ((uint16_t)0x0004)
#define GPIO_PIN_3 ((uint16_t)0x0008)
#define GPIO_PIN_4 ((uint16_t)0x0010)
#define GPIO_PIN_5 ((uint16_t)0x0020)
#define GPIO_PIN_6 ((uint16_t)0x0040)
#define GPIO_PIN_7 ((uint16_t)0x0080)
#define GPIO_PIN_8 ((uint16_t)0x0100)
#define GPIO_PIN_9 ((uint16_t)0x0200)
#define GPIO_PIN_10 ((uint16_t)0x0400)
#define GPIO_PIN_11 ((uint16_t)0x0800)
#define GPIO_PIN_12 ((uint16_t)0x1000)
#define GPIO_PIN_13 ((uint16_t)0x2000)
#define GPIO_PIN_14 ((uint16_t)0x4000)
#define GPIO_PIN_15 ((uint16_t)0x8000)
#define GPIO_PIN_All ((uint16_t)0xFFFF)

#define GPIO_MODE_INPUT 0x00000000U
#define GPIO_MODE_OUTPUT_PP 0x00000001U
/* Bit 4 adds open drain to the push-pull code: 0x01 becomes 0x11, and the alternate function's
   0x02 becomes 0x12. */
#define GPIO_MODE_OUTPUT_OD 0x00000011U
#define GPIO_MODE_AF_PP 0x00000002U
#define GPIO_MODE_AF_OD 0x00000012U
#define GPIO_MODE_ANALOG 0x00000003U
/* The low bits stay 0, so the pin is an input. Bit 16 requests an interrupt and bit 17 an event;
   bit 20 selects the rising edge and bit 21 the falling one. Both edges therefore give 0x11310000. */
#define GPIO_MODE_IT_RISING 0x11110000U
#define GPIO_MODE_IT_FALLING 0x11210000U
#define GPIO_MODE_IT_RISING_FALLING 0x11310000U
#define GPIO_MODE_EVT_RISING 0x11120000U
#define GPIO_MODE_EVT_FALLING 0x11220000U

#define GPIO_NOPULL 0x00000000U
#define GPIO_PULLUP 0x00000001U
#define GPIO_PULLDOWN 0x00000002U

#define GPIO_SPEED_FREQ_LOW 0x00000000U
#define GPIO_SPEED_FREQ_MEDIUM 0x00000001U
#define GPIO_SPEED_FREQ_HIGH 0x00000002U
#define GPIO_SPEED_FREQ_VERY_HIGH 0x00000003U

void HAL_GPIO_Init(GPIO_TypeDef *GPIOx, GPIO_InitTypeDef *GPIO_Init);
void HAL_GPIO_DeInit(GPIO_TypeDef *GPIOx, uint32_t GPIO_Pin);
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin);
void HAL_GPIO_WritePin(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState);
void HAL_GPIO_TogglePin(GPIO_TypeDef *GPIOx, uint16_t GPIO_Pin);
void HAL_GPIO_EXTI_IRQHandler(uint16_t GPIO_Pin);
/* Receives only the pin mask, not the port. An external line is shared by the pins of the same
   number on all ports, so PA3 and PB3 cannot both be interrupt sources. */
void HAL_GPIO_EXTI_Callback(uint16_t GPIO_Pin);

uint32_t bt_exti_pending(uint32_t pins);
void bt_exti_clear(uint32_t pins);
#define __HAL_GPIO_EXTI_GET_IT(__EXTI_LINE__) bt_exti_pending(__EXTI_LINE__)
#define __HAL_GPIO_EXTI_CLEAR_IT(__EXTI_LINE__) bt_exti_clear(__EXTI_LINE__)

/* Analog switches between the dedicated analog pads and the pins of the same name. */
#define SYSCFG_SWITCH_PA0 0x01000000U
#define SYSCFG_SWITCH_PA1 0x02000000U
#define SYSCFG_SWITCH_PC2 0x04000000U
#define SYSCFG_SWITCH_PC3 0x08000000U
/* An open state reuses the selector's bit, and a closed state is 0. To open PA0 and close PA1 in
   one call, select 0x03000000 and pass 0x01000000 as the state. A switch that is not selected
   keeps its setting. */
#define SYSCFG_SWITCH_PA0_OPEN 0x01000000U
#define SYSCFG_SWITCH_PA0_CLOSE 0x00000000U
#define SYSCFG_SWITCH_PA1_OPEN 0x02000000U
#define SYSCFG_SWITCH_PA1_CLOSE 0x00000000U
#define SYSCFG_SWITCH_PC2_OPEN 0x04000000U
#define SYSCFG_SWITCH_PC2_CLOSE 0x00000000U
#define SYSCFG_SWITCH_PC3_OPEN 0x08000000U
#define SYSCFG_SWITCH_PC3_CLOSE 0x00000000U
void HAL_SYSCFG_AnalogSwitchConfig(uint32_t SYSCFG_AnalogSwitch, uint32_t SYSCFG_SwitchState);

#ifdef __cplusplus
}
#endif

#endif
