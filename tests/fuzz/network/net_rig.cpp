/*
 * Runs the network program on simulated hardware and pushes byte strings into its Ethernet
 * receiver as frames. The first feed_frames call builds the one Rig, whose constructor wires the
 * device models, starts the kernel and gives bring_up 200 ms of simulated time. Later calls reuse
 * that Rig, so stack state, the clock and any halt carry over from one input to the next.
 */
#include "net_rig.h"

#include <memory>
#include <vector>

#include "cmsis_os2.h"
#include "devices/cache.h"
#include "devices/devices.h"
#include "devices/eth_frame.h"
#include "devices/eth_mac.h"
#include "devices/gpio.h"
#include "devices/rcc.h"
#include "hal_startup.h"
#include "lwip.h"
#include "lwip/dhcp.h"
#include "lwip/ip4_addr.h"
#include "lwip/sockets.h"
#include "lwip/tcpip.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

// What the rest of the board program would provide.
extern "C" int board__write(int, char*, int len) { return len; }
extern "C" void Error_Handler(void) { sim::cpu().halt(sim::HaltKind::ErrorHandler, "Error_Handler"); }

namespace nettest {

namespace {

constexpr int kEthIrq = ETH_IRQn;
std::uint64_t received = 0;

void reader(void*) {
  const int s = lwip_socket(AF_INET, SOCK_RAW, IP_PROTO_ICMP);
  char buf[64];
  for (;;) {
    // The delay also covers a socket that failed to open, so this task never spins without
    // yielding.
    if (s < 0 || lwip_recv(s, buf, sizeof buf, 0) <= 0) osDelay(10);
  }
}

void bring_up(void*) {
  MX_LWIP_Init();
  // A fixed address, so that frames reach past the IP layer.
  LOCK_TCPIP_CORE();
  // DHCP is stopped before the address is set, or a later lease could replace it. lwIP requires
  // the core lock for both calls from this thread.
  dhcp_release_and_stop(&gnetif);
  ip4_addr_t a, m, g;
  IP4_ADDR(&a, 10, 0, 0, 2);
  IP4_ADDR(&m, 255, 255, 255, 0);
  IP4_ADDR(&g, 10, 0, 0, 1);
  netif_set_addr(&gnetif, &a, &m, &g);
  UNLOCK_TCPIP_CORE();
  osThreadAttr_t attr{};
  attr.name = "reader";
  attr.stack_size = 1024;
  attr.priority = osPriorityNormal;
  osThreadNew(reader, nullptr, &attr);
  for (;;) osDelay(1000);
}

struct Rig {
  sim::Cpu cpu;
  // Built from cpu, so it must stay declared after it.
  rtos::Kernel kernel{cpu};
  dev::Rcc rcc;
  dev::Gpio gpio;
  dev::Cache cache;
  std::unique_ptr<dev::EthMac> mac;
  dev::Devices devs;

  Rig() {
    sim::bind_cpu(&cpu);
    rtos::bind_kernel(&kernel);
    dev::Ksz8081Config phy;
    phy.autoNegotiationTime = 1'000'000;  // 1 ms: the link is there at bring-up
    mac = std::make_unique<dev::EthMac>(cpu.events(), cpu.irq(kEthIrq), phy);
    mac->on_wire_transmit = [](const dev::Frame&) {};
    devs.add("RCC", &rcc);
    devs.add("GPIO", &gpio);
    devs.add("CACHE", &cache);
    devs.add("ETH", mac.get());
    dev::bind_devices(&devs);
    hal::install_vectors(cpu);
    rtos::create_reset_thread([] {
      __HAL_RCC_ETH1MAC_CLK_ENABLE();
      __HAL_RCC_ETH1TX_CLK_ENABLE();
      __HAL_RCC_ETH1RX_CLK_ENABLE();
      __HAL_RCC_GPIOH_CLK_ENABLE();
      HAL_NVIC_SetPriority(ETH_IRQn, 5, 0);
      HAL_NVIC_EnableIRQ(ETH_IRQn);
      osKernelInitialize();
      osThreadAttr_t attr{};
      attr.name = "bringUp";
      attr.stack_size = 4096;
      attr.priority = osPriorityLow;
      osThreadNew(bring_up, nullptr, &attr);
      osKernelStart();
    });
    cpu.run_until(200 * sim::kMs);
  }
};

Rig& rig() {
  static Rig* r = new Rig();  // lives as long as the process, as the board would
  return *r;
}

}  // namespace

bool feed_frames(const std::uint8_t* data, std::size_t size, bool fix_checksums) {
  Rig& r = rig();
  const std::uint64_t before = r.mac->counters().rx_frames;
  // Bytes 00 03 AA BB CC 00 give one three-byte frame; the lone last byte cannot hold a length and
  // is ignored. A zero length still delivers an empty frame.
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::size_t len = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    at += 2;
    // A length beyond the input is clamped: FF FF 01 02 03 yields a three-byte frame and ends the
    // loop.
    const std::size_t n = std::min(len, size - at);
    dev::Frame f(data + at, data + at + n);
    if (fix_checksums) dev::insert_checksums(f);
    r.mac->wire_receive(std::move(f));
    at += n;
  }
  r.cpu.run_until(r.cpu.now() + 20 * sim::kMs);
  // Adds only this call's growth in the MAC's counter, read after the 20 ms have run.
  received += r.mac->counters().rx_frames - before;
  return !r.cpu.halted();
}

std::uint64_t frames_received() { return received; }

}  // namespace nettest

// The ETH interrupt as the board's vector table has it.
extern "C" void ETH_IRQHandler(void) { HAL_ETH_IRQHandler(&heth); }
