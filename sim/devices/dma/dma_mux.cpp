/*
 * Passes each peripheral request to the streams whose channels select it and looks up the port
 * their data moves through. select() keeps select_ and the bit masks in channels_ in step, so a
 * request below kTableRequests finds its channels without a scan. The request methods then walk
 * the set bits, lowest channel first, and skip a controller that is not bound. DmaPort's block
 * methods are defaults built on its single-item calls.
 */
#include "devices/dma_mux.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "devices/dma.h"

namespace dev {

void DmaMux::attach(unsigned request, DmaPort* port) {
  // Only the pointer is kept, so the port must stay alive until detach().
  ports_[request] = port;
  if (request < kTableRequests) table_ports_[request] = port;
}

void DmaMux::detach(unsigned request) {
  ports_.erase(request);
  if (request < kTableRequests) table_ports_[request] = nullptr;
}

DmaPort* DmaMux::port(unsigned request) const {
  if (request < kTableRequests) return table_ports_[request];
  auto it = ports_.find(request);
  return it == ports_.end() ? nullptr : it->second;
}

void DmaMux::select(unsigned channel, unsigned request) {
  // at() throws for a channel of 16 or more, before the shift or any mask is touched.
  unsigned& sel = select_.at(channel);
  const auto bit = static_cast<std::uint16_t>(1u << channel);
  // The old request's bit has to go while sel still names it, or that request would keep driving
  // this channel.
  if (sel < kTableRequests) channels_[sel] &= static_cast<std::uint16_t>(~bit);
  sel = request;
  if (request < kTableRequests) channels_[request] |= bit;
}

std::uint16_t DmaMux::channels_of(unsigned request) const {
  if (request < kTableRequests) return channels_[request];
  std::uint16_t m = 0;
  for (unsigned ch = 0; ch < kChannels; ++ch)
    if (select_[ch] == request) m |= static_cast<std::uint16_t>(1u << ch);
  return m;
}

bool DmaMux::request(unsigned request) {
  ++requests_;
  if (request == kNoRequest) return false;
  bool taken = false;
  // m & (m - 1) drops the lowest set bit: 0x0202 gives channel 1, then 9, which is stream 1 of
  // controller 1.
  for (std::uint16_t m = channels_of(request); m != 0; m &= static_cast<std::uint16_t>(m - 1)) {
    const auto ch = static_cast<unsigned>(std::countr_zero(m));
    Dma* dma = controllers_[ch / Dma::kStreams];
    if (dma != nullptr && dma->stream(ch % Dma::kStreams).serve()) taken = true;
  }
  if (taken) ++served_;
  return taken;
}

std::size_t DmaMux::request_block(unsigned request, std::size_t n) {
  requests_ += n;
  if (request == kNoRequest) return 0;
  // Streams on one request never see each other's items: each takes the block on its own.
  std::size_t taken = 0;
  for (std::uint16_t m = channels_of(request); m != 0; m &= static_cast<std::uint16_t>(m - 1)) {
    const auto ch = static_cast<unsigned>(std::countr_zero(m));
    Dma* dma = controllers_[ch / Dma::kStreams];
    if (dma != nullptr) taken = std::max(taken, dma->stream(ch % Dma::kStreams).serve_block(n));
  }
  served_ += taken;
  return taken;
}

std::uint32_t DmaMux::requests_until_flag(unsigned request) {
  std::uint32_t fewest = 0;
  if (request == kNoRequest) return 0;
  for (std::uint16_t m = channels_of(request); m != 0; m &= static_cast<std::uint16_t>(m - 1)) {
    const auto ch = static_cast<unsigned>(std::countr_zero(m));
    Dma* dma = controllers_[ch / Dma::kStreams];
    const std::uint32_t n = dma == nullptr ? 0 : dma->stream(ch % Dma::kStreams).requests_until_flag();
    // A 0 means the stream takes nothing, so it must not win the minimum: 12, 0 and 5 give 5.
    if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
  }
  return fewest;
}

std::size_t DmaPort::dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    if (!dma_read(bytes, &v)) return i;
    std::memcpy(out + i * bytes, &v, bytes);
  }
  return n;
}

std::size_t DmaPort::dma_write_block(unsigned bytes, const std::uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    // A narrow item fills only the low bytes on a little-endian host; the zeroed v keeps the rest
    // 0.
    std::memcpy(&v, in + i * bytes, bytes);
    if (!dma_write(bytes, v)) return i;
  }
  return n;
}

}  // namespace dev
