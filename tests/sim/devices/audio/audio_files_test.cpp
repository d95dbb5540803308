// What is plugged into the codec: WAV files read as sources (sox makes them) and written as
// sinks (sox reads them back), bad files refused with their name, and the sine.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "command_output.h"
#include "temp_dir.h"
#include "world/audio.h"

namespace {

class AudioFiles : public bt_test::TempDirTest {
 protected:
  void write_bytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
};

TEST_F(AudioFiles, SoxFilesReadAsTheirSamplesMonoFeedingBothChannels) {
  // sox writes the headers around raw samples we know.
  const std::vector<std::int16_t> mono_raw{1000, -2000, 3000, 32767};
  const std::vector<std::int16_t> stereo_raw{1, 2, 3, 4, 5, 6};
  const auto to_wav = [&](const std::vector<std::int16_t>& raw, int rate, int channels, const std::string& name) {
    std::ofstream(path(name + ".raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(2 * raw.size()));
    const std::string cmd = "sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " + std::to_string(channels) +
                            " " + path(name + ".raw") + " " + path(name + ".wav");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  to_wav(mono_raw, 8000, 1, "mono");
  to_wav(stereo_raw, 44100, 2, "stereo");
  const world::Wav mono = world::read_wav(path("mono.wav"));
  EXPECT_EQ(mono.rate, 8000u);
  EXPECT_EQ(mono.channels, 1u);
  EXPECT_EQ(mono.samples, mono_raw);
  world::WavSource source(mono);
  std::vector<std::int16_t> frames(12, 7);
  source.read(frames.data(), 6, 48828.125);
  EXPECT_EQ(frames, (std::vector<std::int16_t>{1000, 1000, -2000, -2000, 3000, 3000, 32767, 32767, 0, 0, 0, 0}))
      << "mono feeds both channels; after its last frame the input is silent";
  const world::Wav stereo = world::read_wav(path("stereo.wav"));
  EXPECT_EQ(stereo.rate, 44100u);
  EXPECT_EQ(stereo.channels, 2u);
  EXPECT_EQ(stereo.samples, stereo_raw);
}

TEST_F(AudioFiles, SinkFileIsOneSoxReadsWithTheBoardsRateAndEveryFrame) {
  {
    world::WavSink sink(path("out.wav"));
    std::vector<std::int16_t> s{1, -1, 2, -2, 3, -3};
    sink.write(s.data(), 3, 48828.125);
    sink.write(s.data(), 2, 48828.125);
    EXPECT_EQ(sink.frames(), 5u);
  }
  EXPECT_EQ(bt_test::command_output("soxi -r " + path("out.wav")), "48828\n");
  EXPECT_EQ(bt_test::command_output("soxi -c " + path("out.wav")), "2\n");
  EXPECT_EQ(bt_test::command_output("soxi -s " + path("out.wav")), "5\n");
  const world::Wav back = world::read_wav(path("out.wav"));
  EXPECT_EQ(back.samples, (std::vector<std::int16_t>{1, -1, 2, -2, 3, -3, 1, -1, 2, -2}));
}

TEST_F(AudioFiles, SinkThatCannotBeWrittenIsAnErrorNamingTheFile) {
  try {
    world::WavSink sink(path("no/such/dir/out.wav"));
    FAIL() << "no error";
  } catch (const world::AudioFileError& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/dir/out.wav"), std::string::npos);
  }
}

std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  return "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * 2) +
         le16(static_cast<std::uint16_t>(channels * 2)) + le16(bits);
}
std::string riff(const std::string& chunks) { return "RIFF" + le32(4 + static_cast<std::uint32_t>(chunks.size())) + "WAVE" + chunks; }

struct BadFile {
  const char* name;
  std::string bytes;
  const char* why;
};
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class BadWav : public AudioFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadWav, IsRefusedWithItsNameAndWhy) {
  const BadFile& b = GetParam();
  write_bytes("bad.wav", b.bytes);
  try {
    world::read_wav(path("bad.wav"));
    FAIL() << "accepted";
  } catch (const world::AudioFileError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(path("bad.wav")), std::string::npos) << what;
    EXPECT_NE(what.find(b.why), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadWav,
    ::testing::Values(
        // not RIFF at all
        BadFile{"Text", "hello, this is not a sound", "not a WAV file"},
        // shorter than a RIFF header
        BadFile{"Empty", "", "not a WAV file"},
        // 8-bit samples
        BadFile{"EightBit", riff(fmt(1, 1, 8000, 8) + "data" + le32(2) + "ab"), "not 16-bit PCM"},
        // floating point samples
        BadFile{"Float", riff(fmt(3, 1, 8000, 16) + "data" + le32(2) + "ab"), "not 16-bit PCM"},
        // six channels
        BadFile{"SixChannels", riff(fmt(1, 6, 8000, 16) + "data" + le32(12) + std::string(12, 'x')), "not mono or stereo"},
        // a data chunk that claims more than the file holds
        BadFile{"DataPastTheEnd", riff(fmt(1, 2, 8000, 16) + "data" + le32(0x7FFFFFF0) + "abcd"), "past the end"},
        // data before any format
        BadFile{"DataFirst", riff("data" + le32(4) + "abcd" + fmt(1, 2, 8000, 16)), "data before the format"},
        // a format chunk cut short
        BadFile{"ShortFormat", riff("fmt " + le32(6) + "abcdef"), "format chunk too short"},
        // a format and no data
        BadFile{"NoData", riff(fmt(1, 2, 8000, 16)), "no data chunk"}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return i.param.name; });

// Sizes the file declares for its chunks, against what the file holds: each is refused or read,
// never read past the end.
struct DeclaredSize {
  const char* name;
  std::string bytes;
  const char* why;  // nullptr: read, with `samples` samples
  std::size_t samples = 0;
};
void PrintTo(const DeclaredSize& d, std::ostream* os) { *os << d.name; }

class WavDeclaredSizes : public AudioFiles, public ::testing::WithParamInterface<DeclaredSize> {};

TEST_P(WavDeclaredSizes, AreCheckedAgainstTheFile) {
  const DeclaredSize& d = GetParam();
  write_bytes("sized.wav", d.bytes);
  if (d.why == nullptr) {
    EXPECT_EQ(world::read_wav(path("sized.wav")).samples.size(), d.samples);
    return;
  }
  try {
    world::read_wav(path("sized.wav"));
    FAIL() << "accepted";
  } catch (const world::AudioFileError& e) {
    EXPECT_NE(std::string(e.what()).find(d.why), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WavDeclaredSizes,
    ::testing::Values(
        // 45 bytes: a last chunk of odd size whose pad byte is left out (the walk used to step past
        // the end and read on without bound)
        DeclaredSize{"OddLastChunkWithoutPad", riff(fmt(1, 1, 8000, 16) + "LIST" + le32(1) + "x"), "no data chunk"},
        // the same with its pad byte
        DeclaredSize{"OddLastChunkWithPad", riff(fmt(1, 1, 8000, 16) + "LIST" + le32(1) + "x" + std::string(1, '\0')),
                     "no data chunk"},
        // an odd chunk, its pad, then the data: read
        DeclaredSize{"OddChunkThenData", riff(fmt(1, 1, 8000, 16) + "LIST" + le32(3) + "xyz" + std::string(1, '\0') +
                                             "data" + le32(4) + "abcd"),
                     nullptr, 2},
        // an odd data chunk at the end without its pad: the whole samples in it
        DeclaredSize{"OddDataWithoutPad", riff(fmt(1, 1, 8000, 16) + "data" + le32(5) + "abcde"), nullptr, 2},
        // a chunk header cut short at the end
        DeclaredSize{"CutChunkHeader", riff(fmt(1, 1, 8000, 16) + "LIS"), "no data chunk"},
        // a chunk that claims 4 GiB
        DeclaredSize{"ChunkOfFourGiB", riff(fmt(1, 1, 8000, 16) + "LIST" + le32(0xFFFFFFFF) + "x"), "past the end"},
        // a format chunk that claims more than the file
        DeclaredSize{"FormatPastTheEnd", riff("fmt " + le32(0xFFFFFFF0) + std::string(16, 'x')), "past the end"},
        // the RIFF header alone
        DeclaredSize{"HeaderAlone", riff(""), "no format chunk"}),
    [](const ::testing::TestParamInfo<DeclaredSize>& i) { return i.param.name; });

TEST_F(AudioFiles, MissingOrOversizedFileIsAnErrorNamingIt) {
  EXPECT_THROW(world::read_wav(path("absent.wav")), world::AudioFileError);
  // A sparse file past the limit: refused before a byte of it is read.
  std::filesystem::resize_file((std::ofstream(path("huge.wav")), path("huge.wav")), world::kMaxWavBytes + 1);
  try {
    world::read_wav(path("huge.wav"));
    FAIL() << "accepted";
  } catch (const world::AudioFileError& e) {
    EXPECT_NE(std::string(e.what()).find("huge.wav"), std::string::npos) << e.what();
  }
}

TEST(Sine, KeepsItsPhaseAcrossReadsAndPeaksAtItsLevel) {
  world::SineSource one(1000, 0.5), split(1000, 0.5);
  std::vector<std::int16_t> whole(2 * 480), parts(2 * 480);
  one.read(whole.data(), 480, 48000);
  split.read(parts.data(), 100, 48000);
  split.read(parts.data() + 200, 380, 48000);
  // Within a read the phase turns step by step: a sample may round the other way.
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_NEAR(whole[i], parts[i], 1) << "sample " << i;
  EXPECT_NEAR(whole[2 * 12], 16384, 1) << "a quarter period at 1 kHz and 48 kHz: the peak";
  EXPECT_EQ(whole[2 * 12 + 1], whole[2 * 12]);
  EXPECT_NEAR(whole[2 * 24], 0, 1);
  EXPECT_NEAR(whole[2 * 36], -16384, 1);
}

TEST(Sine, ThePhaseRemainderIsFmodToTheBit) {
  // The phases a sine asks for over days of frames, and values that sit next to whole turns,
  // where a rounded quotient is one too many.
  const double turn = 2 * std::numbers::pi;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anywhere(0.0, 1e9);
  std::vector<double> xs = {0.0, turn, 2 * turn, 1e6 * turn, std::nextafter(1e6 * turn, 0.0),
                            std::nextafter(1e6 * turn, 1e300), 0x1p52 * turn, 1e300};
  for (int i = 0; i < 200000; ++i) xs.push_back(anywhere(random));
  for (std::uint64_t n = 1; n < 1000000000000ull; n = n * 3 + 1) {
    xs.push_back(std::nextafter(static_cast<double>(n) * turn, 0.0));
    xs.push_back(static_cast<double>(n) * turn);
  }
  for (double x : xs) {
    const double want = std::fmod(x, turn), got = world::exact_fmod(x, turn);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << std::hexfloat << x;
  }
}

TEST(Sine, SamplesAreLroundOfTheRotationToTheBit) {
  // The rotation within a read, rounded as std::lround does: WAV files recorded by earlier builds
  // must stay byte for byte what they were.
  struct Case {
    double hz, level, rate;
    std::size_t frames;  // per read
  };
  const Case cases[] = {
      {1000, 0.5, 48828.125, 128},     // the bench
      {1000, 1.0, 48828.125, 128},     // full scale
      {12000, 0.5 / 32767, 48000, 128},  // a quarter turn a frame at a level of half a step: exact halves
      {440, 0.3, 44100, 128},          // another rate, every sample a fraction
      {1000, 1.5, 48000, 128},         // above full scale (no scenario asks it): wraps as the cast does
      {1000, 0.5, 48000, 127},         // reads that are not whole groups of four frames
      {1000, 0.5, 48000, 3},           // reads shorter than a group
  };
  for (const Case& c : cases) {
    world::SineSource sine(c.hz, c.level);
    std::vector<std::int16_t> got(2 * c.frames);
    const double step = 2 * std::numbers::pi * c.hz / c.rate;
    for (std::uint64_t start = 0; start < 20000; start += c.frames) {
      sine.read(got.data(), c.frames, c.rate);
      const double phase = std::fmod(static_cast<double>(start) * step, 2 * std::numbers::pi);
      double re = std::cos(phase), im = std::sin(phase);
      for (std::size_t i = 0; i < c.frames; ++i) {
        const auto want = static_cast<std::int16_t>(std::lround(c.level * 32767.0 * im));
        ASSERT_EQ(got[2 * i], want) << c.hz << " Hz, frame " << start + i;
        ASSERT_EQ(got[2 * i + 1], want);
        const double next_re = re * std::cos(step) - im * std::sin(step);
        im = re * std::sin(step) + im * std::cos(step);
        re = next_re;
      }
    }
  }
  // Halves round away from zero: 0.5 is 1 and -0.5 is -1.
  world::SineSource quarter(12000, 0.5 / 32767);
  std::vector<std::int16_t> four(8);
  quarter.read(four.data(), 4, 48000);
  EXPECT_EQ(four, (std::vector<std::int16_t>{0, 0, 1, 1, 0, 0, -1, -1}));
}

}  // namespace
