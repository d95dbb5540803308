#include "board/board.h"

#include "hal_startup.h"
#include "sim/window.h"

namespace bt_libc {
void reset_stdout();
void reset_heap();
}  // namespace bt_libc

namespace sim {

namespace {
constexpr int kTim15Irq = 116;
}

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

  devices_.rcc = &rcc_;
  devices_.gpio = &gpio_;
  devices_.tim15 = &tim15_;
  devices_.usart1 = &usart1_;
  devices_.usart2 = &usart2_;
  devices_.usart6 = &usart6_;
  devices_.sdram = sdram_.get();
  devices_.qspi = qspi_.get();
  devices_.adc1 = adc1_.get();
  devices_.adc3 = adc3_.get();
  devices_.cache = &cache_;
  devices_.failing_setup = config_.failing_setup;

  // At reset the analog switches join each _C pad to its twin pin.
  for (auto [pad, twin] : {std::pair{dev::kPA0_C, *dev::parse_pin("PA0")}, {dev::kPA1_C, *dev::parse_pin("PA1")},
                           {dev::kPC2_C, *dev::parse_pin("PC2")}, {dev::kPC3_C, *dev::parse_pin("PC3")}}) {
    gpio_.join(pad, twin);
  }
  fixture_ = std::make_unique<world::Fixture>(gpio_, config_.fixture_faults);
  leds_ = std::make_unique<world::Leds>(cpu_, gpio_);

  usart1_.on_transmit = [this](std::uint8_t b) {
    console_.push_back(static_cast<char>(b));
    if (console_sink_) console_sink_(b);
  };
  kernel_.set_put_observer([this](const rtos::QueuePut& p) {
    const auto* bytes = static_cast<const std::uint8_t*>(p.message);
    puts_.push_back({cpu_.now(), p.queue, std::vector<std::uint8_t>(bytes, bytes + p.size), p.dropped});
  });
}

Board::~Board() {
  dev::bind_devices(nullptr);
  rtos::bind_kernel(nullptr);
  bind_cpu(nullptr);
}

void Board::power_on() { power_on([] { hal::reset_handler(); }); }

void Board::power_on(std::function<void()> reset) {
  bind_cpu(&cpu_);
  rtos::bind_kernel(&kernel_);
  dev::bind_devices(&devices_);
  bt_libc::reset_stdout();
  bt_libc::reset_heap();
  hal::install_vectors(cpu_);
  rtos::create_reset_thread(std::move(reset));
}

void Board::run_until(Time end) { cpu_.run_until(end); }

}  // namespace sim
