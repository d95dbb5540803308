#include "world/audio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "sim/input_file.h"
#include "sim/rounding.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace world {

namespace {

constexpr std::uint64_t kHeaderBytes = 44;
// The RIFF size field counts everything after its own eight bytes.
constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - (kHeaderBytes - 8);

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

}  // namespace

Wav read_wav(const std::string& path) {
  std::vector<std::uint8_t> file;
  try {
    file = sim::read_input_file(path, kMaxWavBytes);
  } catch (const sim::InputFileError& e) {
    throw AudioFileError(std::string("the WAV file: ") + e.what());
  }
  const auto fail = [&](const std::string& why) -> Wav { throw AudioFileError(path + ": " + why); };
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    return fail("not a WAV file");
  }
  Wav wav;
  bool have_format = false;
  sim::FileBytes rest(file);
  (void)rest.take(12);
  while (rest.left() >= 8) {
    const std::uint8_t* chunk = rest.take(8)->data();
    const std::uint64_t size = le32(chunk + 4);
    const auto taken = rest.take(size);
    if (!taken) return fail("chunk runs past the end of the file");
    const std::uint8_t* body = taken->data();
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return fail("format chunk too short");
      std::uint16_t tag = le16(body);
      // The extensible form names the sample format in its sub-format GUID.
      if (tag == 0xFFFE && size >= 40) tag = le16(body + 24);
      wav.channels = le16(body + 2);
      wav.rate = le32(body + 4);
      if (tag != 1 || le16(body + 14) != 16) return fail("not 16-bit PCM");
      if (wav.channels != 1 && wav.channels != 2) return fail("not mono or stereo");
      if (wav.rate == 0) return fail("sample rate 0");
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return fail("data before the format chunk");
      const std::size_t n = static_cast<std::size_t>(size / 2 / wav.channels * wav.channels);
      wav.samples.resize(n);
      for (std::size_t i = 0; i < n; ++i) wav.samples[i] = static_cast<std::int16_t>(le16(body + 2 * i));
      return wav;
    }
    // A chunk of odd size is followed by a pad byte, which writers leave out after the last one.
    rest.skip_padding(size & 1);
  }
  return fail(have_format ? "no data chunk" : "no format chunk");
}

double exact_fmod(double x, double y) {
  // Beyond 2^52 quotients the quotient is no longer a whole double; leave those to the library.
  if (!(x >= 0 && y > 0 && x < 0x1p52 * y)) return std::fmod(x, y);
  // The rounded quotient is never below the true whole quotient n (n is a double, rounding is
  // monotone), and at most one above it.
  double q = std::floor(x / y);
  double r = std::fma(-q, y, x);
  if (r < 0) {
    q -= 1;
    r = std::fma(-q, y, x);
  } else if (r >= y) {
    q += 1;
    r = std::fma(-q, y, x);
  }
  return r;
}

void SineSource::read(std::int16_t* samples, std::size_t frames, double frame_rate) {
  if (frames == 0) return;
  if (!(ahead_blocks_ > 0 && frame_ == ahead_from_ && frames == ahead_frames_ && frame_rate == ahead_rate_)) {
    work_out(frames, frame_rate);
  }
  std::memcpy(samples, ahead_.data() + (kChains - ahead_blocks_) * frames, frames * 4);
  --ahead_blocks_;
  ahead_from_ += frames;
  frame_ += frames;
}

