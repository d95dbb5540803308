#include "devices/dcmi.h"

#include <algorithm>
#include <cstring>

namespace dev {

Dcmi::Dcmi(sim::EventQueue& timeline, DmaMux& mux, unsigned request, sim::IrqLine irq)
    : timeline_(timeline), mux_(mux), request_(request), irq_(irq) {
  mux_.attach(request_, &register_);
}

Dcmi::~Dcmi() { mux_.detach(request_); }

void Dcmi::start(bool snapshot) {
  enabled_ = true;
  snapshot_ = snapshot;
  in_frame_ = false;  // waits for the next frame start
  pending_.clear();
  taken_ = 0;
}

void Dcmi::stop() {
  enabled_ = false;
  in_frame_ = false;
  pending_.clear();
  taken_ = 0;
}

void Dcmi::set_interrupts(std::uint32_t enable) {
  enable_ = enable;
  if ((status_ & enable_) != 0) irq_.raise();
}

void Dcmi::raise(std::uint32_t flags) {
  status_ |= flags;
  if ((flags & enable_) != 0) irq_.raise();
}

void Dcmi::frame_start(const ParallelSync& sync) {
  if (!enabled_) return;
  // Blanking is where the interface's active level and the sensor's pulse agree; the data is
  // where HSYNC is at its inactive level, which is where HREF is active.
  sync_ok_ = config_.hardware_sync && config_.vsync_high == sync.vsync_active_high &&
             config_.hsync_high == !sync.href_active_high;
  shifted_ = config_.pclk_rising != sync.data_at_rising;
  last_byte_ = 0;
  in_frame_ = true;
}

void Dcmi::lines(const std::uint8_t* bytes, std::size_t n) {
  if (!enabled_ || !in_frame_ || !sync_ok_ || n == 0) return;
  // Lines that start on a word boundary, sampled on the right edge, are offered as they come;
  // otherwise they join the partial word before them.
  const bool direct = pending_.empty() && !shifted_;
  if (direct) {
    offer_ = bytes;
    offer_size_ = n;
  } else {
    const std::size_t start = pending_.size();
    pending_.insert(pending_.end(), bytes, bytes + n);
    if (shifted_) {
      // Each byte sampled while the next one settles: what arrives is the one before.
      for (std::size_t i = start; i < pending_.size(); ++i) std::swap(last_byte_, pending_[i]);
    }
    offer_ = pending_.data();
    offer_size_ = pending_.size();
  }
  const std::size_t words = offer_size_ / 4;
  taken_ = 0;
  const std::size_t served = words == 0 ? 0 : mux_.request_block(request_, words);
  // Words the stream did not take are lost.
  if (served < words) raise(kOverrun);
  words_ += served;
  if (direct) {
    pending_.assign(bytes + words * 4, bytes + n);
  } else {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(words * 4));
  }
  offer_ = nullptr;
  offer_size_ = 0;
  taken_ = 0;
}

void Dcmi::frame_end() {
  if (!enabled_ || !in_frame_) return;
  in_frame_ = false;
  pending_.clear();
  taken_ = 0;
  raise(kFrame);
  if (snapshot_) enabled_ = false;
}

// ---- the data register, as the stream reads it

bool Dcmi::DataRegister::dma_read(unsigned bytes, std::uint32_t* value) {
  return dma_read_block(bytes, reinterpret_cast<std::uint8_t*>(value), 1) == 1;
}

std::size_t Dcmi::DataRegister::dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) {
  // One word per read; a narrower access takes its low bytes. Past the packed words a read
  // gets zeros and takes nothing.
  const std::size_t words = (dcmi_.offer_size_ - std::min(dcmi_.taken_, dcmi_.offer_size_)) / 4;
  const std::size_t k = std::min(n, words);
  const std::uint8_t* in = dcmi_.offer_ + dcmi_.taken_;
  if (bytes == 4 && k != 0) {
    std::memcpy(out, in, 4 * k);
  } else {
    for (std::size_t i = 0; i < k; ++i) std::memcpy(out + i * bytes, in + 4 * i, std::min<unsigned>(bytes, 4));
  }
  dcmi_.taken_ += 4 * k;
  std::memset(out + k * bytes, 0, (n - k) * bytes);
  return n;
}

}  // namespace dev
