// The simulated LAN behind the board's Ethernet jack: a router that is also the DHCP server
// and answers ARP for its address, and a far host behind it that answers echo requests to the
// ping target. Everything it sends is built as bytes on the wire, with real checksums.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "devices/eth_frame.h"
#include "devices/eth_mac.h"
#include "ksz8081.h"
#include "sim/events.h"
#include "sim/owned_events.h"

namespace world {

using Ipv4 = std::array<std::uint8_t, 4>;
using Mac = std::array<std::uint8_t, 6>;

// "A.B.C.D", four decimal numbers 0 to 255 without leading zeros, to an address; false for any
// other text (spaces, signs, octal or hex parts, fewer or more parts).
bool parse_ipv4(const std::string& text, Ipv4& out);
std::string ipv4_text(const Ipv4& a);

struct LanConfig {
  // DHCP server on the router.
  bool dhcp = true;
  Ipv4 offer = {192, 168, 1, 100};   // the address the board is given
  Ipv4 netmask = {255, 255, 255, 0};
  Ipv4 gateway = {192, 168, 1, 1};   // the router, also the DHCP server
  std::uint32_t lease_s = 86400;
  double dhcp_delay_ms = 2;          // the server's answer time
  // The far host.
  Ipv4 ping_target = {8, 8, 8, 8};
  double rtt_ms = 12;                // from the request on the wire to the reply on the wire
  std::set<std::uint32_t> lost_requests;    // echo requests (1 = first seen) that get no reply
  std::set<std::uint32_t> late_requests;    // echo requests answered after late_ms instead
  double late_ms = 1500;
  int reply_identifier = -1;         // >= 0: the host echoes with this identifier instead
  bool reply_ip_options = false;     // replies carry 4 bytes of IP options (a 24-byte header)
  double unrelated_icmp_ms = 0;      // > 0: the router sends the board an echo reply of
                                     // another conversation this often, once it has a lease
  // Faults of the network over time.
  bool dhcp_naks = false;            // the server offers, then refuses every request it gets
  double dhcp_stops_at_ms = -1;      // >= 0: from then on the server answers nothing
  bool gateway_answers_arp = true;   // false: the router never says where it is
  bool duplicate_address = false;    // another host already uses the offered address
  // A burst of frames from another host, back to back at the partner's line rate: small UDP
  // broadcasts, or the first fragments of one large datagram whose last part never comes, sent
  // to the offered address (the board takes them only while it holds the lease).
  struct Flood {
    enum class Kind { Broadcast, Fragments };
    double at_ms = 0;
    std::uint32_t frames = 0;  // 0: no flood
    Kind kind = Kind::Broadcast;
    bool mbit100 = true;       // the line rate
  } flood;
};

// The board's network side as a scenario gives it: the PHY's strap address, the cable and the
// link partner at the other end, and what is behind it.
struct NetConfig {
  bool simulated = true;  // false: a frontend carries the frames (a TAP device)
  unsigned phy_address = 0;
  bool phy_fitted = true;
  std::uint16_t phy_id1 = 0x0022, phy_id2 = 0x1560;
  dev::EthMac::MdioFault mdio_fault = dev::EthMac::MdioFault::None;
  double mdio_fault_at_ms = 0;
  double autonegotiation_ms = 1500;  // a KSZ8081RNB with a typical partner
  dev::LinkPartner partner;
  bool cable_plugged = true;
  struct CableEvent {
    double at_ms = 0;
    bool plugged = true;
  };
  std::vector<CableEvent> cable_events;
  std::string ping_target;  // empty: the program's own
  LanConfig lan;
};

class Lan {
 public:
  // `send` puts a frame on the wire towards the board.
  Lan(sim::EventQueue& timeline, LanConfig config, std::function<void(dev::Frame)> send);
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  // A frame the board put on the wire.
  void receive(const dev::Frame& frame);

  struct Counters {
    std::uint32_t dhcp_discovers = 0, dhcp_requests = 0, dhcp_acks = 0, dhcp_naks = 0, arp_replies = 0,
                  echo_requests = 0, echo_replies = 0, unrelated_sent = 0, flood_sent = 0, malformed = 0;
  };
  const Counters& counters() const { return counters_; }
  // Every echo request seen, as its ICMP bytes (header and data), for tests.
  const std::vector<std::vector<std::uint8_t>>& echo_requests() const { return echo_log_; }

  static constexpr Mac kRouterMac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  static constexpr Mac kOtherHostMac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x4D};  // the duplicate, the flooder
  static constexpr Ipv4 kOtherHostIp = {192, 168, 1, 77};

 private:
  void on_arp(const dev::Frame& f);
  void on_ipv4(const dev::Frame& f);
  void on_dhcp(const dev::Frame& f, std::size_t udp);
  void on_echo(const dev::Frame& f, std::size_t ip, std::size_t ihl, std::size_t icmp_len);
  void send_later(double ms, dev::Frame f);
  void unrelated_tick();
  void arp_reply(const dev::Frame& request, const Mac& from, const Ipv4& ip);
  void flood_tick(std::uint32_t n);

  sim::EventQueue& timeline_;
  LanConfig config_;
  std::function<void(dev::Frame)> send_;
  sim::OwnedEvents events_;
  Counters counters_;
  std::vector<std::vector<std::uint8_t>> echo_log_;
  Mac board_mac_{};
  bool leased_ = false;
};

// Frame building, shared with tests.
dev::Frame ipv4_frame(const Mac& dst, const Mac& src, const Ipv4& from, const Ipv4& to, std::uint8_t proto,
                      const std::vector<std::uint8_t>& payload, std::size_t option_bytes = 0);

}  // namespace world
