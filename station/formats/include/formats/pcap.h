// A packet capture file (the classic format with nanosecond stamps) of Ethernet frames, in
// board time: tcpdump, tshark and Wireshark read it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/time.h"
#include "formats/sink.h"

namespace trace {

class Pcap {
 public:
  static constexpr std::uint32_t kLinkEthernet = 1;
  // Writes the file header.
  Pcap(Sink& sink, std::uint32_t link_type = kLinkEthernet);
  void frame(sim::Time at, const std::vector<std::uint8_t>& bytes);

 private:
  Sink& sink_;
};

}  // namespace trace
