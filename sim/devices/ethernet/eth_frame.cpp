/*
 * Fills in and verifies the Internet checksums of IPv4 frames, for the header and for ICMP, TCP
 * and UDP payloads. Both entry points first call ipv4_view(), whose length checks make the later
 * offsets valid, and then use checksum_field() to find the payload's field. Sums are ones'
 * complement over big-endian 16-bit words, started with the pseudo header for TCP and UDP.
 */
#include "devices/eth_frame.h"

namespace dev {

namespace {

constexpr std::uint8_t kIcmp = 1, kTcp = 6, kUdp = 17;

// Where the IPv4 header and payload lie, when the frame holds a consistent IPv4 packet.
struct Ipv4View {
  std::size_t ip = 0, ihl = 0, total = 0;
  std::uint8_t proto = 0;
  bool fragment = false;
};

bool ipv4_view(const Frame& f, Ipv4View& v) {
  if (f.size() < kEthHeader + 20 || get16(&f[12]) != kEtherTypeIpv4) return false;
  v.ip = kEthHeader;
  if ((f[v.ip] >> 4) != 4) return false;
  v.ihl = static_cast<std::size_t>(f[v.ip] & 0x0F) * 4;
  v.total = get16(&f[v.ip + 2]);
  // The total length may be less than the frame holds, which leaves room for padding; the padding
  // is then kept out of the sums.
  if (v.ihl < 20 || v.total < v.ihl || v.ip + v.total > f.size()) return false;
  v.proto = f[v.ip + 9];
  // The mask leaves out the don't-fragment bit, 0x4000, which does not make a packet a fragment.
  v.fragment = (get16(&f[v.ip + 6]) & 0x3FFF) != 0;  // MF set or an offset
  return true;
}

std::uint32_t pseudo_sum(const Frame& f, const Ipv4View& v) {
  // The 8 bytes are the source and destination addresses, which lie next to each other in the
  // header.
  std::uint32_t s = csum_add(&f[v.ip + 12], 8);
  s += v.proto;
  s += static_cast<std::uint32_t>(v.total - v.ihl);
  return s;
}

// Offset of the payload checksum field, or 0 when the protocol has none the MAC handles.
std::size_t checksum_field(const Ipv4View& v, std::size_t payload_len) {
  // A payload too short for its protocol's header gives 0, so the field is never accessed beyond
  // the packet.
  switch (v.proto) {
    case kIcmp: return payload_len >= 4 ? 2 : 0;
    case kTcp: return payload_len >= 20 ? 16 : 0;
    case kUdp: return payload_len >= 8 ? 6 : 0;
    default: return 0;
  }
}

std::uint16_t fold(std::uint32_t s) {
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint16_t>(s);
}

}  // namespace

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

std::uint32_t csum_add(const std::uint8_t* data, std::size_t len, std::uint32_t sum) {
  std::uint64_t s = sum;
  for (std::size_t i = 0; i + 1 < len; i += 2) s += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte is the high half of a word padded with zero, so only the last of several
  // chained pieces may have an odd length.
  if (len & 1) s += static_cast<std::uint32_t>(data[len - 1] << 8);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint32_t>(s);
}

std::uint16_t inet_checksum(const std::uint8_t* data, std::size_t len) {
  return static_cast<std::uint16_t>(~fold(csum_add(data, len)));
}

void insert_checksums(Frame& f) {
  Ipv4View v;
  if (!ipv4_view(f, v)) return;
  // The field is part of the sum, so it has to be zero while the checksum is computed.
  put16(&f[v.ip + 10], 0);
  put16(&f[v.ip + 10], inet_checksum(&f[v.ip], v.ihl));
  // A fragment holds only part of the payload that the checksum covers, so only its header is
  // done.
  if (v.fragment) return;
  const std::size_t pl = v.ip + v.ihl, plen = v.total - v.ihl;
  const std::size_t field = checksum_field(v, plen);
  if (field == 0) return;
  put16(&f[pl + field], 0);
  std::uint32_t s = v.proto == kIcmp ? 0 : pseudo_sum(f, v);
  std::uint16_t c = static_cast<std::uint16_t>(~fold(csum_add(&f[pl], plen, s)));
  if (v.proto == kUdp && c == 0) c = 0xFFFF;  // 0 would mean "no checksum"
  put16(&f[pl + field], c);
}

bool checksums_valid(const Frame& f) {
  Ipv4View v;
  if (f.size() >= kEthHeader + 1 && f.size() >= 14 && get16(&f[12]) == kEtherTypeIpv4 && !ipv4_view(f, v)) {
    return false;  // an IPv4 header whose lengths do not hold together
  }
  if (!ipv4_view(f, v)) return true;
  // With the stored checksum included, an intact header sums to 0xFFFF: a word 0x1234 and its
  // checksum 0xEDCB add up to exactly that.
  if (fold(csum_add(&f[v.ip], v.ihl)) != 0xFFFF) return false;
  if (v.fragment) return true;
  const std::size_t pl = v.ip + v.ihl, plen = v.total - v.ihl;
  const std::size_t field = checksum_field(v, plen);
  if (field == 0) return true;
  // Zero in the UDP field means that the sender computed no checksum.
  if (v.proto == kUdp && get16(&f[pl + field]) == 0) return true;
  std::uint32_t s = v.proto == kIcmp ? 0 : pseudo_sum(f, v);
  return fold(csum_add(&f[pl], plen, s)) == 0xFFFF;
}

}  // namespace dev
