// Ethernet frames as bytes: the Internet checksum and the checksum work a MAC with IPv4
// checksum offload does on frames it sends (insertion) and receives (checking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dev {

using Frame = std::vector<std::uint8_t>;

inline constexpr std::size_t kEthHeader = 14;
inline constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr std::uint16_t kEtherTypeArp = 0x0806;

// RFC 1071 one's-complement sum folded to 16 bits (not inverted), continuing from `sum`.
std::uint32_t csum_add(const std::uint8_t* data, std::size_t len, std::uint32_t sum = 0);
// The finished checksum (inverted fold) of `data`.
std::uint16_t inet_checksum(const std::uint8_t* data, std::size_t len);

std::uint16_t get16(const std::uint8_t* p);
void put16(std::uint8_t* p, std::uint16_t v);

// Inserts the IPv4 header checksum and, for an unfragmented TCP, UDP or ICMP payload, the
// payload checksum (with the pseudo-header for TCP and UDP). Frames that are not IPv4, or
// whose lengths do not hold together, are left as they are.
void insert_checksums(Frame& f);
// False when an IPv4 frame carries a wrong header checksum or a wrong TCP, UDP or ICMP
// checksum (a UDP checksum of 0 means none). Frames that are not IPv4 pass.
bool checksums_valid(const Frame& f);

}  // namespace dev
