/*
 * Keeps one simulated board alive for the whole process and plays each input as a USB device in
 * its port. feed_device cuts the input into two descriptors and an answer stream, plugs an
 * InputDevice made from them, lets simulated time pass and pulls it out again. Meanwhile the host
 * library, started in a task on that board, asks the device questions and reports through user(),
 * which keeps the counts. The board is not rebuilt between inputs, so each one starts from the
 * state the last one left.
 */
#include "usb_rig.h"

#include <memory>
#include <optional>

#include "cmsis_os2.h"
#include "devices/devices.h"
#include "devices/gpio.h"
#include "devices/otg_host.h"
#include "devices/rcc.h"
#include "hal_startup.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"
#include "usb_host.h"
#include "usbh_core.h"
#include "usbh_msc.h"
#include "world/usb_function.h"

// What the rest of the board program would provide.
extern "C" int board__write(int, char*, int len) { return len; }
// The halt makes feed_device return false.
void Error_Handler(void) { sim::cpu().halt(sim::HaltKind::ErrorHandler, "Error_Handler"); }
extern HCD_HandleTypeDef hhcd_USB_OTG_FS;

namespace usbtest {

namespace {

// Both counts run on across inputs and are not reset, so a caller compares values from before and
// after a feed.
std::uint64_t ready = 0;
std::uint64_t gone = 0;

// Plays the input back: every answer the device gives beyond its descriptors is the next byte
// or bytes of the stream. An exhausted stream leaves the device silent.
class InputDevice : public world::UsbFunction {
 public:
  InputDevice(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
              std::vector<std::uint8_t> answers)
      : UsbFunction(std::move(device), std::move(configuration), {{1, "Fuzz"}, {2, "Input"}}),
        answers_(std::move(answers)) {}

 protected:
  // An even byte answers and an odd one stalls, as does an exhausted stream. A device-to-host
  // request then takes one more byte as its whole reply: 0, 0 in good_stick() means "answered,
  // value 0".
  std::optional<std::vector<std::uint8_t>> class_request(const world::UsbSetup& s,
                                                         std::span<const std::uint8_t>) override {
    const auto b = next();
    if (!b || (*b & 1) != 0) return std::nullopt;  // stall
    if (!s.device_to_host()) return std::vector<std::uint8_t>{};
    const auto v = next();
    return std::vector<std::uint8_t>{v.value_or(0)};
  }
  // The first byte modulo 8 picks the reply; 3 to 7 all mean data.
  dev::UsbInPacket endpoint_in(std::uint8_t, std::span<std::uint8_t> buffer) override {
    const auto b = next();
    if (!b) return {dev::UsbReply::NoAnswer};
    switch (*b % 8) {
      case 0: return {dev::UsbReply::Nak};
      case 1: return {dev::UsbReply::Stall};
      case 2: return {dev::UsbReply::NoAnswer};
      default: break;
    }
    // The remainder keeps the length within the buffer: with 64 bytes of room, 13 stays 13 and 200
    // becomes 200 % 65 = 5. If the stream ends inside the packet, the rest is filled with zeros.
    const std::size_t n = next().value_or(0) % (buffer.size() + 1);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = next().value_or(0);
    return {dev::UsbReply::Ack, n};
  }
  // The data sent is ignored; 0 and 3 modulo 4 both accept it.
  dev::UsbReply endpoint_out(std::uint8_t, std::span<const std::uint8_t>) override {
    const auto b = next();
    if (!b) return dev::UsbReply::NoAnswer;
    switch (*b % 4) {
      case 1: return dev::UsbReply::Nak;
      case 2: return dev::UsbReply::Stall;
      default: return dev::UsbReply::Ack;
    }
  }

 private:
  std::optional<std::uint8_t> next() {
    if (at_ >= answers_.size()) return std::nullopt;
    return answers_[at_++];
  }
  std::vector<std::uint8_t> answers_;
  std::size_t at_ = 0;
};

void user(USBH_HandleTypeDef*, uint8_t id) {
  if (id == HOST_USER_CLASS_ACTIVE) ++ready;
  if (id == HOST_USER_DISCONNECTION) ++gone;
}

// The USB task's start of port USB2, then nothing.
void start_host(void*) {
  if (USBH_Init(&hUsbHostFS, user, HOST_FS) != USBH_OK || USBH_RegisterClass(&hUsbHostFS, USBH_MSC_CLASS) != USBH_OK ||
      USBH_Start(&hUsbHostFS) != USBH_OK) {
    Error_Handler();
  }
  for (;;) osDelay(1000);
}

// Member order matters: the kernel and the host controller are built from cpu, and callbacks
// capture this, so a Rig must stay at its address.
struct Rig {
  sim::Cpu cpu;
  rtos::Kernel kernel{cpu};
  dev::Rcc rcc;
  dev::Gpio gpio;
  dev::OtgHost host{cpu.events(), cpu.irq(OTG_FS_IRQn), [this] { return rcc.usb_kernel(); }};
  dev::Devices devs;

