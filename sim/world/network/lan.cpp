/*
 * Plays the rest of the network for a simulated board. Frames from the board enter at receive,
 * which sorts them by EtherType into ARP and IPv4, and IPv4 further into DHCP and ICMP echo. Each
 * handler checks lengths before reading fields, builds a whole reply frame and passes it to
 * send_later, which hands it to the send callback after a simulated delay. Two other streams,
 * unrelated echo replies and a flood, come from timer events that reschedule themselves. The
 * board's MAC, learned from its DHCP messages, is the destination of later unsolicited frames.
 */
#include "world/lan.h"

#include <algorithm>
#include <cstdio>

namespace world {

namespace {

constexpr std::uint8_t kIcmp = 1, kUdp = 17;
constexpr std::uint8_t kDhcpDiscover = 1, kDhcpOffer = 2, kDhcpRequest = 3, kDhcpAck = 5, kDhcpNak = 6;
constexpr std::size_t kBootpFixed = 236;  // up to the options' magic cookie
const Mac kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Ipv4 kBroadcastIp = {255, 255, 255, 255};

// Neither reader checks bounds: the caller must have proved that at + 4 (or at + 6 for a MAC) lies
// within the frame.
Ipv4 ip_at(const dev::Frame& f, std::size_t at) { return {f[at], f[at + 1], f[at + 2], f[at + 3]}; }
Mac mac_at(const dev::Frame& f, std::size_t at) { return {f[at], f[at + 1], f[at + 2], f[at + 3], f[at + 4], f[at + 5]}; }

// Both writers overwrite bytes in place and do not grow the frame, so it must already have its
// full size.
void put_mac(dev::Frame& f, std::size_t at, const Mac& m) { std::copy(m.begin(), m.end(), f.begin() + static_cast<long>(at)); }
void put_ip(dev::Frame& f, std::size_t at, const Ipv4& a) { std::copy(a.begin(), a.end(), f.begin() + static_cast<long>(at)); }

}  // namespace

// Accepts exactly four plain decimal parts and writes out only on success, so a caller's earlier
// value survives a rejected text.
bool parse_ipv4(const std::string& text, Ipv4& out) {
  // The program reads its target with lwIP's ip4addr_aton, which takes 010 as octal, 0x10 as hex
  // and fewer than four parts as a packed number: only plain decimal parts read the same there.
  Ipv4 a{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    // The dot is consumed by the increment inside the condition, and the size test before it keeps
    // the index in range.
    if (part > 0 && (at >= text.size() || text[at++] != '.')) return false;
    const std::size_t start = at;
    unsigned value = 0;
    while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9') value = value * 10 + unsigned(text[at++] - '0');
    const std::size_t digits = at - start;
    // An empty part, a value above 255 and a leading zero all fail: "0" passes, while "01" has two
    // digits starting with '0' and does not.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    a[part] = static_cast<std::uint8_t>(value);
  }
  // Catches what the three-digit limit leaves behind: in "1.2.3.1000" the last part reads 100 and
  // a '0' remains.
  if (at != text.size()) return false;
  out = a;
  return true;
}

std::string ipv4_text(const Ipv4& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Builds a complete Ethernet and IPv4 frame around the payload. The buffer starts zeroed, so
// header fields not set here, such as the identification and fragment fields, are zero; flood_tick
// relies on patching them afterwards.
dev::Frame ipv4_frame(const Mac& dst, const Mac& src, const Ipv4& from, const Ipv4& to, std::uint8_t proto,
                      const std::vector<std::uint8_t>& payload, std::size_t option_bytes) {
  // The header length is counted in 32-bit words, so options are rounded up to a multiple of four:
  // 5 becomes 8. The length field has four bits, which limits options to 40 bytes.
  option_bytes = (option_bytes + 3) & ~std::size_t{3};
  const std::size_t ihl = 20 + option_bytes;
  dev::Frame f(dev::kEthHeader + ihl + payload.size(), 0);
  put_mac(f, 0, dst);
  put_mac(f, 6, src);
  dev::put16(&f[12], dev::kEtherTypeIpv4);
  std::uint8_t* ip = &f[dev::kEthHeader];
  // Version 4 in the high half, header words in the low half: 20 bytes give 0x45, and 24 bytes
  // give 0x46.
  ip[0] = static_cast<std::uint8_t>(0x40 | (ihl / 4));
  dev::put16(ip + 2, static_cast<std::uint16_t>(ihl + payload.size()));
  ip[8] = 64;
  ip[9] = proto;
  put_ip(f, dev::kEthHeader + 12, from);
  put_ip(f, dev::kEthHeader + 16, to);
  // Options: no-operations, then the end of the list.
  for (std::size_t i = 0; i < option_bytes; ++i) ip[20 + i] = i + 1 == option_bytes ? 0 : 1;
  std::copy(payload.begin(), payload.end(), f.begin() + static_cast<long>(dev::kEthHeader + ihl));
  // Comes last because the checksums depend on the header and payload bytes written above.
  dev::insert_checksums(f);
  return f;
}

Lan::Lan(sim::EventQueue& timeline, LanConfig config, std::function<void(dev::Frame)> send)
    : timeline_(timeline), config_(std::move(config)), send_(std::move(send)), events_(timeline) {
  // Only the first flood frame is scheduled here; each one then schedules its successor.
  // Milliseconds times 1e6 gives the timeline's nanoseconds.
  if (config_.flood.frames > 0) {
    events_.at(static_cast<sim::Time>(config_.flood.at_ms * 1e6), [this] { flood_tick(0); });
  }
}

void Lan::send_later(double ms, dev::Frame f) {
  // The event owns the frame until it fires. The lambda is mutable so that the frame can be moved
  // out again instead of copied.
  events_.after(static_cast<sim::Time>(ms * 1e6), [this, f = std::move(f)]() mutable {
    if (send_) send_(std::move(f));
  });
}

void Lan::receive(const dev::Frame& f) {
  // Guards the EtherType read at offset 12. A frame with an EtherType other than ARP or IPv4 is
  // dropped without being counted as malformed.
  if (f.size() < dev::kEthHeader) {
    ++counters_.malformed;
    return;
  }
  const std::uint16_t type = dev::get16(&f[12]);
  if (type == dev::kEtherTypeArp) on_arp(f);
  if (type == dev::kEtherTypeIpv4) on_ipv4(f);
}

void Lan::on_arp(const dev::Frame& f) {
  constexpr std::size_t a = dev::kEthHeader;
  // An Ethernet/IPv4 ARP body is 28 bytes: hardware type 1, 6-byte hardware and 4-byte protocol
  // addresses. The size test comes first so the field reads stay in range.
  if (f.size() < a + 28 || dev::get16(&f[a]) != 1 || dev::get16(&f[a + 2]) != dev::kEtherTypeIpv4 ||
      f[a + 4] != 6 || f[a + 5] != 4) {
    ++counters_.malformed;
    return;
  }
  if (dev::get16(&f[a + 6]) != 1) return;  // only requests
  const Ipv4 wanted = ip_at(f, a + 24);
  // The two tests are independent, so if the gateway and the offered address were equal, both
  // hosts could answer one request.
  if (wanted == config_.gateway && config_.gateway_answers_arp) arp_reply(f, kRouterMac, config_.gateway);
  // The other host holding the board's address answers for it, as to the board's probe.
  if (wanted == config_.offer && config_.duplicate_address) arp_reply(f, kOtherHostMac, config_.offer);
}

// Turns a request round: the host `from` claims `ip`, and the asker, read from the ARP body's
// sender field and not the Ethernet header, becomes the destination.
void Lan::arp_reply(const dev::Frame& f, const Mac& from, const Ipv4& ip) {
  constexpr std::size_t a = dev::kEthHeader;
  const Mac asker = mac_at(f, a + 8);
  dev::Frame r(dev::kEthHeader + 28, 0);
  put_mac(r, 0, asker);
  put_mac(r, 6, from);
  dev::put16(&r[12], dev::kEtherTypeArp);
  dev::put16(&r[a], 1);
  dev::put16(&r[a + 2], dev::kEtherTypeIpv4);
  r[a + 4] = 6;
  r[a + 5] = 4;
  dev::put16(&r[a + 6], 2);
  put_mac(r, a + 8, from);
  put_ip(r, a + 14, ip);
  put_mac(r, a + 18, asker);
  std::copy(f.begin() + a + 14, f.begin() + a + 18, r.begin() + a + 24);
  ++counters_.arp_replies;
  send_later(0.1, std::move(r));
}

void Lan::on_ipv4(const dev::Frame& f) {
  constexpr std::size_t ip = dev::kEthHeader;
  if (f.size() < ip + 20 || (f[ip] >> 4) != 4) {
    ++counters_.malformed;
    return;
  }
  // The low four bits count 32-bit words, so 0x45 yields 5 * 4 = 20 bytes.
  const std::size_t ihl = static_cast<std::size_t>(f[ip] & 0x0F) * 4;
  const std::size_t total = dev::get16(&f[ip + 2]);
  // Once this passes, the header and the stated total lie inside the frame. Lengths come from the
  // total and not the frame size because short Ethernet frames carry padding: a 60-byte frame with
  // a total of 28 holds 8 bytes of ICMP, not 26.
  if (ihl < 20 || total < ihl || ip + total > f.size()) {
    ++counters_.malformed;
    return;
  }
  const std::uint8_t proto = f[ip + 9];
  // Both protocols need 8 bytes after the IP header before their fields can be read. UDP is picked
  // by destination port 67, ICMP by type 8, echo request.
  if (proto == kUdp && total >= ihl + 8 && dev::get16(&f[ip + ihl + 2]) == 67) on_dhcp(f, ip + ihl);
  if (proto == kIcmp && total >= ihl + 8 && f[ip + ihl] == 8) on_echo(f, ip, ihl, total - ihl);
}

// Answers DISCOVER with an OFFER and REQUEST with an ACK or NAK; other message types get no
// answer. `udp` is the offset of the UDP header in the frame.
void Lan::on_dhcp(const dev::Frame& f, std::size_t udp) {
  if (!config_.dhcp) return;
  // A negative stop time means the server keeps running.
  if (config_.dhcp_stops_at_ms >= 0 && timeline_.now() >= static_cast<sim::Time>(config_.dhcp_stops_at_ms * 1e6)) return;
  const std::size_t udp_len = dev::get16(&f[udp + 4]);
  const std::size_t b = udp + 8;  // BOOTP message
  // The minimum is 8 + 236 + 4 = 248 bytes: UDP header, fixed BOOTP part and cookie. The second
  // test keeps the later reads inside the frame, and the leading byte must be 1, a client's
  // request.
  if (udp_len < 8 + kBootpFixed + 4 || udp + udp_len > f.size() || f[b] != 1) {
    ++counters_.malformed;
    return;
  }
  const std::size_t end = udp + udp_len;
  if (dev::get16(&f[b + kBootpFixed]) != 0x6382 || dev::get16(&f[b + kBootpFixed + 2]) != 0x5363) return;
  // Options: the message type and the address asked for.
  int type = 0;
  bool asked = false;
  Ipv4 requested{};
  // Options are code, length, value, except for code 0 (padding) and 255 (end), which are single
  // bytes.
  for (std::size_t o = b + kBootpFixed + 4; o < end;) {
    const std::uint8_t code = f[o];
    if (code == 255) break;
    if (code == 0) {
      ++o;
      continue;
    }
    // An option running past the message ends the walk, keeping what was found so far. The left
    // test must come first, as it makes f[o + 1] readable.
    if (o + 1 >= end || o + 2 + f[o + 1] > end) break;
    const std::uint8_t len = f[o + 1];
    if (code == 53 && len >= 1) type = f[o + 2];
    if (code == 50 && len == 4) {
      requested = ip_at(f, o + 2);
      asked = true;
    }
    o += 2u + len;
  }
  const Ipv4 ciaddr = ip_at(f, b + 12);
  int answer = 0;
  if (type == kDhcpDiscover) {
    ++counters_.dhcp_discovers;
    answer = kDhcpOffer;
  } else if (type == kDhcpRequest) {
    ++counters_.dhcp_requests;
    // A client taking up an offer names the address in option 50; one renewing its lease leaves
    // that out and puts the address in ciaddr.
    const Ipv4 wanted = asked ? requested : ciaddr;
    answer = wanted == config_.offer && !config_.dhcp_naks ? kDhcpAck : kDhcpNak;
    if (answer == kDhcpNak) ++counters_.dhcp_naks;
  } else {
    return;
  }
  // Kept for the frames sent later without a request, which have no sender to reply to.
  board_mac_ = mac_at(f, b + 28);

  std::vector<std::uint8_t> m(kBootpFixed + 4, 0);
  m[0] = 2;  // reply
  m[1] = 1;
  m[2] = 6;
  std::copy(f.begin() + static_cast<long>(b + 4), f.begin() + static_cast<long>(b + 8), m.begin() + 4);     // xid
  std::copy(f.begin() + static_cast<long>(b + 10), f.begin() + static_cast<long>(b + 12), m.begin() + 10);  // flags
  // A NAK grants nothing, so its "your address" field stays zero.
  if (answer != kDhcpNak) std::copy(config_.offer.begin(), config_.offer.end(), m.begin() + 16);
  std::copy(config_.gateway.begin(), config_.gateway.end(), m.begin() + 20);
  std::copy(f.begin() + static_cast<long>(b + 28), f.begin() + static_cast<long>(b + 44), m.begin() + 28);  // chaddr
  m[kBootpFixed] = 0x63;
  m[kBootpFixed + 1] = 0x82;
  m[kBootpFixed + 2] = 0x53;
  m[kBootpFixed + 3] = 0x63;
  // The length is one byte, so a value may have at most 255 bytes.
  auto opt = [&m](std::uint8_t code, std::vector<std::uint8_t> v) {
    m.push_back(code);
    m.push_back(static_cast<std::uint8_t>(v.size()));
    m.insert(m.end(), v.begin(), v.end());
  };
  auto be32 = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  opt(53, {static_cast<std::uint8_t>(answer)});
  opt(54, {config_.gateway.begin(), config_.gateway.end()});
  if (answer != kDhcpNak) {
    // Lease time, then the renewal time at half and the rebinding time at seven eighths: 3600
    // gives 1800 and 3150. Dividing before multiplying keeps large leases from overflowing, at the
    // cost of rounding down: 100 gives 84.
    opt(51, be32(config_.lease_s));
    opt(58, be32(config_.lease_s / 2));
    opt(59, be32(config_.lease_s / 8 * 7));
    opt(1, {config_.netmask.begin(), config_.netmask.end()});
    opt(3, {config_.gateway.begin(), config_.gateway.end()});
  }
  m.push_back(255);
  while (m.size() < 300) m.push_back(0);  // BOOTP minimum

  std::vector<std::uint8_t> udp_msg(8 + m.size(), 0);
  dev::put16(&udp_msg[0], 67);
  dev::put16(&udp_msg[2], 68);
  dev::put16(&udp_msg[4], static_cast<std::uint16_t>(udp_msg.size()));
  std::copy(m.begin(), m.end(), udp_msg.begin() + 8);
  // Broadcast at both layers, since the client may not have an address yet.
  send_later(config_.dhcp_delay_ms, ipv4_frame(kBroadcastMac, kRouterMac, config_.gateway, kBroadcastIp, kUdp, udp_msg));
  if (answer == kDhcpAck) {
    ++counters_.dhcp_acks;
    // leased_ lets just the first ACK start the unrelated stream; without it each renewal would
    // add another self-repeating chain.
    if (!leased_ && config_.unrelated_icmp_ms > 0) {
      events_.after(static_cast<sim::Time>(config_.unrelated_icmp_ms * 1e6), [this] { unrelated_tick(); });
    }
    leased_ = true;
  }
}

void Lan::on_echo(const dev::Frame& f, std::size_t ip, std::size_t ihl, std::size_t icmp_len) {
  const Ipv4 to = ip_at(f, ip + 16);
  const Ipv4 from = ip_at(f, ip + 12);
  const std::size_t icmp = ip + ihl;
  std::vector<std::uint8_t> msg(f.begin() + static_cast<long>(icmp), f.begin() + static_cast<long>(icmp + icmp_len));
  // Summing an intact ICMP message together with its own checksum gives 0.
  if (dev::inet_checksum(msg.data(), msg.size()) != 0) {
    ++counters_.malformed;
    return;
  }
  double delay = 0.2;
  if (to == config_.ping_target) {
    ++counters_.echo_requests;
    echo_log_.push_back(msg);
    // Requests to the ping target are numbered from 1, so a 2 in lost_requests drops the second
    // one. A lost request is still counted and logged, and losing it takes precedence over
    // delaying it.
    const std::uint32_t n = counters_.echo_requests;
    if (config_.lost_requests.count(n) != 0) return;
    delay = config_.late_requests.count(n) != 0 ? config_.late_ms : config_.rtt_ms;
    // A negative setting leaves the request's identifier alone. The log already holds the
    // unaltered request.
    if (config_.reply_identifier >= 0) dev::put16(&msg[4], static_cast<std::uint16_t>(config_.reply_identifier));
  } else if (to != config_.gateway) {
    return;  // nobody else out there answers
  }
  msg[0] = 0;  // echo reply
  // The checksum field must be zero while the new sum is taken, because the type and perhaps the
  // identifier have changed.
  dev::put16(&msg[2], 0);
  dev::put16(&msg[2], dev::inet_checksum(msg.data(), msg.size()));
  ++counters_.echo_replies;
  // The addresses swap roles, so the reply seems to come from whichever address was pinged,
  // through the router's MAC. Four option bytes lengthen the IP header to 24.
  send_later(delay, ipv4_frame(mac_at(f, 6), kRouterMac, to, from, kIcmp, msg,
                               to == config_.ping_target && config_.reply_ip_options ? 4 : 0));
}

void Lan::unrelated_tick() {
  // An echo reply of some other conversation, addressed to the board.
  std::vector<std::uint8_t> msg(8 + 16, 0xA5);
  msg[0] = 0;
  msg[1] = 0;
  dev::put16(&msg[4], 0x5A5A);
  // The sequence number runs one ahead of the counter, so the first message carries 1.
  dev::put16(&msg[6], static_cast<std::uint16_t>(counters_.unrelated_sent + 1));
  dev::put16(&msg[2], 0);
  dev::put16(&msg[2], dev::inet_checksum(msg.data(), msg.size()));
  ++counters_.unrelated_sent;
  if (send_) send_(ipv4_frame(board_mac_, kRouterMac, config_.gateway, config_.offer, kIcmp, msg));
  // Repeats with no end condition, at the interval that started it.
  events_.after(static_cast<sim::Time>(config_.unrelated_icmp_ms * 1e6), [this] { unrelated_tick(); });
}

}  // namespace world

namespace world {

// Sends frame n, counted from 0, and schedules n + 1 for when the wire would be free again.
void Lan::flood_tick(std::uint32_t n) {
  constexpr std::uint16_t kFragmentData = 1480;  // a full frame's worth of the datagram
  const LanConfig::Flood& fl = config_.flood;
  dev::Frame f;
  if (fl.kind == LanConfig::Flood::Kind::Fragments) {
    // Fragment n of datagram 0x4D00 (more to come), to the board's address: the stack keeps
    // each until the datagram is whole or its reassembly time runs out.
    std::vector<std::uint8_t> payload(kFragmentData, static_cast<std::uint8_t>(n));
    f = ipv4_frame(board_mac_, kOtherHostMac, kOtherHostIp, config_.offer, kUdp, payload);
    std::uint8_t* ip = &f[dev::kEthHeader];
    dev::put16(ip + 4, 0x4D00);
    // 0x2000 is the more-fragments flag, and the offset counts units of 8 bytes: 1480 / 8 = 185,
    // so n = 3 gives 555. The mask keeps it to 13 bits, so n = 45 wraps from 8325 to 133.
    dev::put16(ip + 6, static_cast<std::uint16_t>(0x2000 | ((n * kFragmentData / 8) & 0x1FFF)));
    // Repeated because the header changed after ipv4_frame filled in its checksums.
    dev::insert_checksums(f);
  } else {
    // A datagram to the discard port, for everyone.
    std::vector<std::uint8_t> udp(8 + 10, 0);
    dev::put16(&udp[0], 9);
    dev::put16(&udp[2], 9);
    dev::put16(&udp[4], static_cast<std::uint16_t>(udp.size()));
    f = ipv4_frame(kBroadcastMac, kOtherHostMac, kOtherHostIp, kBroadcastIp, kUdp, udp);
  }
  // Preamble, frame with its CRC (at least 64 bytes), inter-frame gap.
  const double bits = static_cast<double>(8 + std::max<std::size_t>(f.size(), 60) + 4 + 12) * 8.0;
  ++counters_.flood_sent;
  // The frame is moved away here, which is why its size was taken above.
  if (send_) send_(std::move(f));
  if (n + 1 < fl.frames) {
    // One bit lasts 10 ns at 100 Mbit/s and 100 ns at 10 Mbit/s. The 52-byte broadcast counts as
    // 60 + 24 = 84 bytes, or 672 bits, so the next follows after 6720 ns at the faster rate.
    events_.after(static_cast<sim::Time>(bits * (fl.mbit100 ? 10.0 : 100.0)), [this, n] { flood_tick(n + 1); });
  }
}

}  // namespace world
