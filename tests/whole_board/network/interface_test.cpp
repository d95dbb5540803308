// The Ethernet interface of the board program on a board of its own: bring-up with and without
// a link, the link thread following the cable, the receive pool running dry and recovering,
// and the transmit path's limit of four buffers per packet.
//
// The board program's variables belong to the process: one board per test, and ctest runs each
// test case in its own process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "board/board.h"
#include "parts/network.h"
#include "bt_lwip_budget.h"
#include "cmsis_os.h"
#include "ethernetif.h"
#include "lwip.h"
#include "lwip/dhcp.h"
#include "lwip/ip4_addr.h"
#include "lwip/pbuf.h"
#include "lwip/raw.h"
#include "lwip/tcpip.h"
#include "ethTask.h"
#include "guiTask.h"
#include "lwip/mem.h"
#include "lwip/sockets.h"
#include "main.h"
#include "../../sim/devices/ethernet/frames.h"

namespace {

struct Sample {
  sim::Time at;
  bool phy_link, netif_link, netif_up, mac_started;
};

class Interface : public ::testing::Test {
 public:
  static inline int boards = 0;
  static inline Interface* self = nullptr;
  std::unique_ptr<sim::Board> board;
  std::vector<Sample> samples;
  std::vector<dev::Frame> wire;
  std::function<void()> body;

  void make(std::function<void(world::NetConfig&)> net) {
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
    sim::BoardConfig c;
    net(c.get<sim::NetworkPart::Config>());
    board = std::make_unique<sim::Board>(c);
    self = this;
    // Everything the MAC sends still reaches the LAN; the test sees it too.
    auto to_lan = board->part<sim::NetworkPart>().eth().on_wire_transmit;
    board->part<sim::NetworkPart>().eth().on_wire_transmit = [this, to_lan](const dev::Frame& f) {
      wire.push_back(f);
      if (to_lan) to_lan(f);
    };
  }

  // Brings the board up as main does as far as the network needs, then runs `body` in a task.
  void run(std::function<void()> b, sim::Time until) {
    body = std::move(b);
    board->power_on([] {
      HAL_Init();
      SystemClock_Config();
      MX_GPIO_Init();
      MX_USART1_UART_Init();
      osKernelInitialize();
      osThreadAttr_t a{};
      a.name = "testTask";
      a.stack_size = 4096;
      a.priority = osPriorityLow;
      osThreadNew([](void*) {
        self->body();
        for (;;) osDelay(1000);
      }, nullptr, &a);
      osKernelStart();
    });
    board->run_until(until);
  }

  // Samples the PHY, the interface and the MAC every `period_ms` from a task of its own.
  void sample_every(std::uint32_t period_ms) {
    static std::uint32_t period;
    period = period_ms;
    osThreadAttr_t a{};
    a.name = "sampler";
    a.stack_size = 1024;
    a.priority = osPriorityHigh;
    osThreadNew([](void*) {
      for (;;) {
        const sim::Time now = sim::cpu().now();
        self->samples.push_back({now, self->board->part<sim::NetworkPart>().eth().phy().link(static_cast<dev::Nanos>(now)).up,
                                 netif_is_link_up(&gnetif) != 0, netif_is_up(&gnetif) != 0,
                                 self->board->part<sim::NetworkPart>().eth().started()});
        osDelay(period);
      }
    }, nullptr, &a);
  }

  // First sample at or after `from` where `pred` holds.
  std::optional<sim::Time> first(sim::Time from, std::function<bool(const Sample&)> pred) const {
    for (const Sample& s : samples) {
      if (s.at >= from && pred(s)) return s.at;
    }
    return std::nullopt;
  }
};

TEST_F(Interface, LinkAtPowerOnIsUpBeforeStackStartReturns) {
  make([](world::NetConfig& n) { n.autonegotiation_ms = 5; });
  static bool link_after_init = false, up_after_init = false;
  static ETH_MACConfigTypeDef mac{};
  run([] {
    MX_LWIP_Init();
    link_after_init = netif_is_link_up(&gnetif) != 0;
    up_after_init = netif_is_up(&gnetif) != 0;
    HAL_ETH_GetMACConfig(&heth, &mac);
  }, 500 * sim::kMs);
  EXPECT_TRUE(link_after_init);
  EXPECT_TRUE(up_after_init);
  EXPECT_TRUE(board->part<sim::NetworkPart>().eth().started());
  EXPECT_EQ(mac.Speed, ETH_SPEED_100M);
  EXPECT_EQ(mac.DuplexMode, ETH_FULLDUPLEX_MODE);
}

TEST_F(Interface, SlowNegotiationLeavesTheLinkToTheLinkThreadWithinAPollPeriod) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 1500;
    n.partner.speed = dev::Speed::Mbit10;
    n.partner.duplex = dev::Duplex::Half;
  });
  static bool link_after_init = true;
  run([] {
    MX_LWIP_Init();
    link_after_init = netif_is_link_up(&gnetif) != 0;
    self->sample_every(5);
  }, 3 * sim::kSec);
  EXPECT_FALSE(link_after_init);
  const auto phy_up = first(0, [](const Sample& s) { return s.phy_link; });
  const auto if_up = first(0, [](const Sample& s) { return s.netif_link && s.mac_started; });
  ASSERT_TRUE(phy_up && if_up);
  EXPECT_GE(*if_up, *phy_up);
  EXPECT_LE(*if_up - *phy_up, 105 * sim::kMs);
  EXPECT_FALSE(board->part<sim::NetworkPart>().eth().speed100());
  EXPECT_FALSE(board->part<sim::NetworkPart>().eth().full_duplex());
}

