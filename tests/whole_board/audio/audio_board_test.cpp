// The audio test on the whole board through the boardtest command: the codec's identification on
// the console for the codecs a station can meet, and the loop-back heard through a WAV sink,
// checked with sox: a sine comes back at its frequency, a WAV file comes back sample for sample,
// one transfer late.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "run_board.h"
#include "temp_dir.h"
#include "world/audio.h"

namespace {

// One transfer: 16384 samples, two per frame.
constexpr std::size_t kTransferFrames = 8192;

struct IdCase {
  const char* name;
  const char* scenario;
  const char* line;  // the identification line
  bool error;        // followed by the error line
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class CodecIdentity : public ::testing::TestWithParam<IdCase> {};

TEST_P(CodecIdentity, ConsoleShowsTheIdAndRevisionAndRejectsAnyOtherCodec) {
  const IdCase& c = GetParam();
  const bt_test::BoardRun bench = bt_test::run_board("", {"--until", "3"});
  const bt_test::BoardRun r = bt_test::run_board(c.scenario, {"--until", "3"});
  EXPECT_NE(r.console.find(std::string(c.line) + "\r\n"), std::string::npos) << r.console;
  const std::string error = std::string(c.line) + "\r\nNAU88C22 codec ID ERROR\r\n";
  EXPECT_EQ(r.console.find(error) != std::string::npos, c.error) << r.console;
  // Whatever the codec, the rest of the board comes to the bench's verdicts (a little earlier
  // without the configuration writes).
  for (int i = 0; i < 11; ++i) EXPECT_EQ(bt_test::row(r, i).at("text"), bt_test::row(bench, i).at("text"));
  EXPECT_EQ(r.report.at("halt"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecIdentity,
    ::testing::Values(
        // the bench's codec
        IdCase{"Bench", "", "NAU88C22 codec ID: 1a, rev: 7f", false},
        // nothing answers on I2C1: both reads leave 0
        IdCase{"Absent", "audio: {codec: absent}\n", "NAU88C22 codec ID: 00, rev: 00", true},
        // the right part at another silicon revision
        IdCase{"Revision7E", "audio: {codec_revision: 0x7E}\n", "NAU88C22 codec ID: 1a, rev: 7e", true},
        // another part of the family
        IdCase{"Id1B", "audio: {codec_id: 0x1B}\n", "NAU88C22 codec ID: 1b, rev: 7f", true}),
    [](const ::testing::TestParamInfo<IdCase>& i) { return i.param.name; });

class Loopback : public bt_test::TempDirTest {
 protected:
  // sox's rough frequency of the left channel from `from` seconds on.
  static double rough_frequency(const std::string& wav, double from) {
    const std::string out = bt_test::command_output("sox " + wav + " -n remix 1 trim " + std::to_string(from) + " stat 2>&1");
    const auto at = out.find("Rough   frequency:");
    return at == std::string::npos ? -1 : std::stod(out.substr(at + 18));
  }
};

TEST_F(Loopback, SineComesBackAtItsFrequencyOneTransferLate) {
  const bt_test::BoardRun r =
      bt_test::run_board("audio: {sine_hz: 1000, sine_level: 0.5}\n", {"--until", "2", "--audio-out", path("sink.wav")});
  ASSERT_EQ(r.report.at("halt"), nullptr);
  EXPECT_EQ(bt_test::command_output("soxi -r " + path("sink.wav")), "48828\n") << "200 MHz / (256 x 16)";
  EXPECT_NEAR(rough_frequency(path("sink.wav"), 0.2), 1000, 10);
  // The first transfer plays what the SDRAM test left in the buffer (its last pattern, zeros);
  // the sine, which starts at zero, follows.
  const world::Wav sink = world::read_wav(path("sink.wav"));
  std::size_t first = 0;
  while (first < sink.samples.size() / 2 && sink.samples[2 * first] == 0) ++first;
  EXPECT_EQ(first, kTransferFrames + 1);
}

TEST_F(Loopback, WavSourceComesBackSampleForSampleOneTransferLate) {
  // sox's own two-tone stereo file, an odd rate on purpose: samples go one per frame.
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + path("source.wav") +
                         " synth 1.5 sine 440 sine 660 vol 0.7 2>/dev/null").c_str()), 0);
  const std::string scenario = "audio: {source: " + path("source.wav") + ", sink: " + path("sink.wav") + "}\n";
  const bt_test::BoardRun r = bt_test::run_board(scenario, {"--until", "2"});
  ASSERT_EQ(r.report.at("halt"), nullptr);
  const world::Wav source = world::read_wav(path("source.wav"));
  const world::Wav sink = world::read_wav(path("sink.wav"));
  ASSERT_GT(sink.samples.size(), 2 * (kTransferFrames + 60000));
  for (std::size_t i = 0; i < source.samples.size() && 2 * kTransferFrames + i < sink.samples.size(); ++i) {
    ASSERT_EQ(sink.samples[2 * kTransferFrames + i], source.samples[i]) << "sample " << i;
  }
}

TEST_F(Loopback, CodecThatStopsAnsweringAfterItsIdentificationGoesUnnoticedAndStaysSilent) {
  // Its reset, the first write and the two identification reads (two transfers each) are answered;
  // every configuration write after them is not, and the task does not look.
  const bt_test::BoardRun r =
      bt_test::run_board("audio: {codec_answers: 6}\n", {"--until", "2", "--audio-out", path("sink.wav")});
  ASSERT_EQ(r.report.at("halt"), nullptr);
  EXPECT_NE(r.console.find("NAU88C22 codec ID: 1a, rev: 7f\r\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const world::Wav sink = world::read_wav(path("sink.wav"));
  ASSERT_GT(sink.samples.size(), 4 * kTransferFrames) << "the transfers run on";
  for (std::size_t i = 0; i < sink.samples.size(); ++i) ASSERT_EQ(sink.samples[i], 0) << "sample " << i;
}

TEST_F(Loopback, ClockThatStopsLeavesTheTransferUnfinishedAndTheOutputEndsWithNothingReported) {
  const bt_test::BoardRun bench = bt_test::run_board("", {"--until", "3"});
  const bt_test::BoardRun r =
      bt_test::run_board("audio: {clock_stops_at_ms: 1000}\n", {"--until", "3", "--audio-out", path("sink.wav")});
  ASSERT_EQ(r.report.at("halt"), nullptr);
  EXPECT_EQ(r.console, bench.console);
  EXPECT_EQ(r.report.at("rows"), bench.report.at("rows"));
  // Every frame up to the stop, none after: under a second of them (the port starts after the
  // codec set-up), and more than the first transfer.
  const world::Wav sink = world::read_wav(path("sink.wav"));
  EXPECT_LT(sink.samples.size() / 2, 48829u);
  EXPECT_GT(sink.samples.size() / 2, 2 * kTransferFrames);
  const bt_test::BoardRun refused = bt_test::run_board("audio: {clock_stops_at_ms: -1}\n");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("audio.clock_stops_at_ms"), std::string::npos) << refused.err;
}

using AudioScenario = bt_test::TempDirTest;

TEST_F(AudioScenario, BadSourceOrSinkIsRefusedBeforeTheBoardStartsNamingTheFile) {
  const std::string text = path("not-a-wav.wav");
  std::ofstream(text) << "not a sound";
  const bt_test::BoardRun bad = bt_test::run_board("audio:\n  source: " + text + "\n");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find(text), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("audio.source"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.console.empty());
  const bt_test::BoardRun unwritable = bt_test::run_board("", {"--audio-out", "/no/such/dir/out.wav"});
  EXPECT_EQ(unwritable.exit_code, 2);
  EXPECT_NE(unwritable.err.find("/no/such/dir/out.wav"), std::string::npos) << unwritable.err;
}

}  // namespace