namespace {

// The chains side by side, one lane each: lane k of frame i is chain k's sample i, stored as the
// stereo frame it becomes (the same sample on both channels). Every lane does exactly the
// arithmetic of a chain turned alone (a multiply and an add per term, never a fused
// multiply-add), so the samples are the same to the bit whichever way they are worked out.
// Needs |scale| at most full scale, so that every sample fits 16 bits.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
constexpr bool kRotateInLanes = true;
constexpr std::size_t kLanes = 8;

// Eight chains in four SSE2 register pairs.
void rotate_sse2(const double* re0, const double* im0, double c, double s, double scale, std::size_t frames,
                 std::uint32_t* out) {
  const __m128d vc = _mm_set1_pd(c), vs = _mm_set1_pd(s), vscale = _mm_set1_pd(scale);
  const __m128d half = _mm_set1_pd(0.5), minus_half = _mm_set1_pd(-0.5), one = _mm_set1_pd(1.0);
  // round_half_away in two lanes: the whole part toward zero, then one more away from zero from
  // a half on.
  const auto round_two = [&](__m128d im) {
    const __m128d x = _mm_mul_pd(vscale, im);
    const __m128d w = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d fraction = _mm_sub_pd(x, w);
    const __m128d up = _mm_and_pd(_mm_cmpge_pd(fraction, half), one);
    const __m128d down = _mm_and_pd(_mm_cmple_pd(fraction, minus_half), one);
    return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(w, up), down));
  };
  const auto turn = [&](__m128d& re, __m128d& im) {
    const __m128d next_re = _mm_sub_pd(_mm_mul_pd(re, vc), _mm_mul_pd(im, vs));
    im = _mm_add_pd(_mm_mul_pd(re, vs), _mm_mul_pd(im, vc));
    re = next_re;
  };
  const auto four = [&](__m128d im_a, __m128d im_b) {
    const __m128i whole = _mm_unpacklo_epi64(round_two(im_a), round_two(im_b));
    const __m128i packed = _mm_packs_epi32(whole, whole);  // in range: nothing saturates
    return _mm_unpacklo_epi16(packed, packed);
  };
  // The pairs by name, so that the chains stay in registers.
  __m128d re01 = _mm_loadu_pd(re0), re23 = _mm_loadu_pd(re0 + 2), re45 = _mm_loadu_pd(re0 + 4),
          re67 = _mm_loadu_pd(re0 + 6);
  __m128d im01 = _mm_loadu_pd(im0), im23 = _mm_loadu_pd(im0 + 2), im45 = _mm_loadu_pd(im0 + 4),
          im67 = _mm_loadu_pd(im0 + 6);
  for (std::size_t i = 0; i < frames; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), four(im01, im23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 4), four(im45, im67));
    turn(re01, im01);
    turn(re23, im23);
    turn(re45, im45);
    turn(re67, im67);
  }
}

// Eight chains in two AVX registers: half the instructions, where the processor has them.
__attribute__((target("avx"))) void rotate_avx(const double* re0, const double* im0, double c, double s,
                                                double scale, std::size_t frames, std::uint32_t* out) {
  const __m256d vc = _mm256_set1_pd(c), vs = _mm256_set1_pd(s), vscale = _mm256_set1_pd(scale);
  const __m256d half = _mm256_set1_pd(0.5), minus_half = _mm256_set1_pd(-0.5), one = _mm256_set1_pd(1.0);
  __m256d re[2] = {_mm256_loadu_pd(re0), _mm256_loadu_pd(re0 + 4)};
  __m256d im[2] = {_mm256_loadu_pd(im0), _mm256_loadu_pd(im0 + 4)};
  for (std::size_t i = 0; i < frames; ++i) {
    __m128i whole[2];
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      // round_half_away, as in the SSE2 way above
      const __m256d x = _mm256_mul_pd(vscale, im[g]);
      const __m256d w = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(x));
      const __m256d fraction = _mm256_sub_pd(x, w);
      const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), one);
      const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, minus_half, _CMP_LE_OQ), one);
      whole[g] = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(w, up), down));
      const __m256d next_re = _mm256_sub_pd(_mm256_mul_pd(re[g], vc), _mm256_mul_pd(im[g], vs));
      im[g] = _mm256_add_pd(_mm256_mul_pd(re[g], vs), _mm256_mul_pd(im[g], vc));
      re[g] = next_re;
    }
    const __m128i packed = _mm_packs_epi32(whole[0], whole[1]);  // in range: nothing saturates
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_unpacklo_epi16(packed, packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 4), _mm_unpackhi_epi16(packed, packed));
  }
}

void rotate_in_lanes(const double* re, const double* im, double c, double s, double scale, std::size_t frames,
                     std::uint32_t* out) {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) {
    rotate_avx(re, im, c, s, scale, frames, out);
  } else {
    rotate_sse2(re, im, c, s, scale, frames, out);
  }
}
#else
constexpr bool kRotateInLanes = false;
constexpr std::size_t kLanes = 8;
void rotate_in_lanes(const double*, const double*, double, double, double, std::size_t, std::uint32_t*) {}
#endif

// The eight chains' frames, frame by frame (frame i of chain k at in[i * 8 + k]), turned into one
// chain after the other (at out[k * frames + i]), four frames at a time.
void chains_in_turn(const std::uint32_t* in, std::size_t frames, std::uint32_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= frames; i += 4) {
    for (std::size_t half = 0; half < 2; ++half) {
      const auto row = [&](std::size_t f) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (i + f) * 8 + 4 * half));
      };
      const __m128i r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      std::uint32_t* chain = out + 4 * half * frames + i;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm_unpacklo_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + frames), _mm_unpackhi_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + 2 * frames), _mm_unpacklo_epi64(t2, t3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + 3 * frames), _mm_unpackhi_epi64(t2, t3));
    }
  }
