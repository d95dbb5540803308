#include "board/board.h"

#include <cstdio>

#include "cmsis_os2.h"
#include "board/screen.h"
#include "hal_startup.h"
#include "lv_sim_hooks.h"
#include "sim/window.h"

// The program's queues that the Ping and LEDs tabs feed. Until the screen is modelled, the
// operator's touches on those tabs put what the tabs' callbacks put (absent in builds without
// the board program).
extern osMessageQueueId_t rs485QueueHandle __attribute__((weak));
extern osMessageQueueId_t canQueueHandle __attribute__((weak));
extern osMessageQueueId_t ethQueueHandle __attribute__((weak));
extern osMessageQueueId_t ledQueueHandle __attribute__((weak));
// The program's build-time ping target, which a scenario may patch as a programmer would.
extern char ethPingTarget[16] __attribute__((weak));

namespace bt_libc {
void reset_stdout();
void reset_heap();
}  // namespace bt_libc

namespace sim {

namespace {
constexpr int kTim15Irq = 116;
constexpr int kSdmmc1Irq = 49;
constexpr int kFdcan1It0Irq = 19;
constexpr int kFdcan1It1Irq = 21;
constexpr int kEthIrq = 61;

bool on_alternate(const dev::Gpio& gpio, const char* pin, std::uint32_t af) {
  const dev::PinConfig& c = gpio.config(*dev::parse_pin(pin));
  return c.mode == dev::PinMode::Alternate && c.alternate == af;
}

// A put as the tab's callback makes it: never waiting, status not looked at.
void put_from_screen(osMessageQueueId_t* handle, const void* message) {
  if (handle == nullptr || *handle == nullptr || cpu().halted()) return;
  (void)osMessageQueuePut(*handle, message, 0, 0);
}
}  // namespace

Board::Board(BoardConfig config) : config_(std::move(config)), tim15_(cpu_, kTim15Irq) {
  install_fault_handler();
  sdram_ = std::make_unique<dev::Sdram>(cpu_, config_.sdram);
  qspi_ = std::make_unique<dev::Qspi>(config_.qspi_image, config_.qspi_refuse);
  // ADC1 channels 0 and 1 read PA0_C and PA1_C, ADC3 channels 0 and 1 read PC2_C and PC3_C.
  std::array<std::optional<dev::PinId>, 20> ch1{}, ch3{};
  ch1[0] = dev::kPA0_C;
  ch1[1] = dev::kPA1_C;
  ch3[0] = dev::kPC2_C;
  ch3[1] = dev::kPC3_C;
  adc1_ = std::make_unique<dev::Adc>(gpio_, ch1);
  adc3_ = std::make_unique<dev::Adc>(gpio_, ch3);

  devices_.add("RCC", &rcc_);
  devices_.add("GPIO", &gpio_);
  devices_.add("TIM15", &tim15_);
  devices_.add("USART1", &usart1_);
  devices_.add("USART2", &usart2_);
  devices_.add("USART6", &usart6_);
  devices_.add("SDRAM", sdram_.get());
  devices_.add("QUADSPI", qspi_.get());
  devices_.add("ADC1", adc1_.get());
  devices_.add("ADC3", adc3_.get());
  devices_.add("CACHE", &cache_);
  devices_.failing_setup = config_.failing_setup;

  // At reset the analog switches join each _C pad to its twin pin.
  for (auto [pad, twin] : {std::pair{dev::kPA0_C, *dev::parse_pin("PA0")}, {dev::kPA1_C, *dev::parse_pin("PA1")},
                           {dev::kPC2_C, *dev::parse_pin("PC2")}, {dev::kPC3_C, *dev::parse_pin("PC3")}}) {
    gpio_.join(pad, twin);
  }
  fixture_ = std::make_unique<world::Fixture>(gpio_, config_.fixture_faults);
  leds_ = std::make_unique<world::Leds>(cpu_, gpio_);

  // RS485: USART6 on PG14 (TX) and PG9 (RX), alternate function 7, driver enable on PD7.
  rs485_transceiver_ = std::make_unique<dev::Rs485Transceiver>(
      gpio_, usart6_, rs485_bus_,
      dev::Rs485Transceiver::Pins{*dev::parse_pin("PG14"), *dev::parse_pin("PG9"), *dev::parse_pin("PD7"), 7});
  rs485_peer_ = std::make_unique<world::Rs485Peer>(cpu_, rs485_bus_, config_.rs485);
  // CAN: FDCAN1 on PH13 and PH14, alternate function 9, through the carrier's transceiver.
  fdcan1_ = std::make_unique<dev::Fdcan>(
      cpu_, can_bus_, [this] { return rcc_.fdcan_kernel(); }, kFdcan1It0Irq, kFdcan1It1Irq,
      [this] { return on_alternate(gpio_, "PH13", 9) && on_alternate(gpio_, "PH14", 9); });
  devices_.add("FDCAN1", fdcan1_.get());
  if (config_.can.kind != world::CanPeerConfig::Kind::None) {
    can_peer_ = std::make_unique<world::CanPeer>(cpu_, can_bus_, config_.can);
  }
  setup_network();
  // Display: the LTDC scans at the pixel clock of PLL3 R; the panel's reset line is PB0. Touch:
  // the controller on I2C3, its interrupt on PB10 and its reset on PH6.
  ltdc_ = std::make_unique<dev::Ltdc>(cpu_, [this] {
    return rcc_.pll3.on ? static_cast<double>(rcc_.pll_out(rcc_.pll3, rcc_.pll3.r)) : 0.0;
  });
  panel_ = std::make_unique<dev::DsiPanel>(cpu_, gpio_, *dev::parse_pin("PB0"), config_.panel);
  touch_ = std::make_unique<dev::TouchController>(cpu_, gpio_, *dev::parse_pin("PB10"), *dev::parse_pin("PH6"),
                                                  config_.touch);
  i2c3_.attach(dev::TouchController::kAddress, touch_.get());
  devices_.add("LTDC", ltdc_.get());
  devices_.add("DSI", panel_.get());
  devices_.add("I2C1", &i2c1_);
  devices_.add("I2C3", &i2c3_);
  world::Operator::Screen screen;
  screen.finger = [this](bool down, int x, int y) {
    if (down) {
      touch_->press(x, y);
    } else {
      touch_->release();
    }
  };
  screen.tab_button = [](const std::string& tab) -> std::optional<std::pair<int, int>> {
    auto p = screen::tab_button(tab);
    if (!p) return std::nullopt;
    return std::pair{p->x, p->y};
  };
  screen.find_text = [](const std::string& tab, const std::string& text,
                        int index) -> std::optional<std::pair<int, int>> {
    auto p = screen::find_text(tab, text, index);
    if (!p) return std::nullopt;
    return std::pair{p->x, p->y};
  };
  screen.tab_shown = [](const std::string& tab) {
    auto active = screen::active_tab();
    auto idx = screen::tab_index(tab);
    return active && idx && *active == *idx;
  };
  screen.ping = [](world::PingTab tab) {
    const std::uint8_t pingTrigger = 1;
    put_from_screen(tab == world::PingTab::Rs485 ? &rs485QueueHandle
                    : tab == world::PingTab::Can ? &canQueueHandle : &ethQueueHandle,
                    &pingTrigger);
  };
  screen.led = [](std::uint8_t led, std::uint8_t state) {
    const std::uint8_t command[2] = {led, state};  // LedEvent_t: ledId, then ledState
    put_from_screen(&ledQueueHandle, command);
  };
  operator_ = std::make_unique<world::Operator>(cpu_, gpio_, config_.op, std::move(screen));

  // SD card: SDMMC1 on PC8 to PC12 and PD2, the card-detect switch on PI14.
  sdmmc1_ = std::make_unique<dev::Sdmmc>(cpu_, kSdmmc1Irq, [this] { return rcc_.sdmmc_kernel(); });
  devices_.add("SDMMC1", sdmmc1_.get());
  if (config_.sd.present && !config_.sd.image.empty()) {
    sd_card_ = std::make_unique<world::SdCard>(cpu_, gpio_, config_.sd);
    sdmmc1_->insert(sd_card_.get());
  }

  usart1_.on_transmit = [this](std::uint8_t b) {
    console_.push_back(static_cast<char>(b));
    if (console_sink_) console_sink_(b);
  };
  // The report needs what reached (or missed) the GUI's queue; other queues are not kept.
  kernel_.set_put_observer([this](const rtos::QueuePut& p) {
    if (p.queue != "guiEventQueue") return;
    const auto* bytes = static_cast<const std::uint8_t*>(p.message);
    puts_.push_back({cpu_.now(), p.queue, std::vector<std::uint8_t>(bytes, bytes + p.size), p.dropped});
  });
}

Board::~Board() {
  dev::bind_devices(nullptr);
  rtos::bind_kernel(nullptr);
  bind_cpu(nullptr);
}

void Board::setup_network() {
  const world::NetConfig& net = config_.net;
  // The PHY's bus address is strapped; its partner and cable are the world's.
  dev::Ksz8081Config phy;
  phy.address = static_cast<std::uint8_t>(net.phy_address);
  phy.autoNegotiationTime = static_cast<dev::Nanos>(net.autonegotiation_ms * 1e6);
  phy.partner = net.partner;
  phy.cablePlugged = net.cable_plugged;
  eth_ = std::make_unique<dev::EthMac>(cpu_, kEthIrq, phy);
  devices_.add("ETH", eth_.get());
  // PH15 is the PHY's reset line (low holds it in reset).
  gpio_.watch(*dev::parse_pin("PH15"), [this](bool high) { eth_->phy().setResetPin(high, static_cast<dev::Nanos>(cpu_.now())); });
  for (const world::NetConfig::CableEvent& e : net.cable_events) {
    cpu_.at(static_cast<Time>(e.at_ms * 1e6), [this, e] {
      if (e.plugged) {
        eth_->phy().plugCable(static_cast<dev::Nanos>(cpu_.now()));
      } else {
        eth_->phy().pullCable(static_cast<dev::Nanos>(cpu_.now()));
      }
    });
  }
  if (!net.ping_target.empty() && &ethPingTarget != nullptr) {
    std::snprintf(ethPingTarget, sizeof ethPingTarget, "%s", net.ping_target.c_str());
  }
  if (!net.simulated) return;
  world::LanConfig lan = net.lan;
  // The far host answers the address the program pings.
  world::Ipv4 target{};
  if (!net.ping_target.empty() && world::parse_ipv4(net.ping_target, target)) {
    lan.ping_target = target;
  } else if (&ethPingTarget != nullptr && world::parse_ipv4(ethPingTarget, target)) {
    lan.ping_target = target;
  }
  lan_ = std::make_unique<world::Lan>(cpu_, lan, [this](dev::Frame f) { eth_->wire_receive(std::move(f)); });
  eth_->on_wire_transmit = [this](const dev::Frame& f) { lan_->receive(f); };
}

void Board::power_on() { power_on([] { hal::reset_handler(); }); }

void Board::power_on(std::function<void()> reset) {
  bind_cpu(&cpu_);
  rtos::bind_kernel(&kernel_);
  dev::bind_devices(&devices_);
  bt_libc::reset_stdout();
  bt_libc::reset_heap();
  // The widget library's endless loop parks the GUI thread; its drawing costs board time.
  lv_sim_assert_failed = [](const char* where) {
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->halt(HaltKind::LibraryAssert, where);
  };
  lv_sim_spend_ns = [](std::uint64_t ns) {
    if (Cpu* c = cpu_or_null(); c != nullptr && c->in_board_code()) c->spend(static_cast<Time>(ns));
  };
  hal::install_vectors(cpu_);
  rtos::create_reset_thread(std::move(reset));
}

void Board::run_until(Time end) { cpu_.run_until(end); }

}  // namespace sim
