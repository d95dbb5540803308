// The board's receive path on a rig of its own: the MAC and PHY models, the kernel, the stack
// started by the program's MX_LWIP_Init with an address of its own, and a raw ICMP socket
// that reads what arrives. Frames are fed in from the wire side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nettest {

// Feeds one input: a sequence of frames, each a 2-byte big-endian length and its bytes, then
// lets 20 ms of board time pass. With `fix_checksums` each frame's IPv4 checksums are made
// right first, so that it gets past the MAC's checksum check into the stack's parsers.
// Returns false when the board halted.
bool feed_frames(const std::uint8_t* data, std::size_t size, bool fix_checksums = false);
// Frames the stack handed to the program so far (for checks that the path still works).
std::uint64_t frames_received();

}  // namespace nettest
