// A USB device as a host port meets it on D+ and D-: its speed (the pull-up it shows once
// powered), bus reset, and the three tokens a full-speed host sends (SETUP, IN, OUT) with their
// data packets and handshakes. Addresses and endpoint numbers are those on the wire; the device
// answers only tokens for its own address. Data toggles travel with the packets: a device keeps
// its own toggle per endpoint, resends DATA0/DATA1 as its state says, and takes an OUT packet whose
// toggle it has already seen as a repeat (acknowledged, not used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/time.h"

namespace dev {

// What a device does with a token.
enum class UsbReply {
  Ack,       // data taken (OUT, SETUP) or sent (IN)
  Nak,       // not now: the host tries again later
  Stall,     // the endpoint is halted or the request is not supported
  NoAnswer,  // nothing on the bus within the time-out (a device that stopped, a wrong address)
};

struct UsbInPacket {
  UsbReply reply = UsbReply::NoAnswer;
  std::size_t length = 0;  // bytes written to the host's buffer (Ack only)
  bool data1 = false;      // PID of the data packet: DATA1 or DATA0
};

class UsbDevicePort {
 public:
  virtual ~UsbDevicePort() = default;
  // Speed of the pull-up: low-speed devices pull D-, full-speed ones D+.
  virtual bool low_speed() const { return false; }
  // Time from VBUS on to the pull-up.
  virtual sim::Time power_up_time() const { return 2 * sim::kMs; }
  // VBUS switched; a device that loses power forgets its address and configuration.
  virtual void power(bool on) = 0;
  // The host drove SE0 long enough for a reset: address 0, unconfigured, toggles DATA0.
  virtual void bus_reset() = 0;
  // A SETUP token and its 8-byte DATA0 packet. A device always acknowledges a well-formed setup.
  virtual UsbReply setup(std::uint8_t address, const std::uint8_t (&packet)[8]) = 0;
  // An IN token: the device fills at most `buffer.size()` bytes.
  virtual UsbInPacket in(std::uint8_t address, std::uint8_t endpoint, std::span<std::uint8_t> buffer) = 0;
  // An OUT token and its data packet with the host's toggle.
  virtual UsbReply out(std::uint8_t address, std::uint8_t endpoint, std::span<const std::uint8_t> data,
                       bool data1) = 0;
};

}  // namespace dev
