// The whole stack on the simulated kernel: its thread, the core lock, a raw ICMP socket with a
// receive time-out, and the heap and pool budgets. The network is one interface whose driver
// answers echo requests itself, so no frame leaves the process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board_fixture.h"
#include "bt_lwip_budget.h"
#include "lwip/inet_chksum.h"
#include "lwip/ip4.h"
#include "lwip/ip_addr.h"
#include "lwip/netif.h"
#include "lwip/prot/icmp.h"
#include "lwip/prot/ip.h"
#include "lwip/prot/ip4.h"
#include "lwip/sockets.h"
#include "lwip/tcpip.h"

namespace {

using lwiptest::BoardTest;
using sim::kMs;

// Documentation addresses (RFC 5737): ours, a host that answers, one that stays silent.
constexpr u32_t kOurs = PP_HTONL(LWIP_MAKEU32(192, 0, 2, 1));
constexpr u32_t kEchoing = PP_HTONL(LWIP_MAKEU32(192, 0, 2, 2));
constexpr u32_t kSilent = PP_HTONL(LWIP_MAKEU32(192, 0, 2, 3));

// The interface's output: an echo request to the answering host comes back as its reply.
err_t echoOutput(struct netif* netif, struct pbuf* p, const ip4_addr_t* dest) {
  if (dest->addr != kEchoing) return ERR_OK;  // silently lost
  struct pbuf* q = pbuf_clone(PBUF_RAW, PBUF_RAM, p);
  if (q == nullptr) return ERR_MEM;
  auto* ip = static_cast<struct ip_hdr*>(q->payload);
  const u16_t hlen = IPH_HL_BYTES(ip);
  auto* icmp = reinterpret_cast<struct icmp_echo_hdr*>(static_cast<u8_t*>(q->payload) + hlen);
  if (IPH_PROTO(ip) != IP_PROTO_ICMP || ICMPH_TYPE(icmp) != ICMP_ECHO) {
    pbuf_free(q);
    return ERR_OK;
  }
  ip4_addr_p_t src = ip->src;
  ip->src = ip->dest;
  ip->dest = src;
  ICMPH_TYPE_SET(icmp, ICMP_ER);
  icmp->chksum = 0;
  icmp->chksum = inet_chksum(icmp, static_cast<u16_t>(q->tot_len - hlen));
  IPH_CHKSUM_SET(ip, 0);
  IPH_CHKSUM_SET(ip, inet_chksum(ip, hlen));
  if (netif->input(q, netif) != ERR_OK) pbuf_free(q);
  return ERR_OK;
}

err_t echoInit(struct netif* netif) {
  netif->name[0] = 't';
  netif->name[1] = 'e';
  netif->output = echoOutput;
  netif->mtu = 1500;
  return ERR_OK;
}

// One echo request of the board's format (identifier, sequence, 32 data bytes).
int sendEcho(int s, u32_t to, u16_t seq) {
  u8_t req[40] = {};
  auto* h = reinterpret_cast<struct icmp_echo_hdr*>(req);
  ICMPH_TYPE_SET(h, ICMP_ECHO);
  h->id = lwip_htons(0xAFAF);
  h->seqno = lwip_htons(seq);
  for (int i = 0; i < 32; ++i) req[8 + i] = static_cast<u8_t>(i);
  h->chksum = inet_chksum(req, sizeof req);
  struct sockaddr_in addr = {};
  addr.sin_len = sizeof addr;
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = to;
  return lwip_sendto(s, req, sizeof req, 0, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
}

struct Outcome {
  std::string coreThread;
  int corePriority = 0;
  int socket = -1;
  int optResult = -1;
  int sent = 0;
  int received = 0;
  u16_t replySeq = 0;
  u8_t replyType = 0xFF;
  u32_t replyFrom = 0;
  std::uint64_t replyAfter = 0;
  int silentResult = 0;
  int silentErrno = 0;
  std::uint64_t silentWaited = 0;
  size_t heapBefore = 0, heapAfter = 0;
  bool done = false;
};

void tcpipReady(void* arg) {
  auto* o = static_cast<Outcome*>(arg);
  o->coreThread = osThreadGetName(osThreadGetId());
  o->corePriority = osThreadGetPriority(osThreadGetId());
}

class LwipStack : public BoardTest {};

TEST_F(LwipStack, RawIcmpSocketOverTheKernel) {
  static struct netif echoIf;
  Outcome o;
  boot([&] {
    spawn("ethTask", osPriorityLow, [&] {
      tcpip_init(tcpipReady, &o);
      osDelay(1);
      ip4_addr_t addr, mask, gw;
      addr.addr = kOurs;
      mask.addr = PP_HTONL(0xFFFFFF00UL);
      gw.addr = 0;
      LOCK_TCPIP_CORE();
      netif_add(&echoIf, &addr, &mask, &gw, nullptr, echoInit, tcpip_input);
      netif_set_default(&echoIf);
      netif_set_up(&echoIf);
      netif_set_link_up(&echoIf);
      UNLOCK_TCPIP_CORE();

      bt_lwip_budget_t heap;
      bt_lwip_budget_get(0, &heap);
      o.heapBefore = heap.used;

      o.socket = lwip_socket(AF_INET, SOCK_RAW, IP_PROTO_ICMP);
      struct timeval tv = {1, 0};
      o.optResult = lwip_setsockopt(o.socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

      // A host that answers.
      const std::uint64_t t0 = ms();
      o.sent = sendEcho(o.socket, kEchoing, 1);
      u8_t buf[64];
      struct sockaddr_in from = {};
      socklen_t fromLen = sizeof from;
      o.received = lwip_recvfrom(o.socket, buf, sizeof buf, 0, reinterpret_cast<struct sockaddr*>(&from), &fromLen);
      o.replyAfter = ms() - t0;
      if (o.received >= 28) {
        const u16_t hlen = static_cast<u16_t>((buf[0] & 0x0F) * 4);
        auto* h = reinterpret_cast<struct icmp_echo_hdr*>(buf + hlen);
        o.replyType = ICMPH_TYPE(h);
        o.replySeq = lwip_ntohs(h->seqno);
        o.replyFrom = from.sin_addr.s_addr;
      }

      // A host that stays silent: the receive ends after the one-second time-out.
      const std::uint64_t t1 = ms();
      sendEcho(o.socket, kSilent, 2);
      o.silentResult = lwip_recvfrom(o.socket, buf, sizeof buf, 0, nullptr, nullptr);
      o.silentErrno = errno;
      o.silentWaited = ms() - t1;

      bt_lwip_budget_get(0, &heap);
      o.heapAfter = heap.used;
      o.done = true;
      for (;;) osDelay(1000);
    });
  });
  cpu.run_until(5000 * kMs);

  ASSERT_TRUE(o.done) << "the test thread did not finish";
  EXPECT_EQ(o.coreThread, "tcpip_thread");
  EXPECT_EQ(o.corePriority, osPriorityNormal);
  EXPECT_GE(o.socket, 0);
  EXPECT_EQ(o.optResult, 0);
  EXPECT_EQ(o.sent, 40);
  EXPECT_EQ(o.received, 60) << "20 bytes of IP header and the 40-byte reply";
  EXPECT_EQ(o.replyType, ICMP_ER);
  EXPECT_EQ(o.replySeq, 1);
  EXPECT_EQ(o.replyFrom, kEchoing);
  EXPECT_LT(o.replyAfter, 5u);
  EXPECT_EQ(o.silentResult, -1);
  EXPECT_TRUE(o.silentErrno == EWOULDBLOCK || o.silentErrno == EAGAIN) << o.silentErrno;
  EXPECT_GE(o.silentWaited, 1000u);
  EXPECT_LE(o.silentWaited, 1002u);
  EXPECT_EQ(o.heapAfter, o.heapBefore) << "the request and reply buffers went back to the heap";
  EXPECT_TRUE(lwiptest::console().empty()) << "the stack complained:\n" << lwiptest::console();

  // The budgets for the report: the heap of the board's size, with a high-water mark from
  // the buffers above, and every pool named with its size.
  bt_lwip_budget_t heap;
  ASSERT_TRUE(bt_lwip_budget_get(0, &heap));
  EXPECT_STREQ(heap.name, "lwip_heap");
  EXPECT_EQ(heap.capacity, 131048u);
  EXPECT_GT(heap.high_water, 0u);
  EXPECT_LE(heap.high_water, heap.capacity);
  EXPECT_GT(bt_lwip_budget_count(), 1u);
  bool sawNetconn = false;
  for (size_t i = 1; i < bt_lwip_budget_count(); ++i) {
    bt_lwip_budget_t pool;
    ASSERT_TRUE(bt_lwip_budget_get(i, &pool));
    ASSERT_NE(pool.name, nullptr);
    EXPECT_GT(pool.capacity, 0u) << pool.name;
    EXPECT_LE(pool.high_water, pool.capacity) << pool.name;
    if (std::string(pool.name) == "NETCONN") {
      sawNetconn = true;
      EXPECT_EQ(pool.high_water, 1u) << "the one raw socket";
    }
  }
  EXPECT_TRUE(sawNetconn);
  EXPECT_FALSE(bt_lwip_budget_get(bt_lwip_budget_count(), &heap));
}

}  // namespace
