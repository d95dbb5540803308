// DMAMUX1, the request multiplexer in front of DMA1 and DMA2. Each of its 16 channels feeds one
// stream (channels 0 to 7 the streams of DMA1, 8 to 15 those of DMA2) and selects which
// peripheral request line drives that stream; request 0 drives nothing, as a memory-to-memory
// stream needs no request.
//
// A peripheral model attaches its data register as a DmaPort under its request number and raises
// the request each time it has an item ready (receive) or room for one (transmit). Every enabled
// stream whose channel selects that request then moves one item, or one peripheral burst, at that
// board time, through the port. A request that no stream takes is lost: the peripheral sees it was
// not served and handles its own overrun or underrun.
//
// Host note: a request is a pulse (one call, one service) rather than a level held until served;
// a peripheral that still has data after a service raises its request again. A peripheral that
// moves many items at one board time (a block of audio frames, a line of pixels) raises them as
// one block of requests: the streams move the block as they would move its items one by one, but
// in bulk, and the peripheral can ask how many requests remain before a stream raises a flag, so
// that its blocks end where the program can see something happen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace dev {

class Dma;

// The peripheral side of a stream: the data register that one request moves one item through.
// `bytes` is the stream's peripheral data width (1, 2 or 4). False ends the access in a bus error
// (the peripheral is not there any more), which the stream reports as a transfer error.
class DmaPort {
 public:
  virtual ~DmaPort() = default;
  virtual bool dma_read(unsigned bytes, std::uint32_t* value) = 0;
  virtual bool dma_write(unsigned bytes, std::uint32_t value) = 0;
  // `n` items of `bytes` each, packed little-endian, as `n` calls of the above; the number of items
  // that went through before a bus error (n without one).
  virtual std::size_t dma_read_block(unsigned bytes, std::uint8_t* out, std::size_t n);
  virtual std::size_t dma_write_block(unsigned bytes, const std::uint8_t* in, std::size_t n);
  // True when dma_read_block always gives all n items: a stream may then read a block straight
  // into memory.
  virtual bool block_reads_whole() const { return false; }
};

class DmaMux {
 public:
  static constexpr unsigned kChannels = 16;
  static constexpr unsigned kNoRequest = 0;

  DmaMux() = default;
  DmaMux(const DmaMux&) = delete;
  DmaMux& operator=(const DmaMux&) = delete;

  // ---- peripheral side
  void attach(unsigned request, DmaPort* port);
  void detach(unsigned request);
  DmaPort* port(unsigned request) const;
  // One request from the peripheral; true when a stream served it.
  bool request(unsigned request);
  // `n` requests in a row, as `n` calls of request(); how many of them a stream served.
  std::size_t request_block(unsigned request, std::size_t n);
  // Requests that the streams serving `request` take before one of them raises its half or
  // full flag (the fewest of them); 0 when no stream serves it now.
  std::uint32_t requests_until_flag(unsigned request);

  // ---- channel set-up (the driver's stream initialisation)
  void select(unsigned channel, unsigned request);
  unsigned selected(unsigned channel) const { return select_.at(channel); }

  // Requests raised and served so far, for tests and reports.
  std::uint64_t requests() const { return requests_; }
  std::uint64_t served() const { return served_; }

 private:
  friend class Dma;
  void bind(unsigned controller, Dma* dma) { controllers_.at(controller) = dma; }

  // The channels that select `request`, a bit each, lowest channel first.
  std::uint16_t channels_of(unsigned request) const;

  std::array<unsigned, kChannels> select_{};
  std::map<unsigned, DmaPort*> ports_;
  // The same, by request number, for the numbers the request field can hold: each request looks
  // up its channels and port without a search.
  static constexpr unsigned kTableRequests = 256;
  std::array<std::uint16_t, kTableRequests> channels_{0xFFFF};  // every channel starts on request 0
  std::array<DmaPort*, kTableRequests> table_ports_{};
  std::array<Dma*, 2> controllers_{};
  std::uint64_t requests_ = 0;
  std::uint64_t served_ = 0;
};

}  // namespace dev
