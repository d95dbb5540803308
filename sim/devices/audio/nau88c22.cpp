/*
 * Models a codec as a register file that is set over a control bus and consulted for each block of
 * audio. start opens a transfer, write_byte and read_byte step through its bytes and share
 * pointer_, and frames asks records and plays whether the registers let each channel through.
 * Channels that fail are zeroed rather than left out, so a block keeps its length.
 */
#include "devices/nau88c22.h"

#include <algorithm>

namespace dev {

namespace {

// Register bits the model acts on.
constexpr unsigned kPower1 = 1, kPower2 = 2, kPower3 = 3, kInterface = 4, kClock1 = 6;
constexpr std::uint16_t kRefImp = 0x003, kBias = 0x008, kPll = 0x020;    // power 1
constexpr std::uint16_t kAdc[2] = {0x001, 0x002}, kHp[2] = {0x080, 0x100};  // power 2
constexpr std::uint16_t kDac[2] = {0x001, 0x002}, kMix[2] = {0x004, 0x008};  // power 3
constexpr std::uint16_t kWordLength = 0x060, kFormat = 0x018, kFormatI2s = 0x010;  // interface
constexpr std::uint16_t kClockFromPll = 0x100;                                   // clock control 1

}  // namespace

// The answer budget is set here and not in reset, so a write to register 0 does not refill it.
Nau88c22::Nau88c22(Nau88c22Config config) : config_(config), answers_left_(config.answers) { reset(); }

void Nau88c22::reset() {
  regs_.fill(0);
  regs_[kInterface] = 0x050;  // I2S, 24-bit words
  regs_[kClock1] = 0x140;     // clocked by the PLL, which is off
  regs_[kRevision] = config_.revision & 0x1FF;
  regs_[kId] = config_.id & 0x1FF;
}

bool Nau88c22::start(bool read) {
  if (answers_left_ == 0) return false;
  --answers_left_;
  if (read) {
    // pointer_ is kept, so a read after a repeated start begins at the register just addressed.
    read_ = 0;
  } else {
    written_ = 0;
  }
  return true;
}

bool Nau88c22::write_byte(std::uint8_t byte) {
  switch (written_++) {
    // To put 0x140 in register 6 the bytes are 0x0D and 0x40: the first gives pointer 6 and high
    // bit 0x100, the second completes 0x140.
    case 0:
      pointer_ = static_cast<std::uint8_t>(byte >> 1);
      high_bit_ = static_cast<std::uint16_t>((byte & 1u) << 8);
      return true;
    case 1: {
      const unsigned r = pointer_ % kRegisters;
      if (r == 0) {
        reset();
      } else if (r != kRevision && r != kId) {
        regs_[r] = static_cast<std::uint16_t>(high_bit_ | byte);
      }
      return true;
    }
    default:
      return false;
  }
}

std::uint8_t Nau88c22::read_byte() {
  const std::uint16_t value = regs_[pointer_ % kRegisters];
  if (read_++ % 2 == 0) return static_cast<std::uint8_t>(value >> 8);
  // The pointer moves after the low byte, so both halves come from one register; after 63 it wraps
  // to 0.
  pointer_ = static_cast<std::uint8_t>((pointer_ + 1) % kRegisters);
  return static_cast<std::uint8_t>(value & 0xFF);
}

bool Nau88c22::clocked(const I2sFormat& f) const {
  const bool pll = (regs_[kClock1] & kClockFromPll) != 0;
  // The master clock must be present on either path; choosing the PLL adds the need for its power
  // bit.
  return f.master_clock && (!pll || (regs_[kPower1] & kPll) != 0);
}

bool Nau88c22::format_matches(const I2sFormat& f) const {
  const std::uint16_t r = regs_[kInterface];
  return f.standard == I2sStandard::Philips && f.data_bits == 16 && (r & kFormat) == kFormatI2s &&
         (r & kWordLength) == 0;
}

bool Nau88c22::records(unsigned ch, const I2sFormat& f) const {
  const bool analog = (regs_[kPower1] & kBias) != 0 && (regs_[kPower1] & kRefImp) != 0;
  return clocked(f) && format_matches(f) && analog && (regs_[kPower2] & kAdc[ch]) != 0;
}

bool Nau88c22::plays(unsigned ch, const I2sFormat& f) const {
  const bool analog = (regs_[kPower1] & kBias) != 0 && (regs_[kPower1] & kRefImp) != 0;
  return clocked(f) && format_matches(f) && analog && (regs_[kPower3] & kDac[ch]) != 0 &&
         (regs_[kPower3] & kMix[ch]) != 0 && (regs_[kPower2] & kHp[ch]) != 0;
}

void Nau88c22::frames(const I2sFormat& format, const std::int16_t* to_codec, std::int16_t* from_codec,
                      std::size_t frames) {
  const std::size_t samples = 2 * frames;
  // The input signal goes on whether or not the ADC listens.
  if (input_ != nullptr) {
    input_->read(from_codec, frames, format.frame_rate);
  } else {
    std::fill(from_codec, from_codec + samples, std::int16_t{0});
  }
  for (unsigned ch = 0; ch < 2; ++ch) {
    if (records(ch, format)) continue;
    // Left samples sit at even indexes and right ones at odd, so starting at ch and stepping by 2
    // touches one channel.
    for (std::size_t i = ch; i < samples; i += 2) from_codec[i] = 0;
  }
  if (output_ == nullptr) return;
  // Worked out once per call, so a register change takes effect from the next block.
  const bool left = plays(0, format), right = plays(1, format);
  if (left && right) {
    output_->write(to_codec, frames, format.frame_rate);
    return;
  }
  // Silent channels are still written, as zeros, so a plugged output gets every frame.
  out_.assign(samples, 0);
  for (unsigned ch = 0; ch < 2; ++ch) {
    if (!(ch == 0 ? left : right)) continue;
    for (std::size_t i = ch; i < samples; i += 2) out_[i] = to_codec[i];
  }
  output_->write(out_.data(), frames, format.frame_rate);
}

}  // namespace dev
