// What is plugged into the codec: a signal on its input (a sine, or the samples of a WAV file)
// and headphones on its output (nothing, or a WAV file that records what they play).
//
// A WAV source is the codec's sample stream as it is: one of its frames per frame clock, whatever
// rate its header states (a mono file feeds both channels); after its last frame the input is
// silent. The sink file states the board's frame rate, rounded to whole hertz, and holds every
// frame the codec played, from the first.
//
// Host note: the sink is written as it plays, and its header is completed when it closes; it stops
// growing at the largest size a WAV file can state.
#pragma once

#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/nau88c22.h"

namespace world {

// A WAV file that cannot be read or is not 16-bit PCM; the message names the file.
class AudioFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Wav {
  std::uint32_t rate = 0;
  unsigned channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

// Read whole into memory: files above kMaxWavBytes (about 45 minutes of 48 kHz stereo) are refused.
inline constexpr std::uintmax_t kMaxWavBytes = 512ull << 20;
Wav read_wav(const std::string& path);

// std::fmod(x, y) to the bit for finite x >= 0 and y > 0, without the library's loop over the
// exponent difference: a quotient from one division, corrected once, and the remainder from one
// fused multiply-add (exact, as every remainder is representable).
double exact_fmod(double x, double y);

class SineSource : public dev::CodecInput {
 public:
  // `level` is the peak as a fraction of full scale, on both channels.
  SineSource(double hz, double level) : hz_(hz), level_(level) {}
  void read(std::int16_t* samples, std::size_t frames, double frame_rate) override;

 private:
  static constexpr std::size_t kChains = 8;
  // Works out the samples of this read and of the kChains - 1 reads after it, if they are as long.
  void work_out(std::size_t frames, double frame_rate);

  double hz_, level_;
  std::uint64_t frame_ = 0;
  // The rotation of one frame, for the frame rate it was made for (NaN: none yet).
  double step_ = std::numeric_limits<double>::quiet_NaN(), cos_step_ = 1, sin_step_ = 0;
  // Reads worked out ahead, as stereo frames (left and right in one word, as they are read), one
  // read after the other: ahead_blocks_ of them left (the last ones), the first from frame
  // ahead_from_, each ahead_frames_ long at ahead_rate_.
  std::vector<std::uint32_t> ahead_;
  std::vector<std::uint32_t> turned_;  // the chains as they turn, frame by frame
  std::uint64_t ahead_from_ = 0;
  std::size_t ahead_frames_ = 0, ahead_blocks_ = 0;
  double ahead_rate_ = 0;
};

class WavSource : public dev::CodecInput {
 public:
  explicit WavSource(Wav wav) : wav_(std::move(wav)) {}
  void read(std::int16_t* samples, std::size_t frames, double frame_rate) override;

 private:
  Wav wav_;
  std::size_t frame_ = 0;
};

class WavSink : public dev::CodecOutput {
 public:
  // Throws AudioFileError when the file cannot be written.
  explicit WavSink(const std::string& path);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  void write(const std::int16_t* samples, std::size_t frames, double frame_rate) override;
  std::uint64_t frames() const { return bytes_ / 4; }
  // Completes the header and closes the file; false when any write failed (a full disk).
  bool close();

 private:
  void write_header();

  std::ofstream out_;
  std::uint32_t rate_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace world
