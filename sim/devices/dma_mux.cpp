/*
 * Hands peripheral requests to streams by comparing every channel's selection with the request
 * number, in ascending channel order. Channels 0 to 7 lead to the first controller and 8 to 15 to
 * the second; an unbound controller is skipped. Ports are found in the ports_ map, and the DmaPort
 * block methods fall back on one virtual call per item.
 */
#include "devices/dma_mux.h"

#include <algorithm>
#include <cstring>

#include "devices/dma.h"

namespace dev {

DmaPort* DmaMux::port(unsigned request) const {
  auto it = ports_.find(request);
  return it == ports_.end() ? nullptr : it->second;
}

bool DmaMux::request(unsigned request) {
  // Requests count as raised even when nothing is selected or no stream takes them.
  ++requests_;
  if (request == kNoRequest) return false;
  bool taken = false;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (select_[ch] != request) continue;
    Dma* dma = controllers_[ch / Dma::kStreams];
    if (dma != nullptr && dma->stream(ch % Dma::kStreams).serve()) taken = true;
  }
  // Two streams taking the same request still count as one served.
  if (taken) ++served_;
  return taken;
}

std::size_t DmaMux::request_block(unsigned request, std::size_t n) {
  requests_ += n;
  if (request == kNoRequest) return 0;
  // Streams on one request never see each other's items: each takes the block on its own.
  std::size_t taken = 0;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (select_[ch] != request) continue;
    Dma* dma = controllers_[ch / Dma::kStreams];
    // The longest run counts, not the sum: streams that take 10 and 4 of a block mean 10 requests
    // were served.
    if (dma != nullptr) taken = std::max(taken, dma->stream(ch % Dma::kStreams).serve_block(n));
  }
  served_ += taken;
  return taken;
}

std::uint32_t DmaMux::requests_until_flag(unsigned request) {
  std::uint32_t fewest = 0;
  if (request == kNoRequest) return 0;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (select_[ch] != request) continue;
    Dma* dma = controllers_[ch / Dma::kStreams];
    const std::uint32_t n = dma == nullptr ? 0 : dma->stream(ch % Dma::kStreams).requests_until_flag();
    // Streams that report 0 take nothing and are left out of the minimum.
    if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
  }
  return fewest;
}

std::size_t DmaPort::dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    // The refused item is not counted, so i is the number of whole items stored in out.
    if (!dma_read(bytes, &v)) return i;
    std::memcpy(out + i * bytes, &v, bytes);
  }
  return n;
}

std::size_t DmaPort::dma_write_block(unsigned bytes, const std::uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    std::memcpy(&v, in + i * bytes, bytes);
    if (!dma_write(bytes, v)) return i;
  }
  return n;
}

}  // namespace dev
