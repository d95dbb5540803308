// Frames the tests put on the wire: DHCP client messages, ARP requests, echo requests.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/eth_frame.h"
#include "world/lan.h"

namespace nettest {

inline const world::Mac kBoardMac = {0x00, 0x80, 0xE1, 0x00, 0x00, 0x00};

// A DHCP client message (53 = type) with an optional requested address (option 50).
dev::Frame dhcp_message(std::uint8_t type, const world::Ipv4* requested = nullptr);
dev::Frame arp_request(const world::Ipv4& from, const world::Ipv4& who);
dev::Frame echo_request(const world::Ipv4& from, const world::Ipv4& to, std::uint16_t id, std::uint16_t seq);
dev::Frame udp_frame(const world::Ipv4& from, const world::Ipv4& to, std::uint16_t sport, std::uint16_t dport,
                     std::size_t payload_len);

// DHCP options of a server message, code -> value.
std::vector<std::uint8_t> dhcp_option(const dev::Frame& f, std::uint8_t code);

}  // namespace nettest
