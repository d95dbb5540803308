/*
 * Moves audio frames between DMA streams and a codec in blocks timed on the event queue. enable
 * starts a chain in which schedule_block sets an event at a block's last frame, and that event
 * runs the frames and schedules the next block. Within a block the transmit stream fills tx_, the
 * codec takes tx_ and fills rx_, and the receive stream drains rx_. Disabling the port or losing
 * the clock goes through catch_up, which settles the frames already ended and breaks the chain.
 */
#include "devices/i2s.h"

#include "sim/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dev {

I2s::I2s(sim::EventQueue& timeline, DmaMux& mux, unsigned rx_request, unsigned tx_request, sim::IrqLine irq,
         std::function<double()> kernel_clock_hz)
    : timeline_(timeline),
      mux_(mux),
      rx_request_(rx_request),
      tx_request_(tx_request),
      irq_(irq),
      kernel_clock_hz_(std::move(kernel_clock_hz)) {
  mux_.attach(rx_request_, &rx_port_);
  mux_.attach(tx_request_, &tx_port_);
}

I2s::~I2s() {
  // Both events hold this object's address, so neither may fire after it is gone.
  if (event_ != 0) timeline_.cancel(event_);
  if (stop_event_ != 0) timeline_.cancel(stop_event_);
  mux_.detach(rx_request_);
  mux_.detach(tx_request_);
}

bool I2s::configure(const I2sConfig& c) {
  if (enabled_ || c.divider < 2 || (c.channel_bits != 16 && c.channel_bits != 32)) return false;
  config_ = c;
  return true;
}

void I2s::set_error_interrupts(bool on) {
  error_interrupts_ = on;
  // A flag latched while the interrupts were off raises the line as soon as they go on.
  if (on && status_ != 0) irq_.raise();
}

double I2s::frame_rate() const {
  const double kernel = kernel_clock_hz_ ? kernel_clock_hz_() : 0.0;
  const double bits_per_frame = config_.master_clock_out ? 256.0 : 2.0 * config_.channel_bits;
  return kernel / (bits_per_frame * config_.divider);
}

void I2s::stop_clock_at(sim::Time at) {
  if (stop_event_ != 0) timeline_.cancel(stop_event_);
  stop_event_ = timeline_.at(at, [this] {
    stop_event_ = 0;
    // catch_up cancels the pending block without a successor, which is what halts the frames; the
    // flag set next keeps a later enable from starting them again.
    catch_up();
    clock_stopped_ = true;
  });
}

void I2s::enable() {
  if (enabled_) return;
  enabled_ = true;
  start_ = timeline_.now();
  rate_ = frame_rate();
  done_ = 0;
  // Without a kernel clock the port is enabled and nothing moves.
  if (rate_ > 0 && !clock_stopped_) schedule_block();
}

void I2s::disable() {
  if (!enabled_) return;
  catch_up();
  enabled_ = false;
}

void I2s::catch_up() {
  if (event_ == 0) return;
  timeline_.cancel(event_);
  event_ = 0;
  // At 48828.125 frames per second a frame lasts 20480 ns, so 50000 ns after the start this gives
  // 2.44: two frames have ended, and with done_ at 0 both are moved now while the third is
  // dropped.
  const double elapsed = static_cast<double>(timeline_.now() - start_) * rate_ / 1e9;
  const auto ended = static_cast<std::uint64_t>(std::floor(elapsed));
  if (ended > done_) run_frames(static_cast<std::size_t>(ended - done_));
}

sim::Time I2s::frame_end(std::uint64_t frame) const {
  // Each end is computed from the start, not from the previous frame, so rounding errors do not
  // add up.
  return start_ + static_cast<sim::Time>(sim::round_half_away(static_cast<double>(frame + 1) * 1e9 / rate_));
}