TEST_F(Interface, CablePulledAndPluggedBackIsFollowedWithinAboutAPollPeriod) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 5;
    n.cable_events = {{1000, false}, {1300, true}};
  });
  run([] {
    MX_LWIP_Init();
    self->sample_every(5);
  }, 2 * sim::kSec);
  const auto down = first(1000 * sim::kMs, [](const Sample& s) { return !s.netif_link; });
  ASSERT_TRUE(down);
  EXPECT_LE(*down - 1000 * sim::kMs, 105 * sim::kMs);
  // Down at link and administrative level, the MAC stopped.
  for (const Sample& s : samples) {
    if (s.at == *down) {
      EXPECT_FALSE(s.netif_up);
      EXPECT_FALSE(s.mac_started);
    }
  }
  const auto phy_back = first(1300 * sim::kMs, [](const Sample& s) { return s.phy_link; });
  const auto up = first(1300 * sim::kMs, [](const Sample& s) { return s.netif_link && s.netif_up && s.mac_started; });
  ASSERT_TRUE(phy_back && up);
  EXPECT_LE(*up - *phy_back, 105 * sim::kMs);
}

// Held by a raw UDP receiver until the test lets go.
struct Held {
  std::vector<pbuf*> pbufs;
  int delivered = 0;
  bool hold = true;
};
Held held;

u8_t hold_udp(void*, raw_pcb*, pbuf* p, const ip_addr_t*) {
  // Only the test's frames (UDP to port 9999); everything else goes on through the stack.
  const auto* ip = static_cast<const std::uint8_t*>(p->payload);
  const std::size_t ihl = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
  if (p->len < ihl + 8 || ip[ihl + 2] != 0x27 || ip[ihl + 3] != 0x0F) return 0;
  ++held.delivered;
  if (held.hold) {
    held.pbufs.push_back(p);
  } else {
    pbuf_free(p);
  }
  return 1;
}

TEST_F(Interface, HeldPacketsEmptyThePoolAndReceptionResumesWhenOneIsFreed) {
  make([](world::NetConfig& n) { n.autonegotiation_ms = 5; });
  static bool bound = false;
  static std::uint8_t status_while_held = 0;
  static bt_lwip_budget_t pool_while_held{}, pool_after{};
  static int delivered_while_held = 0;
  // Sixteen frames to the broadcast address once the board holds a lease.
  for (int i = 0; i < 16; ++i) {
    board->cpu().at((3000 + i) * sim::kMs, [this] {
      board->part<sim::NetworkPart>().eth().wire_receive(nettest::udp_frame({192, 168, 1, 50}, {255, 255, 255, 255}, 4000, 9999, 100));
    });
  }
  run([] {
    MX_LWIP_Init();
    LOCK_TCPIP_CORE();
    raw_pcb* pcb = raw_new(IP_PROTO_UDP);
    raw_recv(pcb, hold_udp, nullptr);
    UNLOCK_TCPIP_CORE();
    osDelay(2900);
    bound = dhcp_supplied_address(&gnetif) != 0;
    osDelay(200);  // every frame is on the wire by now
    status_while_held = RxAllocStatus;
    delivered_while_held = held.delivered;
    bt_lwip_pool_budget(bt_lwip_pool_named("RX_POOL"), &pool_while_held);
    LOCK_TCPIP_CORE();
    held.hold = false;
    for (pbuf* p : held.pbufs) pbuf_free(p);
    held.pbufs.clear();
    UNLOCK_TCPIP_CORE();
    osDelay(100);
    bt_lwip_pool_budget(bt_lwip_pool_named("RX_POOL"), &pool_after);
  }, 4 * sim::kSec);
  ASSERT_TRUE(bound);
  EXPECT_EQ(status_while_held, RX_ALLOC_ERROR);
  EXPECT_EQ(pool_while_held.used, ETH_RX_BUFFER_CNT);
  EXPECT_LT(delivered_while_held, 16);
  EXPECT_GE(board->part<sim::NetworkPart>().eth().counters().rbu_events, 1u);
  // Nothing was lost: the FIFO and the descriptors kept the rest until buffers came back.
  EXPECT_EQ(held.delivered, 16);
  EXPECT_EQ(board->part<sim::NetworkPart>().eth().counters().rx_fifo_dropped, 0u);
  EXPECT_EQ(RxAllocStatus, RX_ALLOC_OK);
  EXPECT_EQ(pool_after.used, ETH_RX_DESC_CNT) << "only the armed descriptors hold buffers";
}

