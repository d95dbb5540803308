// The NAU88C22 audio codec: its control port on I2C (address 0x1A) and its digital audio
// interface on I2S, where it is the slave of the chip's I2S2.
//
// Control: 7-bit register addresses, 9-bit values. A write is one two-byte transfer: the register
// address shifted left by one with bit 8 of the value in bit 0, then bits 0 to 7; a third byte is
// not acknowledged. A read writes the address byte (register << 1) and reads two bytes back, bit 8
// first (0 or 1), then bits 0 to 7; reading on continues with the next register. Any write to
// register 0 puts every register back to its power-on value. Registers 62 and 63 hold the silicon
// revision and the device ID and ignore writes.
//
// Audio: every frame on the I2S lines carries a left and a right sample each way. The codec runs
// only while it has a clock (its clock control selects the master clock, or the PLL, which must be
// powered) and while its audio interface format is the one on the lines (I2S, 16-bit words); its
// power-on format is 24-bit words. A channel records while the analog bias and reference and that
// channel's ADC are powered; it plays while the bias, the channel's DAC, its mixer and its
// headphone driver are powered. An unconfigured or reset codec therefore sends zeros and its
// output stays silent.
//
// Host note: what is plugged into the input is a sample source, read one frame per frame clock,
// and the headphone output is the samples the DAC receives, before any volume, into a sink. Gains,
// filters and the mixer's routing are not modelled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/i2c.h"
#include "devices/i2s.h"

namespace dev {

// What drives the codec's analog input: stereo samples (left, right, ...), one frame per call slot;
// a read fills every sample it is asked for.
class CodecInput {
 public:
  virtual ~CodecInput() = default;
  virtual void read(std::int16_t* samples, std::size_t frames, double frame_rate) = 0;
};

// What the headphone output plays into.
class CodecOutput {
 public:
  virtual ~CodecOutput() = default;
  virtual void write(const std::int16_t* samples, std::size_t frames, double frame_rate) = 0;
};

struct Nau88c22Config {
  std::uint16_t id = 0x1A;
  std::uint16_t revision = 0x7F;
  // Bus transfers (each START or repeated START to its address) the codec acknowledges before it
  // stops answering for good, as a part whose control port dies would.
  std::uint64_t answers = UINT64_MAX;
};

class Nau88c22 : public I2cTarget, public I2sCodecPort {
 public:
  static constexpr std::uint8_t kAddress = 0x1A;
  static constexpr unsigned kRegisters = 64;
  static constexpr std::uint8_t kRevision = 62, kId = 63;

  explicit Nau88c22(Nau88c22Config config);

  void plug_input(CodecInput* in) { input_ = in; }
  void plug_output(CodecOutput* out) { output_ = out; }

  std::uint16_t reg(unsigned r) const { return regs_.at(r); }

  // ---- I2C
  bool start(bool read) override;
  bool write_byte(std::uint8_t byte) override;
  std::uint8_t read_byte() override;
  void stop() override {}

  // ---- I2S
  void frames(const I2sFormat& format, const std::int16_t* to_codec, std::int16_t* from_codec,
              std::size_t frames) override;

 private:
  void reset();
  bool clocked(const I2sFormat& f) const;
  bool format_matches(const I2sFormat& f) const;
  bool records(unsigned channel, const I2sFormat& f) const;
  bool plays(unsigned channel, const I2sFormat& f) const;

  Nau88c22Config config_;
  std::uint64_t answers_left_;
  std::array<std::uint16_t, kRegisters> regs_{};
  CodecInput* input_ = nullptr;
  CodecOutput* output_ = nullptr;
  // Control port: the register addressed, bit 8 of a write, bytes of this transfer.
  std::uint8_t pointer_ = 0;
  std::uint16_t high_bit_ = 0;
  unsigned written_ = 0, read_ = 0;
  std::vector<std::int16_t> out_;  // the output, with the channels that do not play silent
};

}  // namespace dev
