// The OV5640 camera sensor: its control port on I2C (address 0x3C, 16-bit register addresses,
// bytes to consecutive registers) and its 8-bit parallel output.
//
// Registers that act (the rest keep what is written and read back 0 until then):
//   0x300A, 0x300B  chip ID, high and low byte (0x56 0x40), read-only
//   0x3008          system control: bit 7 software reset (every register back to its power-on value;
//                   the bit clears itself), bit 6 power down; power-on value 0x42
//   0x3808-0x380B   output width (12 bits) and height (11 bits); power-on 2592 x 1944
//   0x4300          output format: 0x6F RGB565 low byte first ({g2..g0 b4..b0} {r4..r0 g5..g3}),
//                   0x61 RGB565 high byte first, 0x3X YUV422 (Y U Y V); anything else one byte of
//                   luma per pixel; power-on 0x30
//   0x4740          polarity: bit 5 pixel clock (1: data steady at the rising edge), bit 1 HREF
//                   active high, bit 0 VSYNC active high; power-on 0x20
// While powered up it streams, at its frame rate, frames of the size and format those registers
// hold when each frame starts: VSYNC, then the lines evenly over nine tenths of the frame time with
// half the vertical blanking before them and half after, and the frame's end when the next one
// starts. Powered down, or held in
// reset, it streams nothing; a sensor that stops streaming stops where it is, mid-frame.
//
// Host note: what is in front of the lens comes from a CameraScene. The sensor makes the data of a
// frame only if the interface listens when the frame starts, and hands its lines over in groups of
// kLinesPerGroup, at the time the group's last line ends.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "devices/dcmi.h"
#include "devices/i2c.h"
#include "sim/events.h"

namespace dev {

// What is in front of the lens: row `y` of the picture of frame number `frame` (which started at
// board time `at`), at the size the sensor puts out, as `width` RGB triples.
class CameraScene {
 public:
  virtual ~CameraScene() = default;
  virtual void row(std::uint64_t frame, sim::Time at, int y, int width, int height, std::uint8_t* rgb) = 0;
  // True only when row y (y > 0) is surely the same as row y - 1: the sensor then need not make
  // it again. A scene may always say false.
  virtual bool same_as_row_before(std::uint64_t /*frame*/, sim::Time /*at*/, int /*y*/) const { return false; }
};

struct Ov5640Config {
  std::uint16_t chip_id = 0x5640;
  double frame_rate = 30.0;
  sim::Time stops_at = sim::kNever;  // the sensor stops streaming for good at this board time
};

class Ov5640 : public I2cRegisterTarget {
 public:
  static constexpr std::uint8_t kAddress = 0x3C;
  static constexpr int kLinesPerGroup = 16;

  Ov5640(sim::EventQueue& timeline, Ov5640Config config, CameraScene* scene);
  ~Ov5640() override;
  Ov5640(const Ov5640&) = delete;
  Ov5640& operator=(const Ov5640&) = delete;

  void connect(ParallelCameraInput* out) { out_ = out; }
  bool streaming() const { return streaming_; }
  std::uint64_t frames() const { return frame_; }
  int width() const;
  int height() const;
  std::uint8_t reg(std::uint16_t r) const;

 protected:
  std::uint8_t read_register(std::uint16_t reg) override;
  bool write_register(std::uint16_t reg, std::uint8_t value) override;

 private:
  struct Frame {
    int width = 0, height = 0;
    std::uint8_t format = 0;
    sim::Time start = 0;
    int next_line = 0;
  };

  void reset();
  void update_power();
  void start_frame();
  void emit_lines(sim::Time until);
  void stop_streaming();
  void cancel(std::uint64_t& event);
  sim::Time period() const { return period_; }
  sim::Time line_end(int line) const;
  std::size_t bytes_per_pixel(std::uint8_t format) const;
  void encode(const std::uint8_t* rgb, int width, std::uint8_t format, std::uint8_t* out) const;

  sim::EventQueue& timeline_;
  Ov5640Config config_;
  // The frame time, and the blanking and active parts of it that place each line's end.
  sim::Time period_;
  double active_, blank_;
  CameraScene* scene_;
  ParallelCameraInput* out_ = nullptr;
  std::unordered_map<std::uint16_t, std::uint8_t> regs_;
  bool streaming_ = false;
  bool stopped_ = false;  // the scenario's fault has struck
  sim::Time on_at_ = 0;   // when streaming began
  std::uint64_t frame_ = 0;
  Frame current_;
  bool capturing_ = false;  // the interface listened when this frame started
  std::uint64_t frame_event_ = 0, line_event_ = 0, stop_event_ = 0;
  // Two rows of colours (rgb_last_ holds the last one made) and the lines sent.
  std::vector<std::uint8_t> rgb_, bytes_;
  int rgb_last_ = 0;
  // The last line sent, encoded, and which line of which frame it was: the next group of lines
  // starts from it.
  std::vector<std::uint8_t> last_line_;
  struct LineKey {
    std::uint64_t frame = ~std::uint64_t{0};
    sim::Time start = 0;
    int y = -1, width = 0;
    std::uint8_t format = 0;
    bool operator==(const LineKey&) const = default;
  } last_line_of_;
};

}  // namespace dev