TEST_F(Interface, AChainOfFivePbufsIsRefusedAndFourAreSentAsOneFrame) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 5;
    n.lan.dhcp = false;  // a quiet wire: only the test's frames
  });
  static err_t five = ERR_OK, four = ERR_IF;
  static int refs_after_five = 0;
  static std::size_t wire_before = 0;
  run([] {
    MX_LWIP_Init();
    osDelay(100);
    auto chain = [](int n) {
      pbuf* head = nullptr;
      for (int i = 0; i < n; ++i) {
        pbuf* q = pbuf_alloc(PBUF_RAW, 20, PBUF_RAM);
        std::memset(q->payload, 0x40 + i, 20);
        if (head == nullptr) {
          head = q;
        } else {
          pbuf_cat(head, q);
        }
      }
      return head;
    };
    LOCK_TCPIP_CORE();
    wire_before = self->wire.size();
    pbuf* p5 = chain(5);
    five = low_level_output(&gnetif, p5);
    refs_after_five = p5->ref;
    pbuf_free(p5);
    pbuf* p4 = chain(4);
    four = low_level_output(&gnetif, p4);
    pbuf_free(p4);
    UNLOCK_TCPIP_CORE();
  }, 500 * sim::kMs);
  EXPECT_EQ(five, ERR_IF);
  EXPECT_EQ(refs_after_five, 1) << "a refused chain keeps no extra reference";
  EXPECT_EQ(four, ERR_OK);
  ASSERT_GE(wire.size(), wire_before + 1);
  const dev::Frame& f = wire[wire_before];
  EXPECT_EQ(f.size(), 80u);
  EXPECT_EQ(f[0], 0x40);
  EXPECT_EQ(f[79], 0x43);
}

// The Ethernet task with its queues as main makes them, two ping triggers waiting, and a
// disturbance that runs at normal priority one second in.
void run_eth_task(Interface& t, void (*disturb)(), sim::Time until) {
  static void (*disturbance)() = nullptr;
  disturbance = disturb;
  t.board->power_on([] {
    HAL_Init();
    SystemClock_Config();
    MX_GPIO_Init();
    MX_USART1_UART_Init();
    osKernelInitialize();
    guiEventQueueHandle = osMessageQueueNew(10, sizeof(GuiEvent_t), &guiEventQueue_attributes);
    ethQueueHandle = osMessageQueueNew(5, sizeof(uint8_t), &ethQueue_attributes);
    const uint8_t trigger = 1;
    osMessageQueuePut(ethQueueHandle, &trigger, 0, 0);
    osMessageQueuePut(ethQueueHandle, &trigger, 0, 0);
    ethTaskHandle = osThreadNew(ethTask, NULL, &ethTask_attributes);
    osThreadAttr_t a{};
    a.name = "disturb";
    a.stack_size = 2048;
    a.priority = osPriorityNormal;
    osThreadNew([](void*) {
      osDelay(1000);
      disturbance();
      for (;;) osDelay(1000);
    }, nullptr, &a);
    osKernelStart();
  });
  t.board->run_until(until);
}

// The Eth events the task put into the GUI queue: [success, pingMs] each.
std::vector<std::pair<int, int>> eth_events(const sim::Board& b) {
  std::vector<std::pair<int, int>> out;
  for (const auto& p : b.queue_puts()) {
    if (p.queue != "guiEventQueue" || p.bytes.size() < sizeof(GuiEvent_t)) continue;
    GuiEvent_t e;
    std::memcpy(&e, p.bytes.data(), sizeof e);
    if (e.type == GuiEventType_Eth) out.emplace_back(static_cast<int>(e.data[0]), static_cast<int>(e.data[1]));
  }
  return out;
}

