#include "devices/sdmmc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace dev {

namespace {
// A command frame is 48 bits; the card answers after 2 to 64 clocks (NCR), R2 is 136 bits.
constexpr double kCommandBits = 48;
constexpr double kNcr = 8;
constexpr double kShortResponseBits = 48;
constexpr double kLongResponseBits = 136;
// Without a response the controller waits its fixed command time-out of 64 clocks.
constexpr double kNoResponseClocks = 64;
// Between two blocks of a multi-block transfer the card needs a few clocks (NAC after the CRC).
constexpr double kInterBlockClocks = 8;
}  // namespace

Sdmmc::Sdmmc(sim::EventQueue& timeline, sim::IrqLine irq, std::function<std::uint32_t()> kernel_clock)
    : timeline_(timeline), irq_(irq), kernel_clock_(std::move(kernel_clock)) {}

void Sdmmc::insert(SdCardPort* card) {
  if (card == card_) return;
  card_ = card;
  if (!active_ || card != nullptr) return;
  // What the transfer had not yet moved never comes; nor does the card's end of the data.
  timeline_.cancel(event_);
  event_ = timeline_.after(bits(static_cast<double>(timeout_clocks_)), [this] { finish(kDataTimeout); });
}

double Sdmmc::kernel_clock_hz() const {
  const double kernel = kernel_clock_ ? kernel_clock_() : 0.0;
  // Without a kernel clock nothing would move; the model never divides by 0 for it.
  return kernel > 0.0 ? kernel : 800000.0;
}

double Sdmmc::card_clock_hz() const {
  const double kernel = kernel_clock_hz();
  return div_ == 0 ? kernel : kernel / (2.0 * div_);
}

sim::Time Sdmmc::bits(double n) const {
  return static_cast<sim::Time>(n * 1e9 / card_clock_hz());
}

SdResponse Sdmmc::command(std::uint8_t index, std::uint32_t arg, sim::Time* took) {
  SdResponse r;
  ++commands_;
  if (card_ != nullptr) r = card_->command(index, arg);
  // CMD2 and CMD9 (and CMD10) answer with the long R2 response.
  const bool long_response = index == 2 || index == 9 || index == 10;
  double clocks = kCommandBits;
  if (!r.answered) {
    clocks += kNoResponseClocks;
  } else {
    clocks += kNcr + (long_response ? kLongResponseBits : kShortResponseBits);
  }
  if (took != nullptr) *took = bits(clocks);
  return r;
}

bool Sdmmc::read_polled(std::uint8_t* out, std::size_t size, sim::Time* took) {
  SdData d = SdData::Silent;
  if (card_ != nullptr) d = card_->read_block(out, size);
  const double lines = bus_width_ == 4 ? 4.0 : 1.0;
  if (took != nullptr) *took = card_ != nullptr ? card_->access_time() + bits(size * 8 / lines + 18) : bits(64);
  return d == SdData::Ok;
}

void Sdmmc::start_dma_read(std::uint8_t* dst, std::uint32_t blocks, std::uint32_t timeout_clocks) {
  start(true, dst, nullptr, blocks, timeout_clocks);
}

void Sdmmc::start_dma_write(const std::uint8_t* src, std::uint32_t blocks, std::uint32_t timeout_clocks) {
  start(false, nullptr, src, blocks, timeout_clocks);
}

void Sdmmc::start(bool read, std::uint8_t* dst, const std::uint8_t* src, std::uint32_t blocks,
                  std::uint32_t timeout_clocks) {
  if (active_) timeline_.cancel(event_);
  active_ = true;
  timeout_clocks_ = timeout_clocks;
  status_ = 0;
  ++transfers_;
  const double lines = bus_width_ == 4 ? 4.0 : 1.0;
  // Start bit, data, 16 CRC bits per line, end bit.
  const sim::Time per_block = bits(kBlockSize * 8 / lines + 18 + kInterBlockClocks);
  const sim::Time timeout = bits(static_cast<double>(timeout_clocks));
  sim::Time t = read && card_ != nullptr ? card_->access_time() : bits(8);

  // Walk the blocks as the card delivers or takes them. The data reaches memory (or the card)
  // when the transfer ends, which is when the waiting caller may look at it.
  auto staging = std::make_shared<std::vector<std::uint8_t>>(std::size_t{blocks} * kBlockSize);
  if (!read) std::memcpy(staging->data(), src, staging->size());
  std::uint32_t flag = kDataEnd;
  std::uint32_t done = 0;
  for (; done < blocks; ++done) {
    SdData d = SdData::Silent;
    std::uint8_t* block = staging->data() + std::size_t{done} * kBlockSize;
    if (card_ != nullptr) d = read ? card_->read_block(block, kBlockSize) : card_->write_block(block, kBlockSize);
    if (d == SdData::Silent) {
      // Nothing on the data lines: only the data time-out ends the transfer.
      flag = kDataTimeout;
      t = timeout;
      break;
    }
    t += per_block;
    if (d == SdData::CrcError) {
      flag = kDataCrcFail;
      break;
    }
  }
  const std::uint32_t good = flag == kDataEnd ? blocks : done;
  event_ = timeline_.after(t, [this, read, dst, staging, good, flag] {
    if (read && good > 0) std::memcpy(dst, staging->data(), std::size_t{good} * kBlockSize);
    dma_bytes_ += std::uint64_t{good} * kBlockSize;
    if (card_ != nullptr && flag != kDataTimeout) card_->data_end();
    finish(flag);
  });
}

void Sdmmc::finish(std::uint32_t flag) {
  active_ = false;
  status_ |= flag;
  irq_.raise();
}

}  // namespace dev
