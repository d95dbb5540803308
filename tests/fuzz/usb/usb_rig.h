// The board's USB host path on a rig of its own: the FS controller model, the kernel, the host
// library started as the USB task starts it (the board's low-level driver, port power and host
// handle), and a device in the port whose every answer comes from the input: its descriptors,
// its class request answers, and what its bulk endpoints say and send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace usbtest {

// One input: [device descriptor length][its bytes][configuration length, 2 bytes LE][its bytes]
// then the answer stream the device plays back, token by token (see usb_rig.cpp). The device is
// plugged, the board runs 3 s, the device is pulled and the board runs until the host is idle
// again. Returns false when the board halted.
bool feed_device(const std::uint8_t* data, std::size_t size);
// Units the library reported ready (HOST_USER_CLASS_ACTIVE) so far, and disconnections.
std::uint64_t units_ready();
std::uint64_t disconnections();
// An input for a well-behaved stick with one unit, ready at once (the rig's positive control).
std::vector<std::uint8_t> good_stick();

}  // namespace usbtest
