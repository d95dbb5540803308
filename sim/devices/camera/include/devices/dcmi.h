// The digital camera interface (DCMI): a sensor's 8-bit parallel output captured into memory by
// DMA, with hardware synchronisation.
//
// The sensor drives a pixel clock, VSYNC, HSYNC (its HREF) and eight data lines. With the polarities
// the interface is set to, VSYNC or HSYNC at its "active" level marks blanking, and data is sampled
// on the pixel clock edge it is set to. The sensor's own polarity settings decide what it drives:
// VSYNC active (its pulse in the vertical blanking) high or low, HREF active (data valid) high or
// low, data steady at the rising or the falling edge. When the interface's VSYNC or HSYNC polarity
// does not fit the sensor's, it never sees a frame's data; when its pixel clock edge does not, it
// samples each byte while the next one is being put on the lines: every captured byte is the one
// before it.
//
// Bytes are packed four to a 32-bit word, first byte lowest, and each word raises the DMA
// request. A capture starts at the first frame start after it is enabled; in snapshot mode it ends
// with that frame: the frame flag rises and capture stops. Disabling the interface ends a capture
// where it is. A word that no stream takes is lost and raises the overrun flag. A flag raises the
// interface's interrupt line while its interrupt is enabled.
//
// Host note: a sensor hands over whole lines (or groups of them) at the board time the last of them
// ends, and the interface raises their words as one block of requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/dma_mux.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

// What a sensor drives on the sync lines.
struct ParallelSync {
  bool vsync_active_high = true;  // its VSYNC pulse (in the blanking) is high
  bool href_active_high = true;   // data valid while HREF is high
  bool data_at_rising = true;     // data steady at the rising pixel clock edge
};

// The interface as a sensor's parallel output meets it.
class ParallelCameraInput {
 public:
  virtual ~ParallelCameraInput() = default;
  // Whether anything samples the lines now: a sensor need not make the data of a frame nobody takes.
  virtual bool listening() const = 0;
  virtual void frame_start(const ParallelSync& sync) = 0;
  // Lines of data in their order; `bytes` holds them one after the other.
  virtual void lines(const std::uint8_t* bytes, std::size_t n) = 0;
  virtual void frame_end() = 0;
};

struct DcmiConfig {
  bool hardware_sync = true;
  bool pclk_rising = true;
  bool vsync_high = true;  // VSYNC high is blanking
  bool hsync_high = true;  // HSYNC high is blanking
  unsigned data_bits = 8;
};

class Dcmi : public ParallelCameraInput {
 public:
  // Status and interrupt bits (the interface's raw status register's).
  static constexpr std::uint32_t kFrame = 1u << 0, kOverrun = 1u << 1;

  Dcmi(sim::EventQueue& timeline, DmaMux& mux, unsigned request, sim::IrqLine irq);
  ~Dcmi() override;
  Dcmi(const Dcmi&) = delete;
  Dcmi& operator=(const Dcmi&) = delete;

  void configure(const DcmiConfig& c) { config_ = c; }
  const DcmiConfig& config() const { return config_; }

  // ---- run
  void start(bool snapshot);
  void stop();
  bool capturing() const { return enabled_; }
  bool in_frame() const { return in_frame_; }
  std::uint32_t status() const { return status_; }
  void clear(std::uint32_t flags) { status_ &= ~flags; }
  void set_interrupts(std::uint32_t enable);
  std::uint32_t interrupts() const { return enable_; }
  std::uint64_t words_captured() const { return words_; }

  // ---- the sensor's side
  bool listening() const override { return enabled_; }
  void frame_start(const ParallelSync& sync) override;
  void lines(const std::uint8_t* bytes, std::size_t n) override;
  void frame_end() override;

 private:
  class DataRegister : public DmaPort {
   public:
    explicit DataRegister(Dcmi& d) : dcmi_(d) {}
    bool dma_read(unsigned bytes, std::uint32_t* value) override;
    bool dma_write(unsigned, std::uint32_t) override { return false; }
    std::size_t dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n) override;
    bool block_reads_whole() const override { return true; }

   private:
    Dcmi& dcmi_;
  };

  void raise(std::uint32_t flags);

  sim::EventQueue& timeline_;
  DmaMux& mux_;
  unsigned request_;
  sim::IrqLine irq_;
  DcmiConfig config_;
  DataRegister register_{*this};
  bool enabled_ = false;
  bool snapshot_ = false;
  bool in_frame_ = false;      // a frame is being captured
  bool sync_ok_ = false;       // this frame's sync lines fit the interface
  bool shifted_ = false;       // sampled on the wrong edge
  std::uint8_t last_byte_ = 0;
  std::uint32_t status_ = 0, enable_ = 0;
  std::uint64_t words_ = 0;
  // Bytes packed into words and waiting for the DMA; a partial word waits for the next line.
  std::vector<std::uint8_t> pending_;
  // What a block offers the stream while it is served (outside a block, nothing): the lines
  // themselves, or pending_.
  const std::uint8_t* offer_ = nullptr;
  std::size_t offer_size_ = 0;
  std::size_t taken_ = 0;  // bytes of the offer the stream has read during a block
};

}  // namespace dev
