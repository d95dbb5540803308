// SDMMC1 and the card slot behind it: the command path with its response time-outs, the card
// clock and bus width, polled data reads (SCR) and DMA block transfers that end through the
// interrupt line, with the data-path status flags the interrupt handler reads.
//
// The card itself is a world model behind SdCardPort: the controller only sees its responses and
// what it puts on the data lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

// A command's response: R1, R3, R6, R7 in r[0]; R2 (CID, CSD) in r[0..3], most significant first.
struct SdResponse {
  bool answered = false;  // false: no response, the controller's command time-out
  std::array<std::uint32_t, 4> r{};
};

// What the card does with one data block.
enum class SdData { Ok, CrcError, Silent };

// The card as the controller meets it on the CMD and DAT lines.
class SdCardPort {
 public:
  virtual ~SdCardPort() = default;
  virtual SdResponse command(std::uint8_t index, std::uint32_t arg) = 0;
  // Data phase of the last accepted read or write command, one block of `size` bytes at a time.
  virtual SdData read_block(std::uint8_t* out, std::size_t size) = 0;
  virtual SdData write_block(const std::uint8_t* in, std::size_t size) = 0;
  // The last block of the transfer has passed the data lines (the controller's data end).
  virtual void data_end() = 0;
  // Time from a read command to its first data block (the card's access time).
  virtual sim::Time access_time() const = 0;
  // Lines the card drives: the width it has been switched to (1 or 4).
  virtual int bus_width() const = 0;
};

class Sdmmc {
 public:
  // Data-path status flags (the driver's SDMMC_FLAG_... bits).
  static constexpr std::uint32_t kDataCrcFail = 1u << 1;
  static constexpr std::uint32_t kDataTimeout = 1u << 3;
  static constexpr std::uint32_t kDataEnd = 1u << 8;
  static constexpr std::uint32_t kBlockSize = 512;

  Sdmmc(sim::EventQueue& timeline, sim::IrqLine irq, std::function<std::uint32_t()> kernel_clock);
  Sdmmc(const Sdmmc&) = delete;
  Sdmmc& operator=(const Sdmmc&) = delete;

  // The slot: nullptr is an empty slot (every command times out). A card that leaves the slot
  // while a transfer runs leaves the data lines silent: the transfer ends by its data time-out.
  void insert(SdCardPort* card);
  SdCardPort* card() const { return card_; }

  // Clock: divider 0 passes the kernel clock through, n gives kernel / (2 n).
  void set_clock_divider(std::uint32_t div) { div_ = div; }
  std::uint32_t clock_divider() const { return div_; }
  double card_clock_hz() const;
  double kernel_clock_hz() const;
  void set_bus_width(int bits) { bus_width_ = bits; }
  int bus_width() const { return bus_width_; }

  // One command on the CMD line; `took` receives the bus time of the exchange.
  SdResponse command(std::uint8_t index, std::uint32_t arg, sim::Time* took);
  // A short polled data read (the SCR): false when the card sends nothing usable.
  bool read_polled(std::uint8_t* out, std::size_t size, sim::Time* took);

  // DMA transfers of whole blocks straight to or from the caller's memory. They end with
  // kDataEnd, kDataCrcFail or kDataTimeout and the interrupt line raised.
  void start_dma_read(std::uint8_t* dst, std::uint32_t blocks, std::uint32_t timeout_clocks);
  void start_dma_write(const std::uint8_t* src, std::uint32_t blocks, std::uint32_t timeout_clocks);
  bool transfer_active() const { return active_; }

  std::uint32_t status() const { return status_; }
  void clear(std::uint32_t flags) { status_ &= ~flags; }

  // Bytes moved by DMA so far (both directions), for the report and tests.
  std::uint64_t dma_bytes() const { return dma_bytes_; }
  std::uint64_t transfers() const { return transfers_; }
  // Commands sent on the CMD line so far.
  std::uint64_t commands() const { return commands_; }

 private:
  sim::Time bits(double n) const;  // time of n clock cycles on the card clock
  void finish(std::uint32_t flag);
  void start(bool read, std::uint8_t* dst, const std::uint8_t* src, std::uint32_t blocks,
             std::uint32_t timeout_clocks);

  sim::EventQueue& timeline_;
  sim::IrqLine irq_;
  std::function<std::uint32_t()> kernel_clock_;
  SdCardPort* card_ = nullptr;
  std::uint32_t div_ = 0;
  int bus_width_ = 1;
  bool active_ = false;
  std::uint64_t event_ = 0;
  std::uint32_t timeout_clocks_ = 0;  // of the running transfer
  std::uint32_t status_ = 0;
  std::uint64_t dma_bytes_ = 0;
  std::uint64_t transfers_ = 0;
  std::uint64_t commands_ = 0;
};

}  // namespace dev