  Rig() {
    sim::bind_cpu(&cpu);
    rtos::bind_kernel(&kernel);
    // The firmware thread below sets up no oscillator, so the model's is switched on by hand.
    rcc.hsi48_on = true;
    devs.add("RCC", &rcc);
    devs.add("GPIO", &gpio);
    devs.add("USB_OTG_FS", &host);
    dev::bind_devices(&devs);
    hal::install_vectors(cpu);
    // Port power follows PB2. The watch is in place before the firmware first drives the pin.
    gpio.watch(*dev::parse_pin("PB2"), [this](bool high) { host.set_vbus(high); });
    tick();
    rtos::create_reset_thread([] {
      __HAL_RCC_GPIOB_CLK_ENABLE();
      GPIO_InitTypeDef pin{};
      pin.Pin = GPIO_PIN_2;
      pin.Mode = GPIO_MODE_OUTPUT_PP;
      HAL_GPIO_Init(GPIOB, &pin);
      osKernelInitialize();
      osThreadAttr_t attr{};
      attr.name = "usbTask";
      attr.stack_size = 2048;
      attr.priority = osPriorityLow;
      osThreadNew(start_host, nullptr, &attr);
      osKernelStart();
    });
    // The host starts with an empty port, before the first device is plugged.
    cpu.run_until(300 * sim::kMs);
  }
  // The driver layer's 1 ms time base (HAL_Delay counts on it).
  void tick() {
    // Each tick books the next one, so the time base runs as long as simulated time does.
    cpu.after(sim::kMs, [this] {
      HAL_IncTick();
      tick();
    });
  }
};

Rig& rig() {
  static Rig* r = new Rig();  // lives as long as the process, as the board would
  return *r;
}

}  // namespace

bool feed_device(const std::uint8_t* data, std::size_t size) {
  Rig& r = rig();
  std::size_t at = 0;
  // Lengths are clamped to what is left, so a cut input gives short or empty parts and never a
  // read past its end.
  auto take = [&](std::size_t n) {
    n = std::min(n, size - at);
    std::vector<std::uint8_t> v(data + at, data + at + n);
    at += n;
    return v;
  };
  const std::size_t dlen = size > at ? data[at++] : 0;
  std::vector<std::uint8_t> device = take(dlen);
  std::size_t clen = 0;
  // With fewer than two bytes left there is no length; a single leftover byte goes to the answers.
  if (size - at >= 2) {
    clen = static_cast<std::size_t>(data[at] | data[at + 1] << 8);
    at += 2;
  }
  std::vector<std::uint8_t> configuration = take(clen);
  std::vector<std::uint8_t> answers = take(size - at);
  auto d = std::make_unique<InputDevice>(std::move(device), std::move(configuration), std::move(answers));
  r.host.plug(d.get());
  r.cpu.run_until(r.cpu.now() + 3 * sim::kSec);
  // The host holds a plain pointer to d, so the device is pulled before d is destroyed on return.
  r.host.plug(nullptr);
  r.cpu.run_until(r.cpu.now() + 300 * sim::kMs);
  return !r.cpu.halted();
}

std::uint64_t units_ready() { return ready; }
std::uint64_t disconnections() { return gone; }

// The answers must stand in the order in which the host asks. The first 18 is the input's length
// byte, the second already belongs to the descriptor.
std::vector<std::uint8_t> good_stick() {
  std::vector<std::uint8_t> in = {18, 18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x81, 0x07, 0x67, 0x55, 0, 1, 1, 2, 0, 1};
  const std::vector<std::uint8_t> cfg = {9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 8, 6, 0x50, 0,
                                         7, 5, 0x81, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0};
  in.push_back(static_cast<std::uint8_t>(cfg.size()));
  in.push_back(0);
  in.insert(in.end(), cfg.begin(), cfg.end());
  in.insert(in.end(), {0, 0});  // Get Max LUN: answered, one unit
  // 3 sends data and 13 is its length: signature, four bytes of tag, four of residue, one of
  // status. The tag must match the command's, hence 1, 2, 3.
  auto csw = [&](std::uint8_t tag) {
    in.insert(in.end(), {3, 13, 'U', 'S', 'B', 'S', tag, 0, 0, 0, 0, 0, 0, 0, 0});
  };
  // INQUIRY: the command block taken, 36 bytes of data, its status.
  in.insert(in.end(), {0, 3, 36, 0, 0x80, 2, 2, 31, 0, 0, 0});
  // The padded texts give 8 + 16 + 4 = 28 bytes, which with the 8 before them make the 36
  // announced.
  for (const char* t : {"Fuzz    ", "Input Stick     ", "1.00"}) {
    for (const char* p = t; *p; ++p) in.push_back(static_cast<std::uint8_t>(*p));
  }
  csw(1);
  in.push_back(0);  // TEST UNIT READY: taken, passed
  csw(2);
  // The reply carries the last block's number, 0x0FFF = 4095, not the count.
  in.insert(in.end(), {0, 3, 8, 0, 0, 0x0F, 0xFF, 0, 0, 2, 0});  // READ CAPACITY: 4096 blocks of 512
  csw(3);
  return in;
}

}  // namespace usbtest

// The FS controller's interrupt as the board's vector table has it.
extern "C" void OTG_FS_IRQHandler(void) { HAL_HCD_IRQHandler(&hhcd_USB_OTG_FS); }
