/*
 * Turns the scenario's audio settings and the --audio-out option into a serial audio port on SPI2,
 * a codec fed by a sine or a WAV file, and an optional recorder. The section reader and then the
 * option handler fill one Config, from which the constructor builds and connects the devices.
 * power_on creates the recording and finish_audio closes it when the run ends. The constructor
 * looks up RCC, DMAMUX1 and I2C1 by name, so the parts that add them have to be built before this
 * one.
 */
#include "parts/audio.h"

#include <fstream>

#include "board/board.h"
#include "devices/i2c.h"
#include "devices/rcc.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"
#include "stm32h7xx_hal_dma.h"

namespace sim {

namespace {

// The codec (present or absent, its ID and revision), when the I2S clock stops, the input (a sine
// or a WAV file) and the file that records the output.
void read_audio(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<AudioPart::Config>();
  if (auto codec = r.choice("codec", {"present", "absent"})) c.codec_present = *codec == "present";
  if (auto id = scenario::bounded<int>(r, "codec_id", 0, 0x1FF, "0 to 0x1FF (a 9-bit register)")) {
    c.codec.id = static_cast<std::uint16_t>(*id);
  }
  if (auto rev = scenario::bounded<int>(r, "codec_revision", 0, 0x1FF, "0 to 0x1FF (a 9-bit register)")) {
    c.codec.revision = static_cast<std::uint16_t>(*rev);
  }
  if (auto n = scenario::bounded<int>(r, "codec_answers", 0, 1000000000, "0 or more bus transfers")) {
    c.codec.answers = static_cast<std::uint64_t>(*n);
  }
  if (auto hz = scenario::bounded<double>(r, "sine_hz", 0.0, 24000.0, "0 to 24000 Hz")) c.sine_hz = *hz;
  if (auto level = scenario::bounded<double>(r, "sine_level", 0.0, 1.0, "0 to 1 (of full scale)")) {
    c.sine_level = *level;
  }
  if (auto ms = scenario::bounded<double>(r, "clock_stops_at_ms", 0.0, 86400e3, "0 to 86400000 ms")) {
    // Time counts nanoseconds. The product is taken as a double before the cast, so fractions of a
    // millisecond survive: 0.25 ms becomes 250000.
    c.clock_stops_at = static_cast<Time>(*ms * 1e6);
  }
  if (auto wav = r.input_file("source")) {
    try {
      c.source_file = *wav;
      // Copies of the Config share these samples through the pointer instead of duplicating them.
      c.source = std::make_shared<const world::Wav>(world::read_wav(c.source_file));
      // Charges the decoded size, two bytes a sample: 48000 samples count as 96000 bytes.
      r.charge(r.get("source"), r.key("source"), c.source->samples.size() * sizeof(std::int16_t));
    } catch (const world::AudioFileError& e) {
      r.fail(r.get("source"), r.key("source"), e.what());
    }
  }
  if (auto sink = r.output_file("sink")) c.sink = *sink;
}

// After the DMA part (its multiplexer) and the core part (I2C1, the kernel clock).
// The headphones: --audio-out overrides the scenario's audio.sink.
void configure_audio(const CommandValues& given, BoardConfig& config) {
  // An empty value leaves the scenario's sink in place, so the option can redirect a recording but
  // not switch it off.
  if (const std::string out = given_or(given, "--audio-out"); !out.empty()) config.get<AudioPart::Config>().sink = out;
}

void audio_inputs(BoardConfig& config, std::vector<std::string>& files) {
  files.push_back(config.get<AudioPart::Config>().source_file);
}

// What a sink named by the scenario may replace: a WAV file.
bool is_wav(const std::string& head) { return head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0; }

void audio_outputs(const CommandValues& given, BoardConfig& config, std::vector<OutputFile>& files) {
  // Labels the path by the same test configure_audio uses to choose it, so the label names the
  // setting the path came from.
  files.push_back({given_or(given, "--audio-out").empty() ? "audio.sink" : "--audio-out",
                   config.get<AudioPart::Config>().sink, is_wav});
}

void finish_audio(Board& board, RunEnd& end) {
  // A null sink means nothing was being recorded and counts as success; close is called only on a
  // sink that exists.
  if (auto* sink = board.part<AudioPart>().sink(); sink != nullptr && !sink->close()) {
    end.failed.push_back("cannot write the WAV file " + board.config().get<AudioPart::Config>().sink);
  }
}

const PartRegistrar registrar({.name = "audio",
                               .order = 900,
                               .sections = {{"audio", read_audio}},
                               .build = build_part<AudioPart>,
                               .uses = {"core", "dma"},
                               .command = {.options = {{"--audio-out",
                                                        "record the codec's headphone output into this WAV file", 20}},
                                           .configure = configure_audio,
                                           .inputs = audio_inputs,
                                           .outputs = audio_outputs,
                                           .finish = finish_audio},
                               .fail = {.setup = {"MX_I2S2_Init", "HAL_I2S_MspInit"}}});

}  // namespace

AudioPart::AudioPart(Board& board) {
  const Config& config = board.config().get<Config>();
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  // The clock is passed as a function, so the port can ask for the RCC's current rate instead of
  // keeping the one at construction. The function holds a reference, so the RCC has to outlive the
  // port.
  i2s_ = std::make_unique<dev::I2s>(board.cpu().events(), devices.get<dev::DmaMux>("DMAMUX1"), DMA_REQUEST_SPI2_RX,
                                    DMA_REQUEST_SPI2_TX, board.cpu().irq(SPI2_IRQn),
                                    [&rcc] { return static_cast<double>(rcc.spi123_kernel()); });
  devices.add("SPI2", i2s_.get());
  if (config.clock_stops_at != kNever) i2s_->stop_clock_at(config.clock_stops_at);
  sink_file_ = config.sink;
  // Without a codec the port is still registered, but nothing is attached to I2C1 or connected to
  // the port. sink_file_ is already set, so power_on creates the recording file even then.
  if (!config.codec_present) return;
  codec_ = std::make_unique<dev::Nau88c22>(config.codec);
  if (config.source) {
    input_ = std::make_unique<world::WavSource>(*config.source);
  } else {
    input_ = std::make_unique<world::SineSource>(config.sine_hz, config.sine_level);
  }
  // The codec gets a plain pointer and input_ keeps ownership. input_ is declared after codec_ and
  // so destroyed first; the codec must not use its input while it is being destroyed.
  codec_->plug_input(input_.get());
  devices.get<dev::I2cBus>("I2C1").attach(dev::Nau88c22::kAddress, codec_.get());
  i2s_->connect(codec_.get());
}

void AudioPart::power_on() {
  if (sink_file_.empty()) return;
  sink_ = std::make_unique<world::WavSink>(sink_file_);
  if (codec_) codec_->plug_output(sink_.get());
}

}  // namespace sim
