// libFuzzer entry: a device whose descriptors and answers are the input, in the board's USB port.
#include <cstdint>
#include <cstdlib>

#include "usb_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!usbtest::feed_device(data, size)) std::abort();  // never halt on what a device says
  return 0;
}
