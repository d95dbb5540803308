// SPI2 as the I2S2 serial audio port, bus master, full duplex: it drives the bit and frame clocks
// (and the master clock when its output is on) and, every frame, sends a left and a right sample
// to the codec and receives one of each from it.
//
// The frame rate follows from the kernel clock and the divider the driver programs (2 x I2SDIV +
// ODD): kernel / (256 x divider) with the master clock output on, kernel / (2 x channel bits x
// divider) without it. With 200 MHz and the 48 kHz setting that is 48828.125 frames per second.
// Frames run from the moment the port is enabled until it is disabled; a frame cut short by the
// disable is lost. With its DMA requests on, the port asks its transmit stream for the two samples
// of each frame and hands the two it received to its receive stream. A sample that no stream
// gives is sent as zero (underrun flag), one that no stream takes is lost (overrun flag); either
// flag raises the port's interrupt line while its error interrupts are enabled. A clock that
// stops (the kernel clock lost) stops the frames for good: the frame under way is lost, and the
// port stays enabled with nothing moving, so its streams wait for ever.
//
// Host note: frames move in blocks of up to kBlockFrames at the board time of the block's last
// frame, and a block ends where a stream will raise its half or full flag, so the DMA interrupts
// come at the frame they belong to; an underrun or overrun is noticed at the end of its block.
// Disabling the port catches up with the frames that ended before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/dma_mux.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

enum class I2sStandard { Philips, MsbJustified, LsbJustified, PcmShort, PcmLong };

// The frame format on the lines, as the codec sees it.
struct I2sFormat {
  I2sStandard standard = I2sStandard::Philips;
  unsigned data_bits = 16;
  unsigned channel_bits = 16;
  double frame_rate = 0;  // frames per second
  bool master_clock = false;
};

// What the port sees of the codec on its data lines.
class I2sCodecPort {
 public:
  virtual ~I2sCodecPort() = default;
  // `frames` frames: the samples the master sends (left, right, left, ...) and, into `from_codec`,
  // the ones the codec sends back (every one of them).
  virtual void frames(const I2sFormat& format, const std::int16_t* to_codec, std::int16_t* from_codec,
                      std::size_t frames) = 0;
};

struct I2sConfig {
  I2sStandard standard = I2sStandard::Philips;
  unsigned data_bits = 16;
  unsigned channel_bits = 16;
  bool master_clock_out = false;
  unsigned divider = 2;  // 2 x I2SDIV + ODD
};

class I2s {
 public:
  static constexpr std::uint32_t kOverrun = 1u << 6, kUnderrun = 1u << 4;
  static constexpr std::size_t kBlockFrames = 128;

  I2s(sim::EventQueue& timeline, DmaMux& mux, unsigned rx_request, unsigned tx_request, sim::IrqLine irq,
      std::function<double()> kernel_clock_hz);
  ~I2s();
  I2s(const I2s&) = delete;
  I2s& operator=(const I2s&) = delete;

  void connect(I2sCodecPort* codec) { codec_ = codec; }
  // The clock stops for good at board time `at`.
  void stop_clock_at(sim::Time at);
  bool clock_stopped() const { return clock_stopped_; }

  // ---- set-up: refused (false) while enabled
  bool configure(const I2sConfig& c);
  const I2sConfig& config() const { return config_; }
  void set_dma(bool rx, bool tx) { rx_dma_ = rx, tx_dma_ = tx; }
  void set_error_interrupts(bool on);

  // ---- run
  void enable();
  void disable();
  bool enabled() const { return enabled_; }
  double frame_rate() const;
  std::uint32_t status() const { return status_; }
  void clear(std::uint32_t flags) { status_ &= ~flags; }
  std::uint64_t frames_clocked() const { return frames_; }

 private:
  class Port : public DmaPort {
   public:
    explicit Port(std::vector<std::int16_t>& samples) : samples_(samples) {}
    bool dma_read(unsigned bytes, std::uint32_t* value) override;
    bool dma_write(unsigned bytes, std::uint32_t value) override;
    std::size_t dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) override;
    std::size_t dma_write_block(unsigned bytes, const std::uint8_t* in, std::size_t n) override;
    bool block_reads_whole() const override { return true; }
    std::size_t at = 0;  // next sample of `samples_` to give or fill

   private:
    std::vector<std::int16_t>& samples_;
  };

  sim::Time frame_end(std::uint64_t frame) const;
  void schedule_block();
  void run_frames(std::size_t n);
  // Moves the frames that ended before now and stops the block in progress.
  void catch_up();
  void raise(std::uint32_t flags);

  sim::EventQueue& timeline_;
  DmaMux& mux_;
  unsigned rx_request_, tx_request_;
  sim::IrqLine irq_;
  std::function<double()> kernel_clock_hz_;
  I2sCodecPort* codec_ = nullptr;
  I2sConfig config_;
  bool rx_dma_ = false, tx_dma_ = false;
  bool error_interrupts_ = false;
  bool enabled_ = false;
  std::uint32_t status_ = 0;
  // The running clock: when it started, its rate, and the frames since then already moved.
  sim::Time start_ = 0;
  double rate_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t event_ = 0;
  std::uint64_t frames_ = 0;
  bool clock_stopped_ = false;
  std::uint64_t stop_event_ = 0;
  std::vector<std::int16_t> tx_, rx_;
  Port tx_port_{tx_}, rx_port_{rx_};
};

}  // namespace dev
