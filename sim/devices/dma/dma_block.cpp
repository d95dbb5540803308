// Blocks of requests: the items of a block move in bulk, with what the FIFO and memory see the
// same as if they had come one request at a time. A block never runs past the next flag point, so
// the flags rise where they would.
#include <algorithm>
#include <cstring>

#include "devices/dma.h"

namespace dev {

std::uint32_t DmaStream::requests_until_flag() const {
  if (!enabled_ || remaining_ == 0 || memory_to_memory()) return 0;
  const std::uint32_t half = items_ / 2;
  const std::uint32_t items = remaining_ - (remaining_ > half ? half : 0);
  const unsigned beats = uses_fifo() ? config_.periph_burst : 1;
  return (items + beats - 1) / beats;
}

std::size_t DmaStream::serve_block(std::size_t n) {
  std::size_t taken = 0;
  const bool single = !uses_fifo() || config_.periph_burst == 1;
  DmaPort* port = dma_.mux().port(dma_.mux().selected(dma_.channel(index_)));
  // Bursts, a fixed memory address or a missing register take the one-by-one way.
  if (!single || !config_.mem_inc || port == nullptr) {
    while (taken < n && serve()) ++taken;
    return taken;
  }
  while (taken < n && enabled_ && remaining_ > 0) {
    const std::size_t k = std::min<std::size_t>(n - taken, requests_until_flag());
    taken += config_.direction == DmaDirection::PeriphToMemory ? move_block_to_memory(*port, k)
                                                               : move_block_to_periph(*port, k);
  }
  return taken;
}

std::size_t DmaStream::move_block_to_memory(DmaPort& port, std::size_t n) {
  const unsigned width = config_.periph_width;
  const std::size_t threshold = uses_fifo() ? config_.fifo_threshold * 4u : width;
  const std::size_t total = fifo_level_ + n * width;
  const std::size_t out = total / threshold * threshold;
  std::uint8_t* dst = out == 0 ? nullptr : dma_.memory().reach(memory_at_, out, true);
  if (out != 0 && dst == nullptr) {
    // Somewhere in the block memory stops answering: find the item where, one by one.
    std::size_t taken = 0;
    while (taken < n && serve()) ++taken;
    return taken;
  }
  if (fifo_level_ == 0 && out == total && port.block_reads_whole()) {
    // Whole thresholds and nothing waiting in the FIFO: the items go straight to memory.
    port.dma_read_block(width, dst, n);
    memory_at_ += out;
    items_done(n);
    return n;
  }
  block_.resize(total);
  std::memcpy(block_.data(), fifo_.data(), fifo_level_);
  const std::size_t got = port.dma_read_block(width, block_.data() + fifo_level_, n);
  // What reached the FIFO before a failing read still goes to memory in threshold pieces.
  const std::size_t have = fifo_level_ + got * width;
  const std::size_t written = got == n ? out : have / threshold * threshold;
  if (written != 0) std::memcpy(dst, block_.data(), written);
  memory_at_ += written;
  fifo_level_ = have - written;
  std::memcpy(fifo_.data(), block_.data() + written, fifo_level_);
  items_done(got);
  if (got == n) return n;
  error();
  return got + 1;
}

std::size_t DmaStream::move_block_to_periph(DmaPort& port, std::size_t n) {
  const unsigned width = config_.periph_width;
  const unsigned mem = mem_width();
  const std::size_t bytes = n * width;
  std::size_t need = bytes > fifo_level_ ? bytes - fifo_level_ : 0;
  need = (need + mem - 1) / mem * mem;
  const std::uint8_t* src = need == 0 ? nullptr : dma_.memory().reach(memory_at_, need, false);
  if (need != 0 && src == nullptr) {
    std::size_t taken = 0;
    while (taken < n && serve()) ++taken;
    return taken;
  }
  memory_at_ += need;
  if (fifo_level_ == 0 && need != 0) {
    // Nothing waiting in the FIFO: the items go from memory; what a wider memory read brings
    // beyond them waits in the FIFO.
    const std::size_t sent = port.dma_write_block(width, src, n);
    if (sent < n) {
      items_done(sent);
      error();
      return sent + 1;
    }
    fifo_level_ = need - bytes;
    std::memcpy(fifo_.data(), src + bytes, fifo_level_);
    items_done(n);
    return n;
  }
  block_.resize(fifo_level_ + need);
  std::memcpy(block_.data(), fifo_.data(), fifo_level_);
  if (need != 0) std::memcpy(block_.data() + fifo_level_, src, need);
  const std::size_t sent = port.dma_write_block(width, block_.data(), n);
  if (sent < n) {
    items_done(sent);
    error();
    return sent + 1;
  }
  fifo_level_ = block_.size() - bytes;
  std::memcpy(fifo_.data(), block_.data() + bytes, fifo_level_);
  items_done(n);
  return n;
}

void DmaStream::items_done(std::size_t n) {
  if (n == 0) return;
  remaining_ -= static_cast<std::uint32_t>(n);
  if (remaining_ == items_ / 2) raise(kHt);
  if (remaining_ == 0) end_round();
}

}  // namespace dev
