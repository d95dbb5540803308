// The fuzz entry's rig, run over frames that are cut short, lie about their lengths or are
// noise, followed each time by a well-formed echo request that must still be received.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net_rig.h"

namespace {

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& f) {
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(f.size() >> 8), static_cast<std::uint8_t>(f.size())};
  out.insert(out.end(), f.begin(), f.end());
  return out;
}

std::uint16_t csum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) s += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint16_t>(~s);
}

// An echo request to the rig's address 10.0.0.2 from 10.0.0.1.
std::vector<std::uint8_t> echo(std::uint8_t ihl_words = 5, std::uint16_t total = 0) {
  std::vector<std::uint8_t> f(14 + 20 + 16, 0);
  const std::uint8_t mac[6] = {0x00, 0x80, 0xE1, 0x00, 0x00, 0x00};
  std::copy(mac, mac + 6, f.begin());
  f[6] = 0x02;
  f[12] = 0x08;
  std::uint8_t* ip = &f[14];
  ip[0] = static_cast<std::uint8_t>(0x40 | ihl_words);
  const std::uint16_t len = total ? total : 36;
  ip[2] = static_cast<std::uint8_t>(len >> 8);
  ip[3] = static_cast<std::uint8_t>(len);
  ip[8] = 64;
  ip[9] = 1;
  ip[12] = 10, ip[15] = 1;
  ip[16] = 10, ip[19] = 2;
  const std::uint16_t h = csum(ip, 20);
  ip[10] = static_cast<std::uint8_t>(h >> 8);
  ip[11] = static_cast<std::uint8_t>(h);
  std::uint8_t* icmp = ip + 20;
  icmp[0] = 8;
  const std::uint16_t c = csum(icmp, 16);
  icmp[2] = static_cast<std::uint8_t>(c >> 8);
  icmp[3] = static_cast<std::uint8_t>(c);
  return f;
}

TEST(NetReplay, MalformedFramesNeitherHaltNorStopTheReceivePath) {
  std::vector<std::vector<std::uint8_t>> inputs;
  const auto good = echo();
  for (std::size_t cut : {0u, 1u, 13u, 14u, 20u, 33u, 35u}) {
    inputs.push_back(framed(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))));
  }
  inputs.push_back(framed(echo(15)));        // header longer than the packet
  inputs.push_back(framed(echo(5, 0xFFFF)));  // total length past the frame
  inputs.push_back(framed(echo(5, 10)));      // total length inside the header
  inputs.push_back(framed(echo(2)));          // header shorter than allowed
  std::vector<std::uint8_t> arp(60, 0xFF);
  arp[12] = 0x08, arp[13] = 0x06;
  inputs.push_back(framed(arp));
  std::uint32_t x = 12345;
  for (int i = 0; i < 20; ++i) {  // noise, deterministic
    std::vector<std::uint8_t> r(static_cast<std::size_t>(i * 77 % 1600));
    for (auto& b : r) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    if (r.size() > 14) r[12] = 0x08, r[13] = 0x00;
    inputs.push_back(framed(r));
  }
  inputs.push_back({0xFF, 0xFF, 1, 2, 3});  // a length prefix promising more than there is
  for (const auto& in : inputs) {
    ASSERT_TRUE(nettest::feed_frames(in.data(), in.size()));
    const std::uint64_t before = nettest::frames_received();
    const auto g = framed(good);
    ASSERT_TRUE(nettest::feed_frames(g.data(), g.size()));
    EXPECT_EQ(nettest::frames_received(), before + 1) << "the path still takes a good frame";
  }
}

}  // namespace
