// Audio: SPI2 as the I2S2 serial audio port on DMA1's requests, and the NAU88C22 codec on I2C1
// and I2S2, with its input driven by a sine or a WAV file and its headphone output recorded into
// a WAV file when one is named.
#pragma once

#include <memory>
#include <string>

#include "board/part.h"
#include "devices/i2s.h"
#include "devices/nau88c22.h"
#include "world/audio.h"

namespace sim {

class AudioPart : public Part {
 public:
  struct Config {
    bool codec_present = true;
    dev::Nau88c22Config codec;
    Time clock_stops_at = kNever;  // the I2S2 clock stops for good at this board time
    double sine_hz = 1000.0;
    double sine_level = 0.5;
    // A WAV file in place of the sine, read when the scenario is; null: the sine.
    std::shared_ptr<const world::Wav> source;
    std::string source_file;  // where it was read from: no output may replace it
    // Where the headphone output is recorded; empty: nowhere.
    std::string sink;
  };

  explicit AudioPart(Board& board);
  // Makes the sink's file: only a run that starts writes it (throws AudioFileError when it cannot).
  void power_on() override;

  dev::I2s& i2s() { return *i2s_; }
  // Null when the scenario takes the codec off the board.
  dev::Nau88c22* codec() { return codec_.get(); }
  // Null when nothing records the headphone output.
  world::WavSink* sink() { return sink_.get(); }

 private:
  std::unique_ptr<dev::I2s> i2s_;
  std::unique_ptr<dev::Nau88c22> codec_;
  std::unique_ptr<dev::CodecInput> input_;
  std::unique_ptr<world::WavSink> sink_;
  std::string sink_file_;
};

}  // namespace sim