#endif
  for (; i < frames; ++i) {
    for (std::size_t k = 0; k < 8; ++k) out[k * frames + i] = in[i * 8 + k];
  }
}

}  // namespace

void SineSource::work_out(std::size_t frames, double frame_rate) {
  const double step = frame_rate > 0 ? 2 * std::numbers::pi * hz_ / frame_rate : 0.0;
  if (step != step_) {
    step_ = step;
    cos_step_ = std::cos(step);
    sin_step_ = std::sin(step);
  }
  // Each read is the phase at its first frame from the frame count (no drift over hours), then a
  // rotation by one step per frame. The rotation is a chain where each frame waits for the one
  // before, so the reads that follow (as long, from where this one ends) are worked out beside
  // it, each exactly as it would be alone: the chains turn side by side, frame by frame, and are
  // then kept one read after the other, as stereo frames ready to hand out.
  static_assert(kChains == kLanes);
  double re[kChains], im[kChains];
  for (std::size_t k = 0; k < kChains; ++k) {
    const auto first = static_cast<double>(frame_ + k * frames);
    const double phase = exact_fmod(first * step, 2 * std::numbers::pi);
    re[k] = std::cos(phase);
    im[k] = std::sin(phase);
  }
  const double c = cos_step_, s = sin_step_;
  const double scale = level_ * 32767.0;
  turned_.resize(kChains * frames);
  std::uint32_t* out = turned_.data();
  if (kRotateInLanes && std::fabs(scale) <= 32767.0) {
    rotate_in_lanes(re, im, c, s, scale, frames, out);
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t k = 0; k < kChains; ++k) {
        const auto sample = static_cast<std::int16_t>(sim::round_half_away(scale * im[k]));
        const std::int16_t frame[2] = {sample, sample};
        std::memcpy(out + i * kChains + k, frame, 4);
        const double next_re = re[k] * c - im[k] * s;
        im[k] = re[k] * s + im[k] * c;
        re[k] = next_re;
      }
    }
  }
  ahead_.resize(kChains * frames);
  chains_in_turn(turned_.data(), frames, ahead_.data());
  ahead_from_ = frame_;
  ahead_frames_ = frames;
  ahead_rate_ = frame_rate;
  ahead_blocks_ = kChains;
}

void WavSource::read(std::int16_t* samples, std::size_t frames, double) {
  const std::size_t total = wav_.channels == 0 ? 0 : wav_.samples.size() / wav_.channels;
  for (std::size_t i = 0; i < frames; ++i, ++frame_) {
    if (frame_ >= total) {
      samples[2 * i] = samples[2 * i + 1] = 0;
      continue;
    }
    const std::int16_t* f = wav_.samples.data() + frame_ * wav_.channels;
    samples[2 * i] = f[0];
    samples[2 * i + 1] = wav_.channels == 2 ? f[1] : f[0];
  }
}

WavSink::WavSink(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
  if (!out_) throw AudioFileError("cannot write the WAV file " + path);
  write_header();
}

WavSink::~WavSink() { close(); }

bool WavSink::close() {
  if (!out_.is_open()) return !out_.fail();
  if (out_) {
    out_.seekp(0);
    write_header();
  }
  out_.close();
  return !out_.fail();
}

void WavSink::write(const std::int16_t* samples, std::size_t frames, double frame_rate) {
  if (rate_ == 0) rate_ = static_cast<std::uint32_t>(std::lround(frame_rate));
  const std::uint64_t bytes = std::min<std::uint64_t>(frames * 4, (kMaxData - bytes_) / 4 * 4);
  if (bytes == 0 || !out_) return;
  static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
  out_.write(reinterpret_cast<const char*>(samples), static_cast<std::streamsize>(bytes));
  bytes_ += bytes;
}

void WavSink::write_header() {
  char h[kHeaderBytes] = {};
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, static_cast<std::uint32_t>(kHeaderBytes - 8 + bytes_));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  // A sink that never played states the nominal rate.
  const std::uint32_t rate = rate_ == 0 ? 48000 : rate_;
  put32(h + 24, rate);
  put32(h + 28, rate * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, static_cast<std::uint32_t>(bytes_));
  out_.write(h, sizeof h);
}

}  // namespace world
