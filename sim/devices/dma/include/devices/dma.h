// One DMA controller (DMA1 or DMA2) with its eight streams, as the driver programs them.
//
// A stream moves data items between a peripheral's data register and memory (or between two
// memory areas), in the direction, widths, increments and mode it was configured with. The number
// of items (NDTR, counted in peripheral-width items) counts down as items move; when it reaches
// half the programmed count the half-transfer flag rises, at zero the transfer-complete flag. A
// normal stream then disables itself; a circular one reloads its count and starts again at the
// start of its buffer. A flag whose interrupt is enabled raises the stream's interrupt line.
//
// Peripheral streams move one item, or one peripheral burst, per request of the peripheral that
// their multiplexer channel selects (see dma_mux.h), at the board time of the request; a block of
// requests moves as many items, in bulk. A
// memory-to-memory stream needs no request: once enabled it runs at the bus rate, one item every
// kItemTime, and while several run on one controller the one of highest priority (then lowest
// stream number) has the bus and the others wait.
//
// The FIFO (16 bytes) packs and unpacks when the peripheral and memory widths differ. Towards
// memory it is emptied each time it holds its threshold (a quarter to all of it), so memory sees
// the data in threshold-sized pieces; the end of the transfer, and a stop, empty what is left.
// Without the FIFO (direct mode) every item goes straight through and the memory width is the
// peripheral width, as the hardware forces it; memory-to-memory streams always use the FIFO and
// are never circular.
//
// Disabling a running stream stops it where it is: the count shows the items not moved, the
// transfer-complete flag rises, and data already in the FIFO still reach memory. An access that
// nothing answers (memory the bus does not reach, a peripheral that is gone) stops the stream with
// the transfer-error flag, the count again showing what was left.
//
// Host note: a memory-to-peripheral stream reads memory just before each item leaves, not ahead
// of the requests as the FIFO's prefetch does; memory-to-memory items move in lumps at the board
// times where something looks (the count, a stop, the half and full points), each lump exactly
// what the bus rate allows by then. Requests never compete with each other (each is served in
// the call that raises it), so priority only orders memory-to-memory streams. The FIFO and
// direct-mode error flags exist but nothing raises them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/dma_memory.h"
#include "devices/dma_mux.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

enum class DmaDirection { PeriphToMemory, MemoryToPeriph, MemoryToMemory };

struct DmaStreamConfig {
  DmaDirection direction = DmaDirection::PeriphToMemory;
  unsigned periph_width = 1;  // bytes: 1, 2 or 4
  unsigned mem_width = 1;
  bool periph_inc = false;    // only a memory source moves; a port is one register
  bool mem_inc = false;
  bool circular = false;
  unsigned priority = 0;      // 0 (low) to 3 (very high)
  bool fifo = false;          // false: direct mode
  unsigned fifo_threshold = 4;  // quarters of the FIFO: 1 to 4
  unsigned mem_burst = 1;     // beats: 1, 4, 8 or 16
  unsigned periph_burst = 1;

  // The hardware's rules: widths and bursts it knows, and FIFO bursts that fit the threshold.
  bool valid() const;
};

class Dma;

class DmaStream {
 public:
  // Status and interrupt-enable bits, at their places in the stream's six-bit status field.
  static constexpr std::uint32_t kFe = 1u << 0, kDme = 1u << 2, kTe = 1u << 3, kHt = 1u << 4,
                                 kTc = 1u << 5;
  static constexpr std::uint32_t kAllFlags = kFe | kDme | kTe | kHt | kTc;
  static constexpr std::uint32_t kMaxItems = 0xFFFF;
  static constexpr std::size_t kFifoBytes = 16;

  DmaStream(Dma& dma, unsigned index, sim::IrqLine irq);
  ~DmaStream();
  DmaStream(const DmaStream&) = delete;
  DmaStream& operator=(const DmaStream&) = delete;

  unsigned index() const { return index_; }

  // ---- set-up: refused (false) while the stream is enabled, or for what the hardware forbids
  bool configure(const DmaStreamConfig& c);
  const DmaStreamConfig& config() const { return config_; }
  // Source and destination as the driver gives them: the peripheral side (a memory address in a
  // memory-to-memory stream) and the memory side; `items` from 0 to kMaxItems.
  bool set_transfer(std::uintptr_t periph, std::uintptr_t memory, std::uint32_t items);
  std::uintptr_t periph_address() const { return periph_; }
  std::uintptr_t memory_address() const { return memory_; }
  void set_interrupts(std::uint32_t enable);
  std::uint32_t interrupts() const { return enable_; }

