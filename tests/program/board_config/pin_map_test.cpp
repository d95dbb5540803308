// The pin map the program leaves in the GPIO ports: after MX_GPIO_Init, after the peripherals'
// set-up hooks, after the GPIO loopback test and, on a whole run, once the network stack and the
// USB ports have configured theirs.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/board.h"
#include "devices/gpio.h"
#include "gpioTest.h"
#include "main.h"
#include "one_board.h"
#include "parts/gpio.h"

namespace {

// Who configures the pin: MX_GPIO_Init, a hook that main's set-up runs, the network stack's hook
// or the USB ports' hook (both after the kernel starts).
enum class Stage { Gpio, Msp, Network, Usb };
enum class Mode { In, ItFalling, ItRising, Out, Af, AfOd };
// What the loopback test leaves: the pin as it was, a reading pin (input, no pull) or a driving
// pin (push-pull output, pull-down, low speed, driven low).
enum class After { Same, Reads, Drives };

struct PinRow {
  const char* pin;
  Stage stage;
  Mode mode;
  dev::Pull pull;
  std::uint32_t speed;  // 0 low, 2 high, 3 very high
  std::uint32_t alternate;
  int start_level;      // the level MX_GPIO_Init writes before the pin becomes an output; -1 none
  After after;
};

const PinRow kPins[] = {
    {"PA0", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // LED 0
    {"PA1", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PA2", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PA4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PA5", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // LED 1
    {"PA6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PA7", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PA9", Stage::Usb, Mode::In, dev::Pull::None, 0, 0, -1, After::Same},  // USB full-speed port: VBUS sense
    {"PA11", Stage::Usb, Mode::Af, dev::Pull::None, 0, 10, -1, After::Same},  // USB full-speed port: D-
    {"PA12", Stage::Usb, Mode::Af, dev::Pull::None, 0, 10, -1, After::Same},  // USB full-speed port: D+
    {"PB0", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // panel reset
    {"PB1", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // USB high-speed port: VBUS switch
    {"PB2", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // USB full-speed port: VBUS switch
    {"PB5", Stage::Gpio, Mode::In, dev::Pull::None, 0, 0, -1, After::Reads},  // GPIO test pair 4 (reading)
    {"PB6", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Same},  // USART1 console
    {"PB7", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Same},  // USART1 console
    {"PB8", Stage::Msp, Mode::AfOd, dev::Pull::None, 3, 4, -1, After::Same},  // I2C1 (audio codec)
    {"PB9", Stage::Msp, Mode::AfOd, dev::Pull::None, 3, 4, -1, After::Same},  // I2C1 (audio codec)
    {"PB10", Stage::Gpio, Mode::ItFalling, dev::Pull::None, 0, 0, -1, After::Same},  // touch interrupt
    {"PB11", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // backlight enable
    {"PB13", Stage::Usb, Mode::In, dev::Pull::None, 0, 0, -1, After::Same},  // USB high-speed port: VBUS sense
    {"PB14", Stage::Usb, Mode::Af, dev::Pull::None, 0, 12, -1, After::Same},  // USB high-speed port: D-
    {"PB15", Stage::Usb, Mode::Af, dev::Pull::None, 0, 12, -1, After::Same},  // USB high-speed port: D+
    {"PC0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PC1", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PC2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PC3", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PC4", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PC5", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PC6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 5, -1, After::Same},  // I2S2 (audio codec)
    {"PC7", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Drives},  // GPIO test pair 2 (driving); also driven low by the SD test
    {"PC8", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PC9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PC10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PC11", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PC12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PD0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SD card (SDMMC1)
    {"PD3", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Reads},  // USART2; GPIO test pair 1 (reading)
    {"PD4", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Drives},  // USART2; GPIO test pair 1 (driving)
    {"PD5", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Drives},  // USART2; GPIO test pair 0 (driving)
    {"PD6", Stage::Msp, Mode::Af, dev::Pull::None, 0, 7, -1, After::Reads},  // USART2; GPIO test pair 0 (reading)
    {"PD7", Stage::Gpio, Mode::Out, dev::Pull::None, 2, 0, 0, After::Same},  // RS485 driver enable
    {"PD8", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD11", Stage::Msp, Mode::Af, dev::Pull::None, 3, 9, -1, After::Same},  // QSPI flash
    {"PD12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 9, -1, After::Same},  // QSPI flash
    {"PD13", Stage::Msp, Mode::Af, dev::Pull::None, 3, 9, -1, After::Same},  // QSPI flash
    {"PD14", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PD15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 9, -1, After::Same},  // QSPI flash
    {"PE3", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 1, After::Same},  // driven high, no further use
    {"PE4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PE5", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // LED 4
    {"PE6", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // LED 3
    {"PE7", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE8", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE11", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE13", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE14", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PE15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF3", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF5", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF6", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Drives},  // GPIO test pair 7 (driving)
    {"PF7", Stage::Gpio, Mode::In, dev::Pull::None, 0, 0, -1, After::Drives},  // GPIO test pair 8 (driving)
    {"PF8", Stage::Gpio, Mode::In, dev::Pull::None, 0, 0, -1, After::Drives},  // GPIO test pair 6 (driving)
    {"PF9", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Drives},  // GPIO test pair 5 (driving)
    {"PF10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 9, -1, After::Same},  // QSPI flash
    {"PF11", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF13", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF14", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PF15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG3", Stage::Gpio, Mode::ItRising, dev::Pull::None, 0, 0, -1, After::Same},  // interrupt input, rising edge; its interrupt is never enabled
    {"PG4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG5", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 10, -1, After::Same},  // QSPI flash
    {"PG7", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output, not needed by the DSI panel)
    {"PG8", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PG9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 7, -1, After::Same},  // USART6 (RS485)
    {"PG10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PG11", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PG12", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PG13", Stage::Network, Mode::Af, dev::Pull::None, 3, 11, -1, After::Same},  // Ethernet RMII and management
    {"PG14", Stage::Msp, Mode::Af, dev::Pull::None, 3, 7, -1, After::Same},  // USART6 (RS485)
    {"PG15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 12, -1, After::Same},  // SDRAM (FMC)
    {"PH2", Stage::Gpio, Mode::In, dev::Pull::Up, 0, 0, -1, After::Same},  // button 3
    {"PH3", Stage::Gpio, Mode::In, dev::Pull::Up, 0, 0, -1, After::Same},  // button 2
    {"PH4", Stage::Gpio, Mode::In, dev::Pull::Up, 0, 0, -1, After::Same},  // button 1
    {"PH5", Stage::Gpio, Mode::In, dev::Pull::Up, 0, 0, -1, After::Same},  // button 0
    {"PH6", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // touch controller reset
    {"PH7", Stage::Msp, Mode::AfOd, dev::Pull::None, 3, 4, -1, After::Same},  // I2C3 (touch, camera)
    {"PH8", Stage::Msp, Mode::AfOd, dev::Pull::None, 3, 4, -1, After::Same},  // I2C3 (touch, camera)
    {"PH9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PH10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PH11", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // brightness select
    {"PH12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PH13", Stage::Msp, Mode::Af, dev::Pull::None, 2, 9, -1, After::Same},  // FDCAN1
    {"PH14", Stage::Msp, Mode::Af, dev::Pull::None, 2, 9, -1, After::Same},  // FDCAN1
    {"PH15", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 1, After::Same},  // Ethernet PHY reset
    {"PI0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 5, -1, After::Same},  // I2S2 (audio codec)
    {"PI1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 5, -1, After::Same},  // I2S2 (audio codec)
    {"PI2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 5, -1, After::Same},  // I2S2 (audio codec)
    {"PI3", Stage::Msp, Mode::Af, dev::Pull::None, 3, 5, -1, After::Same},  // I2S2 (audio codec)
    {"PI4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PI5", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PI6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PI7", Stage::Msp, Mode::Af, dev::Pull::None, 3, 13, -1, After::Same},  // camera interface
    {"PI8", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Reads},  // GPIO test pair 2 (reading)
    {"PI9", Stage::Gpio, Mode::In, dev::Pull::None, 0, 0, -1, After::Drives},  // GPIO test pairs 3 and 4 (driving)
    {"PI10", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Reads},  // GPIO test pair 3 (reading)
    {"PI11", Stage::Gpio, Mode::Out, dev::Pull::None, 0, 0, 0, After::Same},  // LED 2
    {"PI12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PI13", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PI14", Stage::Gpio, Mode::In, dev::Pull::None, 0, 0, -1, After::Same},  // SD card detect
    {"PI15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 13 (reading)
    {"PJ0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 13 (driving)
    {"PJ1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 14 (reading)
    {"PJ2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 14 (driving)
    {"PJ3", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PJ4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PJ5", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PJ6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PJ7", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 11 (reading)
    {"PJ8", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 11 (driving)
    {"PJ9", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 12 (reading)
    {"PJ10", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 12 (driving)
    {"PJ11", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PJ12", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 9 (reading)
    {"PJ13", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 9 (driving)
    {"PJ14", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Reads},  // display controller (parallel output); GPIO test pair 10 (reading)
    {"PJ15", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Drives},  // display controller (parallel output); GPIO test pair 10 (driving)
    {"PK0", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK1", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK2", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK3", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK4", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK5", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK6", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
    {"PK7", Stage::Msp, Mode::Af, dev::Pull::None, 3, 14, -1, After::Same},  // display controller (parallel output)
};

using Snapshot = std::array<dev::PinConfig, dev::Gpio::kPins>;

dev::PinConfig expected(const PinRow& row) {
  dev::PinConfig c;
  c.pull = row.pull;
  c.speed = row.speed;
  switch (row.mode) {
    case Mode::In: c.mode = dev::PinMode::Input; break;
    case Mode::ItFalling: c.mode = dev::PinMode::Input; c.exti_falling = true; break;
    case Mode::ItRising: c.mode = dev::PinMode::Input; c.exti_rising = true; break;
    case Mode::Out: c.mode = dev::PinMode::Output; break;
    case Mode::Af: c.mode = dev::PinMode::Alternate; c.alternate = row.alternate; break;
    case Mode::AfOd: c.mode = dev::PinMode::AlternateOpenDrain; c.alternate = row.alternate; break;
  }
  return c;
}

dev::PinConfig after_test(const PinRow& row) {
  dev::PinConfig c;
  c.speed = 0;
  if (row.after == After::Reads) {
    c.mode = dev::PinMode::Input;
  } else {
    c.mode = dev::PinMode::Output;
    c.pull = dev::Pull::Down;
  }
  return c;
}

std::size_t index_of(const char* pin) {
  const dev::PinId id = *dev::parse_pin(pin);
  return std::size_t{id.port} * 16 + id.pin;
}

std::string describe(const dev::PinConfig& c) {
  return "mode " + std::to_string(static_cast<int>(c.mode)) + " pull " + std::to_string(static_cast<int>(c.pull)) +
         " speed " + std::to_string(c.speed) + " af " + std::to_string(c.alternate) + " exti " +
         std::to_string(c.exti_rising) + std::to_string(c.exti_falling);
}

// Every pin of the table that is configured by then has its row's settings; every other pin is
// still in its reset state.
void expect_pins(const Snapshot& got, bool (*configured)(const PinRow&), dev::PinConfig (*want_of)(const PinRow&)) {
  std::array<bool, dev::Gpio::kPins> listed{};
  for (const PinRow& row : kPins) {
    const std::size_t i = index_of(row.pin);
    listed[i] = configured(row);
    const dev::PinConfig want = configured(row) ? want_of(row) : dev::PinConfig{};
    const dev::PinConfig& c = got[i];
    const bool same = c.mode == want.mode && c.pull == want.pull && c.speed == want.speed &&
                      c.alternate == want.alternate && c.exti_rising == want.exti_rising &&
                      c.exti_falling == want.exti_falling;
    EXPECT_TRUE(same) << row.pin << ": got " << describe(c) << ", want " << describe(want);
  }
  for (std::size_t i = 0; i < 11 * 16; ++i) {
    if (!listed[i]) {
      EXPECT_EQ(got[i].mode, dev::PinMode::Analog) << dev::pin_name({std::uint8_t(i / 16), std::uint8_t(i % 16)});
    }
  }
}

class PinMap : public bt_test::OneBoardTest {
 public:
  Snapshot take() const {
    Snapshot s;
    const dev::Gpio& gpio = board->part<sim::GpioPart>().gpio();
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = gpio.config({std::uint8_t(i / 16), std::uint8_t(i % 16)});
    return s;
  }
  bool level(const char* pin) const { return board->part<sim::GpioPart>().gpio().read(*dev::parse_pin(pin)); }
};

TEST_F(PinMap, EachSetUpStepLeavesThePinsOfTheTable) {
  static Snapshot after_gpio_init, after_hooks, after_gpio_test;
  static std::array<bool, dev::Gpio::kPins> start_levels{};
  static PinMap* self = nullptr;
  self = this;
  board->power_on([] {
    HAL_Init();
    SystemClock_Config();
    PeriphCommonClock_Config();
    MX_GPIO_Init();
    after_gpio_init = self->take();
    for (const PinRow& row : kPins) start_levels[index_of(row.pin)] = self->level(row.pin);
    // The rest of main's set-up, in its order.
    MX_DMA_Init();
    MX_USART1_UART_Init();
    MX_LTDC_Init();
    MX_FMC_Init();
    MX_DMA2D_Init();
    MX_DSIHOST_DSI_Init();
    MX_I2C3_Init();
    MX_DCMI_Init();
    MX_QUADSPI_Init();
    MX_FDCAN1_Init();
    MX_USART6_UART_Init();
    MX_I2C1_Init();
    MX_I2S2_Init();
    MX_USART2_UART_Init();
    MX_LPTIM1_Init();
    MX_SDMMC1_SD_Init();
    MX_ADC3_Init();
    MX_ADC1_Init();
    after_hooks = self->take();
    gpioTest();
    after_gpio_test = self->take();
    for (;;) HAL_Delay(1000);
  });
  board->run_until(2 * sim::kSec);
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;

  {
    SCOPED_TRACE("after MX_GPIO_Init");
    expect_pins(after_gpio_init, [](const PinRow& r) { return r.stage == Stage::Gpio; }, expected);
    for (const PinRow& row : kPins) {
      if (row.start_level >= 0) EXPECT_EQ(start_levels[index_of(row.pin)], row.start_level == 1) << row.pin;
    }
  }
  {
    SCOPED_TRACE("after the set-up hooks");
    expect_pins(after_hooks, [](const PinRow& r) { return r.stage == Stage::Gpio || r.stage == Stage::Msp; }, expected);
  }
  {
    SCOPED_TRACE("after the GPIO test");
    expect_pins(after_gpio_test, [](const PinRow& r) { return r.stage == Stage::Gpio || r.stage == Stage::Msp; },
                [](const PinRow& r) { return r.after == After::Same ? expected(r) : after_test(r); });
    for (const PinRow& row : kPins) {
      if (row.after == After::Drives) EXPECT_FALSE(level(row.pin)) << row.pin << " is left driven low";
    }
  }
}

TEST_F(PinMap, AWholeRunEndsWithEveryPinOfTheTableIncludingTheNetworkAndUsbPins) {
  board->power_on();
  board->run_until(6 * sim::kSec);
  ASSERT_FALSE(board->cpu().halt_info().has_value()) << board->cpu().halt_info()->where;
  expect_pins(take(), [](const PinRow&) { return true; },
              [](const PinRow& r) { return r.after == After::Same ? expected(r) : after_test(r); });
}

}  // namespace