TEST_F(Interface, ARequestThatCannotBeSentEndsItsWaitAsAFailure) {
  make([](world::NetConfig& n) { n.cable_plugged = false; });
  // The stack's heap runs dry: the request buffer cannot be had.
  run_eth_task(*this, [] {
    LOCK_TCPIP_CORE();
    while (mem_malloc(512) != nullptr) {
    }
    while (mem_malloc(8) != nullptr) {
    }
    UNLOCK_TCPIP_CORE();
  }, 14 * sim::kSec);
  const std::string& c = board->console();
  EXPECT_NE(c.find("ping: send 8.8.8.8 - error\r\n"), std::string::npos) << c;
  // Both triggers were taken and each became a failed ping, at once.
  EXPECT_EQ(eth_events(*board), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
}

int sockets_taken = 0;

TEST_F(Interface, WithoutAPingThreadEveryTriggerFailsAtOnce) {
  make([](world::NetConfig& n) { n.cable_plugged = false; });
  // Every socket the stack has is taken: the ping thread cannot make its own and ends.
  run_eth_task(*this, [] {
    for (int i = 0; i < MEMP_NUM_NETCONN; ++i) sockets_taken += lwip_socket(AF_INET, SOCK_RAW, IP_PROTO_ICMP) >= 0 ? 1 : 0;
  }, 14 * sim::kSec);
  ASSERT_EQ(sockets_taken, MEMP_NUM_NETCONN);
  EXPECT_EQ(board->console().find("ping: send"), std::string::npos) << board->console();
  EXPECT_EQ(eth_events(*board), (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
}

TEST_F(Interface, TheFirstRequestCarriesSequenceOneAndTheDataBytesInOrder) {
  make([](world::NetConfig&) {});
  board->power_on();
  board->run_until(6 * sim::kSec);
  ASSERT_NE(board->part<sim::NetworkPart>().lan(), nullptr);
  const auto& requests = board->part<sim::NetworkPart>().lan()->echo_requests();
  ASSERT_GE(requests.size(), 1u) << board->console();
  const auto& r = requests[0];
  ASSERT_EQ(r.size(), 40u);
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(dev::get16(&r[4]), 0xAFAF);
  EXPECT_EQ(dev::get16(&r[6]), 1);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(r[8 + i], i);
  EXPECT_EQ(dev::inet_checksum(r.data(), r.size()), 0);
}

// Management bus faults at 1 s, with the link up since bring-up and the cable never touched.
// A hung interface: the link thread's next poll waits out the driver's one-second time-out,
// then reads as link down.
TEST_F(Interface, AHungManagementBusReadsAsLinkDownAfterOneTimeOut) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 5;
    n.mdio_fault = dev::EthMac::MdioFault::Stuck;
    n.mdio_fault_at_ms = 1000;
  });
  run([] {
    MX_LWIP_Init();
    self->sample_every(5);
  }, 3 * sim::kSec);
  const auto down = first(0, [](const Sample& s) { return !s.netif_link; });
  ASSERT_TRUE(down);
  EXPECT_GE(*down, 2000 * sim::kMs);
  EXPECT_LE(*down, 2105 * sim::kMs);
  // The PHY's link never went; the program stopped the MAC on the failed read alone.
  for (const Sample& s : samples) {
    if (s.at >= *down) {
      EXPECT_TRUE(s.phy_link);
      EXPECT_FALSE(s.netif_up || s.mac_started);
    }
  }
}

// A line left floating reads all ones: "auto-negotiation not done" to the driver, which the
// link thread does not act on, so the interface stays as it was.
TEST_F(Interface, AFloatingManagementBusGoesUnnoticed) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 5;
    n.mdio_fault = dev::EthMac::MdioFault::Floating;
    n.mdio_fault_at_ms = 1000;
  });
  run([] {
    MX_LWIP_Init();
    self->sample_every(5);
  }, 3 * sim::kSec);
  ASSERT_FALSE(samples.empty());
  EXPECT_FALSE(first(0, [](const Sample& s) { return !s.netif_link || !s.mac_started; }));
}

// Another chip in the PHY's place links on the cable by itself, but the driver never finds it:
// the interface stays down and the link thread never brings it up.
TEST_F(Interface, AnotherPhyLinksButTheInterfaceStaysDown) {
  make([](world::NetConfig& n) {
    n.autonegotiation_ms = 5;
    n.phy_id1 = 0x0007;
    n.phy_id2 = 0xC131;
  });
  run([] {
    MX_LWIP_Init();
    self->sample_every(5);
  }, 2 * sim::kSec);
  EXPECT_TRUE(first(0, [](const Sample& s) { return s.phy_link; }));
  EXPECT_FALSE(first(0, [](const Sample& s) { return s.netif_link || s.mac_started; }));
}

}  // namespace