void I2s::schedule_block() {
  std::size_t n = kBlockFrames;
  // Two samples a frame: a flag after an odd count of samples comes with the frame that holds it.
  const auto limit = [&](bool on, unsigned request) {
    const std::uint32_t until = on ? mux_.requests_until_flag(request) : 0;
    // Five samples to the flag give (5 + 1) / 2 = 3 frames; zero sets no limit.
    if (until != 0) n = std::min<std::size_t>(n, (until + 1) / 2);
  };
  limit(rx_dma_, rx_request_);
  limit(tx_dma_, tx_request_);
  event_ = timeline_.at(frame_end(done_ + n - 1), [this, n] {
    event_ = 0;
    run_frames(n);
    schedule_block();
  });
}

void I2s::run_frames(std::size_t n) {
  const std::size_t samples = 2 * n;
  tx_.resize(samples);
  // Rewound before the request, because the stream fills tx_ from this index.
  tx_port_.at = 0;
  const std::size_t sent = tx_dma_ ? mux_.request_block(tx_request_, samples) : 0;
  // What no stream wrote goes out as zeros.
  std::fill(tx_.begin() + static_cast<std::ptrdiff_t>(std::min(tx_port_.at, samples)), tx_.end(), std::int16_t{0});
  rx_.resize(samples);
  if (codec_ != nullptr) {
    // The codec sends back every sample of the frames.
    const I2sFormat format{config_.standard, config_.data_bits, config_.channel_bits, rate_,
                           config_.master_clock_out};
    codec_->frames(format, tx_.data(), rx_.data(), n);
  } else {
    std::fill(rx_.begin(), rx_.end(), std::int16_t{0});
  }
  rx_port_.at = 0;
  const std::size_t taken = rx_dma_ ? mux_.request_block(rx_request_, samples) : 0;
  done_ += n;
  frames_ += n;
  // With DMA off in one direction its count is zero, so every block then sets that direction's
  // flag.
  std::uint32_t flags = 0;
  if (sent < samples) flags |= kUnderrun;
  if (taken < samples) flags |= kOverrun;
  if (flags != 0) raise(flags);
}

void I2s::raise(std::uint32_t flags) {
  status_ |= flags;
  if (error_interrupts_) irq_.raise();
}

// ---- the data register, as the streams reach it

bool I2s::Port::dma_read(unsigned bytes, std::uint32_t* value) {
  return dma_read_block(bytes, reinterpret_cast<std::uint8_t*>(value), 1) == 1;
}

bool I2s::Port::dma_write(unsigned bytes, std::uint32_t value) {
  return dma_write_block(bytes, reinterpret_cast<const std::uint8_t*>(&value), 1) == 1;
}

std::size_t I2s::Port::dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) {
  // A sample a read; a wider access reads the sample zero-extended.
  const std::size_t k = std::min(n, samples_.size() - std::min(at, samples_.size()));
  if (bytes == 2) {
    std::memcpy(out, samples_.data() + at, 2 * k);
  } else {
    for (std::size_t i = 0; i < k; ++i) {
      // Going through uint16_t prevents sign extension: -1 reads as 0x0000FFFF, not 0xFFFFFFFF.
      const auto v = static_cast<std::uint32_t>(static_cast<std::uint16_t>(samples_[at + i]));
      std::memcpy(out + i * bytes, &v, bytes);
    }
  }
  at += k;
  // Only a second stream on the same request reads past what came in: it gets zeros.
  std::memset(out + k * bytes, 0, (n - k) * bytes);
  return n;
}

std::size_t I2s::Port::dma_write_block(unsigned bytes, const std::uint8_t* in, std::size_t n) {
  const std::size_t k = std::min(n, samples_.size() - std::min(at, samples_.size()));
  if (bytes == 2) {
    std::memcpy(samples_.data() + at, in, 2 * k);
  } else {
    for (std::size_t i = 0; i < k; ++i) {
      std::uint32_t v = 0;
      std::memcpy(&v, in + i * bytes, bytes);
      samples_[at + i] = static_cast<std::int16_t>(v & 0xFFFF);
    }
  }
  // Surplus samples are dropped but still counted, so the index can pass the end of the buffer;
  // the clamps here and in run_frames allow for that.
  at += n;
  return n;
}

}  // namespace dev
