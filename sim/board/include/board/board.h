// The simulated board: the CPU, the kernel, every peripheral model and the world around them,
// assembled and bound for the board program. One board per process: the board program's own
// variables are the process's, as they are the chip's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devices/adc.h"
#include "devices/cache.h"
#include "devices/can_bus.h"
#include "devices/fdcan.h"
#include "devices/eth_mac.h"
#include "devices/rs485.h"
#include "devices/devices.h"
#include "devices/display.h"
#include "devices/i2c.h"
#include "devices/touch.h"
#include "devices/gpio.h"
#include "devices/qspi.h"
#include "devices/rcc.h"
#include "devices/sdmmc.h"
#include "devices/sdram.h"
#include "devices/timebase.h"
#include "devices/uart.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "world/can_peer.h"
#include "world/lan.h"
#include "world/fixture.h"
#include "world/leds.h"
#include "world/operator.h"
#include "world/rs485_peer.h"
#include "world/sdcard.h"

namespace sim {

struct BoardConfig {
  dev::Sdram::FaultConfig sdram;
  bool qspi_refuse = false;
  std::vector<std::uint8_t> qspi_image;
  std::set<std::string> failing_setup;
  std::vector<world::PairFault> fixture_faults;
  world::Rs485PeerConfig rs485;
  world::CanPeerConfig can;
  world::OperatorConfig op;
  world::NetConfig net;
  // The SD slot: a card over an image file, or none (an empty image path is an empty slot).
  world::SdCardConfig sd;
  // The display panel and its touch controller.
  dev::PanelConfig panel;
  dev::TouchConfig touch;
};

// A message put into a kernel queue, as the board saw it.
struct QueueRecord {
  Time at;
  std::string queue;
  std::vector<std::uint8_t> bytes;
  bool dropped;
};

class Board {
 public:
  explicit Board(BoardConfig config);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Power on: the reset handler starts on the simulated CPU (it runs once run_until is called).
  void power_on();
  // Power on with another reset path in place of the program's main (for tests of single
  // routines of the board program on this board).
  void power_on(std::function<void()> reset);
  void run_until(Time end);

  Cpu& cpu() { return cpu_; }
  rtos::Kernel& kernel() { return kernel_; }
  dev::Devices& devices() { return devices_; }
  dev::Gpio& gpio() { return gpio_; }
  const world::Leds& leds() const { return *leds_; }
  dev::Rs485Bus& rs485_bus() { return rs485_bus_; }
  dev::CanBus& can_bus() { return can_bus_; }
  // Null when the scenario has no such peer.
  const world::Rs485Peer* rs485_peer() const { return rs485_peer_.get(); }
  const world::CanPeer* can_peer() const { return can_peer_.get(); }
  dev::EthMac& eth() { return *eth_; }
  // Null when the frames go to a frontend instead of the simulated LAN.
  const world::Lan* lan() const { return lan_.get(); }
  dev::Sdmmc& sdmmc1() { return *sdmmc1_; }
  // Null while the slot is empty.
  const world::SdCard* sd_card() const { return sd_card_.get(); }

  dev::Ltdc& ltdc() { return *ltdc_; }
  const dev::DsiPanel& panel() const { return *panel_; }
  dev::TouchController& touch() { return *touch_; }
  dev::I2cBus& i2c3() { return i2c3_; }
  world::Operator& op() { return *operator_; }
  // The SDRAM holds what the program wrote (the controller is set up).
  bool sdram_usable() const { return sdram_->ready(); }

  const std::string& console() const { return console_; }
  // Called with every console byte as it leaves the UART.
  void on_console(std::function<void(std::uint8_t)> fn) { console_sink_ = std::move(fn); }
  const std::vector<QueueRecord>& queue_puts() const { return puts_; }

 private:
  void setup_network();
  static constexpr int kUsart6Irq = 71;
  BoardConfig config_;
  Cpu cpu_;
  rtos::Kernel kernel_{cpu_};
  dev::Rcc rcc_;
  dev::Gpio gpio_{cpu_};
  dev::TimeBase tim15_;
  dev::Uart usart1_{cpu_, "USART1"};
  dev::Uart usart2_{cpu_, "USART2"};
  dev::Uart usart6_{cpu_, "USART6", kUsart6Irq};
  dev::Rs485Bus rs485_bus_;
  dev::CanBus can_bus_{cpu_};
  std::unique_ptr<dev::Rs485Transceiver> rs485_transceiver_;
  std::unique_ptr<dev::Fdcan> fdcan1_;
  std::unique_ptr<dev::Sdmmc> sdmmc1_;
  std::unique_ptr<world::SdCard> sd_card_;
  std::unique_ptr<dev::Sdram> sdram_;
  std::unique_ptr<dev::Qspi> qspi_;
  std::unique_ptr<dev::Adc> adc1_, adc3_;
  dev::Cache cache_;
  dev::Devices devices_;
  std::unique_ptr<world::Fixture> fixture_;
  std::unique_ptr<world::Leds> leds_;
  std::unique_ptr<world::Rs485Peer> rs485_peer_;
  std::unique_ptr<world::CanPeer> can_peer_;
  std::unique_ptr<dev::EthMac> eth_;
  std::unique_ptr<world::Lan> lan_;
  std::unique_ptr<dev::Ltdc> ltdc_;
  std::unique_ptr<dev::DsiPanel> panel_;
  dev::I2cBus i2c1_, i2c3_;
  std::unique_ptr<dev::TouchController> touch_;
  std::unique_ptr<world::Operator> operator_;
  std::string console_;
  std::function<void(std::uint8_t)> console_sink_;
  std::vector<QueueRecord> puts_;
};

}  // namespace sim