  // ---- run
  void enable();
  void disable();
  bool enabled() const { return enabled_; }
  // NDTR: items still to move in this round.
  std::uint32_t count();
  std::uint32_t status() const { return status_; }
  void clear(std::uint32_t flags) { status_ &= ~flags; }

  // ---- request side: one request from the selected peripheral; false when not taken
  bool serve();
  // `n` requests in a row, as `n` calls of serve(); how many were taken.
  std::size_t serve_block(std::size_t n);
  // Requests this stream takes before it raises its half or full flag; 0 when it takes none.
  std::uint32_t requests_until_flag() const;

 private:
  friend class Dma;
  bool memory_to_memory() const { return config_.direction == DmaDirection::MemoryToMemory; }
  // Memory-to-memory streams always go through the FIFO; without it the memory width is the
  // peripheral's.
  bool uses_fifo() const { return config_.fifo || memory_to_memory(); }
  unsigned mem_width() const { return uses_fifo() ? config_.mem_width : config_.periph_width; }
  bool move_item();
  // Single bursts: `n` items straight through, none of them past the next flag point.
  std::size_t move_block_to_memory(DmaPort& port, std::size_t n);
  std::size_t move_block_to_periph(DmaPort& port, std::size_t n);
  void items_done(std::size_t n);
  bool fill_fifo(unsigned bytes);
  bool drain_fifo(std::size_t bytes);
  void item_done();
  void end_round();
  void error();
  void raise(std::uint32_t flags);
  void update_irq();
  // Memory-to-memory: the bus is this stream's from now, until pause().
  void start_run();
  void pause();
  void stop_run();
  void catch_up();
  void schedule_next();

  Dma& dma_;
  unsigned index_;
  sim::IrqLine irq_;
  DmaStreamConfig config_;
  std::uintptr_t periph_ = 0, memory_ = 0;
  std::uint32_t items_ = 0;      // as programmed (the circular reload)
  std::uint32_t remaining_ = 0;  // NDTR
  std::uint32_t enable_ = 0;
  std::uint32_t status_ = 0;
  bool enabled_ = false;
  std::uintptr_t periph_at_ = 0, memory_at_ = 0;  // where the next item goes
  std::array<std::uint8_t, kFifoBytes + 4> fifo_{};
  std::size_t fifo_level_ = 0;
  std::vector<std::uint8_t> block_;  // a block's items on their way
  // Memory-to-memory run: when it got the bus, the count then, and its next event.
  bool running_ = false;
  sim::Time run_start_ = 0;
  std::uint32_t run_base_ = 0;
  std::uint64_t event_ = 0;
};

class Dma {
 public:
  static constexpr unsigned kStreams = 8;
  // Memory-to-memory pace: one item read and written per two cycles of the 200 MHz bus.
  static constexpr sim::Time kItemTime = 10 * sim::kNs;

  // `index` 0 is DMA1 (multiplexer channels 0-7), 1 is DMA2 (channels 8-15); `irqs` are the
  // streams' interrupt lines (negative: none). Both controllers share the multiplexer and reach
  // the same memory.
  Dma(sim::EventQueue& timeline, DmaMux& mux, const DmaMemory& memory, unsigned index, const std::array<sim::IrqLine, kStreams>& irqs);
  ~Dma();
  Dma(const Dma&) = delete;
  Dma& operator=(const Dma&) = delete;

  DmaStream& stream(unsigned n) { return *streams_.at(n); }
  unsigned index() const { return index_; }
  unsigned channel(unsigned stream) const { return index_ * kStreams + stream; }
  DmaMux& mux() { return mux_; }
  const DmaMemory& memory() const { return memory_; }
  sim::EventQueue& timeline() { return timeline_; }

 private:
  friend class DmaStream;
  // Gives the bus to the memory-to-memory stream that should have it.
  void arbitrate();

  sim::EventQueue& timeline_;
  DmaMux& mux_;
  const DmaMemory& memory_;
  unsigned index_;
  std::array<std::unique_ptr<DmaStream>, kStreams> streams_;
  DmaStream* bus_owner_ = nullptr;
};

}  // namespace dev
