// libFuzzer entry: arbitrary frames from the network into the board's receive path.
#include <cstdint>
#include <cstdlib>

#include "net_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses whether the frames' checksums are made right (to reach the stack's
  // parsers) or left as they come (to exercise the MAC's check).
  if (!nettest::feed_frames(data + 1, size - 1, (data[0] & 1) != 0)) std::abort();  // never halt on input
  return 0;
}
