/*
 * Builds complete Ethernet frames as byte vectors for tests to feed into the simulated LAN, and
 * picks an option out of a DHCP frame. The DHCP, echo and UDP builders fill a transport message
 * first and pass it to world::ipv4_frame with protocol 17 or 1, while the ARP builder writes its
 * whole frame directly. Lengths and checksums go in after the bytes they cover.
 */
#include "frames.h"

namespace nettest {

namespace {
const world::Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::size_t kBootp = dev::kEthHeader + 20 + 8;
}  // namespace

dev::Frame dhcp_message(std::uint8_t type, const world::Ipv4* requested) {
  std::vector<std::uint8_t> m(8 + 236 + 4, 0);
  dev::put16(&m[0], 68);
  dev::put16(&m[2], 67);
  // b points into m and is only good until the first insert below, which may reallocate the
  // vector.
  std::uint8_t* b = &m[8];
  b[0] = 1;
  b[1] = 1;
  b[2] = 6;
  b[4] = 0x12;
  b[5] = 0x34;
  b[6] = 0x56;
  b[7] = 0x78;
  std::copy(kBoardMac.begin(), kBoardMac.end(), b + 28);
  b[236] = 0x63;
  b[237] = 0x82;
  b[238] = 0x53;
  b[239] = 0x63;
  m.insert(m.end(), {53, 1, type});
  if (requested != nullptr) {
    m.insert(m.end(), {50, 4});
    m.insert(m.end(), requested->begin(), requested->end());
  }
  m.push_back(255);
  // Written last because the options change the size: 252 bytes without a requested address, 258
  // with one.
  dev::put16(&m[4], static_cast<std::uint16_t>(m.size()));
  return world::ipv4_frame(kBroadcast, kBoardMac, {0, 0, 0, 0}, {255, 255, 255, 255}, 17, m);
}

dev::Frame arp_request(const world::Ipv4& from, const world::Ipv4& who) {
  dev::Frame f(dev::kEthHeader + 28, 0);
  std::copy(kBroadcast.begin(), kBroadcast.end(), f.begin());
  std::copy(kBoardMac.begin(), kBoardMac.end(), f.begin() + 6);
  dev::put16(&f[12], dev::kEtherTypeArp);
  std::uint8_t* a = &f[14];
  dev::put16(a, 1);
  dev::put16(a + 2, 0x0800);
  a[4] = 6;
  a[5] = 4;
  dev::put16(a + 6, 1);
  std::copy(kBoardMac.begin(), kBoardMac.end(), a + 8);
  std::copy(from.begin(), from.end(), a + 14);
  std::copy(who.begin(), who.end(), a + 24);
  return f;
}

dev::Frame echo_request(const world::Ipv4& from, const world::Ipv4& to, std::uint16_t id, std::uint16_t seq) {
  std::vector<std::uint8_t> m(8 + 32, 0);
  m[0] = 8;
  dev::put16(&m[4], id);
  dev::put16(&m[6], seq);
  for (int i = 0; i < 32; ++i) m[8 + i] = static_cast<std::uint8_t>(i);
  // The checksum field is still zero here, as the sum over the message requires.
  dev::put16(&m[2], dev::inet_checksum(m.data(), m.size()));
  return world::ipv4_frame(world::Lan::kRouterMac, kBoardMac, from, to, 1, m);
}

dev::Frame udp_frame(const world::Ipv4& from, const world::Ipv4& to, std::uint16_t sport, std::uint16_t dport,
                     std::size_t payload_len) {
  std::vector<std::uint8_t> m(8 + payload_len, 0x5C);
  dev::put16(&m[0], sport);
  dev::put16(&m[2], dport);
  dev::put16(&m[4], static_cast<std::uint16_t>(m.size()));
  dev::put16(&m[6], 0);
  return world::ipv4_frame(kBroadcast, world::Lan::kRouterMac, from, to, 17, m);
}

std::vector<std::uint8_t> dhcp_option(const dev::Frame& f, std::uint8_t code) {
  // Starts past the 236 fixed BOOTP bytes and the 4-byte cookie; padding (0) has no length byte,
  // so it advances by one.
  for (std::size_t o = kBootp + 240; o + 1 < f.size();) {
    if (f[o] == 255) break;
    if (f[o] == 0) {
      ++o;
      continue;
    }
    const std::size_t len = f[o + 1];
    if (f[o] == code) return {f.begin() + static_cast<long>(o + 2), f.begin() + static_cast<long>(o + 2 + len)};
    o += 2 + len;
  }
  return {};
}

}  // namespace nettest
