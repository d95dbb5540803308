// GPIO ports, EXTI lines and the analog switches.
#include "devices/gpio.h"
#include "hal_internal.h"

using hal::cpu;

extern "C" {

// Turns each driver call's 16-bit pin mask into operations on single pins of one shared GPIO
// model. A call walks bits 0 to 15 and pairs each set bit with the port's index, which is 0 for
// port A and 2 for port C. Pin state lives in the model, not in the port objects, so calls on the
// same pin meet there. For EXTI, the handler tests the pending bits, clears them and then calls
// the program's callback.
GPIO_TypeDef bt_gpio_ports[11] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}};

void HAL_GPIO_Init(GPIO_TypeDef* port, GPIO_InitTypeDef* init) {
  dev::PinConfig c;
  switch (init->Mode & 0x13u) {
    case GPIO_MODE_INPUT: c.mode = dev::PinMode::Input; break;
    case GPIO_MODE_OUTPUT_PP: c.mode = dev::PinMode::Output; break;
    case GPIO_MODE_OUTPUT_OD: c.mode = dev::PinMode::OutputOpenDrain; break;
    case GPIO_MODE_AF_PP: c.mode = dev::PinMode::Alternate; break;
    case GPIO_MODE_AF_OD: c.mode = dev::PinMode::AlternateOpenDrain; break;
    default: c.mode = dev::PinMode::Analog; break;
  }
  // An EXTI mode overrides the mode chosen above with Input. For example, 0x10300000 arms both
  // edges, while 0x10100000 arms only the rising one.
  if ((init->Mode & 0x10000000u) != 0) {
    c.mode = dev::PinMode::Input;
    c.exti_rising = (init->Mode & 0x00100000u) != 0;
    c.exti_falling = (init->Mode & 0x00200000u) != 0;
  }
  c.pull = init->Pull == GPIO_PULLUP ? dev::Pull::Up : init->Pull == GPIO_PULLDOWN ? dev::Pull::Down : dev::Pull::None;
  c.speed = init->Speed;
  c.alternate = init->Alternate;
  // Every selected pin gets the same configuration. A mask of 0x0005 sets up pins 0 and 2 and
  // costs 2 x 40 ns.
  for (std::uint8_t pin = 0; pin < 16; ++pin) {
    if ((init->Pin & (1u << pin)) == 0) continue;
    hal::gpio().configure({static_cast<std::uint8_t>(port->index), pin}, c);
    cpu().spend(hal::kRegisterCost * 4);
  }
  cpu().reschedule();
}

void HAL_GPIO_DeInit(GPIO_TypeDef* port, uint32_t pins) {
  for (std::uint8_t pin = 0; pin < 16; ++pin) {
    if ((pins & (1u << pin)) != 0) hal::gpio().configure({static_cast<std::uint8_t>(port->index), pin}, {});
  }
}

// With several pins in the mask, one high pin is enough for GPIO_PIN_SET; an empty mask reads as
// GPIO_PIN_RESET.
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* port, uint16_t pin) {
  cpu().spend(hal::kRegisterCost);
  for (std::uint8_t n = 0; n < 16; ++n) {
    if ((pin & (1u << n)) != 0 && hal::gpio().read({static_cast<std::uint8_t>(port->index), n})) return GPIO_PIN_SET;
  }
  return GPIO_PIN_RESET;
}

void HAL_GPIO_WritePin(GPIO_TypeDef* port, uint16_t pin, GPIO_PinState state) {
  for (std::uint8_t n = 0; n < 16; ++n) {
    if ((pin & (1u << n)) != 0) hal::gpio().write({static_cast<std::uint8_t>(port->index), n}, state == GPIO_PIN_SET);
  }
  cpu().spend(hal::kRegisterCost);
  cpu().reschedule();
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* port, uint16_t pin) {
  for (std::uint8_t n = 0; n < 16; ++n) {
    if ((pin & (1u << n)) != 0) {
      const dev::PinId id{static_cast<std::uint8_t>(port->index), n};
      // Inverts the latch, not the level read at the pin, so an outside driver on the line does
      // not upset the toggle.
      hal::gpio().write(id, !hal::gpio().output_latch(id));
    }
  }
  cpu().spend(hal::kRegisterCost);
  cpu().reschedule();
}

uint32_t bt_exti_pending(uint32_t pins) { return hal::gpio().exti_pending() & pins; }
void bt_exti_clear(uint32_t pins) { hal::gpio().exti_clear(pins); }

void HAL_GPIO_EXTI_IRQHandler(uint16_t pin) {
  if (bt_exti_pending(pin) != 0) {
    // Cleared before the callback, so an edge that arrives while it runs stays pending. The
    // callback gets the whole mask it was asked about.
    bt_exti_clear(pin);
    HAL_GPIO_EXTI_Callback(pin);
  }
}

__attribute__((weak)) void HAL_GPIO_EXTI_Callback(uint16_t pin) { (void)pin; }

void HAL_SYSCFG_AnalogSwitchConfig(uint32_t which, uint32_t state) {
  struct Switch {
    uint32_t bit;
    dev::PinId pad, twin;
  };
  static const Switch switches[] = {{SYSCFG_SWITCH_PA0, dev::kPA0_C, {0, 0}},
                                    {SYSCFG_SWITCH_PA1, dev::kPA1_C, {0, 1}},
                                    {SYSCFG_SWITCH_PC2, dev::kPC2_C, {2, 2}},
                                    {SYSCFG_SWITCH_PC3, dev::kPC3_C, {2, 3}}};
  for (const auto& s : switches) {
    if ((which & s.bit) == 0) continue;
    // A set state bit means open. Only switches named in which are touched, and a closed one is
    // split first and then joined again.
    const bool open = (state & s.bit) != 0;
    hal::gpio().split(s.pad, s.twin);
    if (!open) hal::gpio().join(s.pad, s.twin);
  }
  cpu().spend(hal::kRegisterCost);
}

}  // extern "C"
