#include "devices/dma_mux.h"

#include "devices/dma.h"

namespace dev {

DmaPort* DmaMux::port(unsigned request) const {
  auto it = ports_.find(request);
  return it == ports_.end() ? nullptr : it->second;
}

bool DmaMux::request(unsigned request) {
  ++requests_;
  if (request == kNoRequest) return false;
  bool taken = false;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (select_[ch] != request) continue;
    Dma* dma = controllers_[ch / Dma::kStreams];
    if (dma != nullptr && dma->stream(ch % Dma::kStreams).serve()) taken = true;
  }
  if (taken) ++served_;
  return taken;
}

}  // namespace dev
