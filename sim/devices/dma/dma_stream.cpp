/*
 * Moves a stream's items through a small byte FIFO, driven in one of two ways. Peripheral streams
 * advance in serve(), once per request; memory-to-memory streams advance in catch_up(), which
 * works out from the timeline how many items are due. Both paths run move_item() and then
 * item_done(), which counts down, raises the flags and ends the round, while a failed access goes
 * to error(). dma_.arbitrate() is called whenever a memory-to-memory stream starts, stops or may
 * have finished, since the bus may then change hands.
 */
#include <cstring>

#include "devices/dma.h"

namespace dev {

namespace {
bool known_width(unsigned w) { return w == 1 || w == 2 || w == 4; }
bool known_burst(unsigned b) { return b == 1 || b == 4 || b == 8 || b == 16; }
}  // namespace

bool DmaStreamConfig::valid() const {
  if (!known_width(periph_width) || !known_width(mem_width)) return false;
  if (!known_burst(mem_burst) || !known_burst(periph_burst)) return false;
  if (priority > 3 || fifo_threshold < 1 || fifo_threshold > 4) return false;
  if (!fifo && direction != DmaDirection::MemoryToMemory) return true;  // direct mode: single items
  // A memory burst empties or fills the FIFO in whole bursts at its threshold; a peripheral
  // burst must fit in the FIFO.
  const unsigned threshold = fifo_threshold * 4;
  const unsigned mem = mem_burst * mem_width;
  // With threshold 3 (12 bytes), a burst of 4 single bytes fits three times, but one of 8 bytes
  // would leave 4 over and is refused.
  if (mem_burst > 1 && (mem > threshold || threshold % mem != 0)) return false;
  return periph_burst * periph_width <= DmaStream::kFifoBytes;
}

DmaStream::DmaStream(Dma& dma, unsigned index, sim::IrqLine irq) : dma_(dma), index_(index), irq_(irq) {}

DmaStream::~DmaStream() {
  // The scheduled callback captures this, so it must not outlive the stream.
  if (event_ != 0) dma_.timeline().cancel(event_);
}

bool DmaStream::configure(const DmaStreamConfig& c) {
  if (enabled_ || !c.valid()) return false;
  config_ = c;
  return true;
}

bool DmaStream::set_transfer(std::uintptr_t periph, std::uintptr_t memory, std::uint32_t items) {
  if (enabled_ || items > kMaxItems) return false;
  periph_ = periph;
  memory_ = memory;
  items_ = remaining_ = items;
  return true;
}

void DmaStream::set_interrupts(std::uint32_t enable) {
  // A flag that is already set raises the line as soon as its interrupt is enabled.
  enable_ = enable & kAllFlags;
  update_irq();
}

void DmaStream::enable() {
  if (enabled_) return;
  enabled_ = true;
  // The address registers keep their programmed values: a stream enabled again after a stop
  // starts over at the start of its buffers with the items that were left.
  periph_at_ = periph_;
  memory_at_ = memory_;
  fifo_level_ = 0;
  if (memory_to_memory()) dma_.arbitrate();
}

void DmaStream::disable() {
  if (!enabled_) return;
  // Items due by now are moved first. That can finish or fail the transfer, which clears enabled_
  // and raises its own flag, hence the second test.
  if (running_) catch_up();
  if (enabled_) {
    enabled_ = false;
    // Towards memory the FIFO still empties; towards a peripheral its content is dropped.
    const bool flushed = config_.direction == DmaDirection::MemoryToPeriph || drain_fifo(fifo_level_);
    fifo_level_ = 0;
    raise(flushed ? kTc : kTe);
  }
  stop_run();
  if (memory_to_memory()) dma_.arbitrate();
}

std::uint32_t DmaStream::count() {
  if (running_) {
    // Catching up may end the transfer, so the bus is arbitrated again before the count is
    // returned.
    catch_up();
    dma_.arbitrate();
  }
  return remaining_;
}

bool DmaStream::serve() {
  if (!enabled_ || remaining_ == 0 || memory_to_memory()) return false;
  const unsigned beats = uses_fifo() ? config_.periph_burst : 1;
  // The burst stops early when a normal stream runs out of items: a burst of 4 with 2 left moves
  // 2. A circular stream reloads in item_done() and carries on into the next round.
  for (unsigned b = 0; b < beats && enabled_ && remaining_ > 0; ++b) {
    if (!move_item()) {
      error();
      break;
    }
    item_done();
  }
  // A request that met a bus error still counts as taken; the failure shows in kTe.
  return true;
}

// ---------------------------------------------------------------- one item

bool DmaStream::move_item() {
  const unsigned width = config_.periph_width;
  // In direct mode the threshold is the item width, so each item drains at once.
  const std::size_t threshold = uses_fifo() ? config_.fifo_threshold * 4u : width;
  std::uint32_t value = 0;
  switch (config_.direction) {
    case DmaDirection::PeriphToMemory: {
      DmaPort* port = dma_.mux().port(dma_.mux().selected(dma_.channel(index_)));
      if (port == nullptr || !port->dma_read(width, &value)) return false;
      break;
    }
    case DmaDirection::MemoryToMemory: {
      const std::uint8_t* src = dma_.memory().reach(periph_at_, width, false);
      if (src == nullptr) return false;
      std::memcpy(&value, src, width);
      if (config_.periph_inc) periph_at_ += width;
      break;
    }
    case DmaDirection::MemoryToPeriph: {
      // With 4-byte memory items and a 1-byte port, one memory read serves four calls.
      if (!fill_fifo(width)) return false;
      std::memcpy(&value, fifo_.data(), width);
      fifo_level_ -= width;
      std::memmove(fifo_.data(), fifo_.data() + width, fifo_level_);
      DmaPort* port = dma_.mux().port(dma_.mux().selected(dma_.channel(index_)));
      return port != nullptr && port->dma_write(width, value);
    }
  }
  std::memcpy(fifo_.data() + fifo_level_, &value, width);
  fifo_level_ += width;
  // The level is below the threshold on entry, so at most 4 bytes can be added to fewer than 16;
  // the array's 4 spare bytes cover that.
  while (fifo_level_ >= threshold) {
    if (!drain_fifo(threshold)) return false;
  }
  return true;
}

bool DmaStream::fill_fifo(unsigned bytes) {
  const unsigned width = mem_width();
  while (fifo_level_ < bytes) {
    const std::uint8_t* src = dma_.memory().reach(memory_at_, width, false);
    if (src == nullptr) return false;
    std::memcpy(fifo_.data() + fifo_level_, src, width);
    fifo_level_ += width;
    if (config_.mem_inc) memory_at_ += width;
  }
  return true;
}

bool DmaStream::drain_fifo(std::size_t bytes) {
  const unsigned width = mem_width();
  // Only whole memory items leave; a tail narrower than one never reaches memory.
  std::size_t out = 0;
  for (; out + width <= bytes && out + width <= fifo_level_; out += width) {
    std::uint8_t* dst = dma_.memory().reach(memory_at_, width, true);
    // The items already copied are still counted in fifo_level_ here; the callers empty the FIFO
    // after a failure.
    if (dst == nullptr) return false;
    std::memcpy(dst, fifo_.data() + out, width);
    if (config_.mem_inc) memory_at_ += width;
  }
  fifo_level_ -= out;
  std::memmove(fifo_.data(), fifo_.data() + out, fifo_level_);
  return true;
}

void DmaStream::item_done() {
  --remaining_;
  // The half is rounded down: 5 items raise kHt with 2 left, after the third. A single item raises
  // both kHt and kTc, as its half is 0.
  if (remaining_ == items_ / 2) raise(kHt);
  if (remaining_ == 0) end_round();
}

void DmaStream::end_round() {
  // The remainder must reach memory before kTc tells the program that the buffer is complete; if
  // it cannot, kTe rises instead.
  if (config_.direction != DmaDirection::MemoryToPeriph && !drain_fifo(fifo_level_)) {
    error();
    return;
  }
  fifo_level_ = 0;
  if (config_.circular && !memory_to_memory()) {
    remaining_ = items_;
    periph_at_ = periph_;
    memory_at_ = memory_;
  } else {
    enabled_ = false;
    stop_run();
  }
  raise(kTc);
}

void DmaStream::error() {
  // The hardware clears the enable bit itself; the count stays where the failing item left it.
  enabled_ = false;
  stop_run();
  fifo_level_ = 0;
  raise(kTe);
}

void DmaStream::raise(std::uint32_t flags) {
  status_ |= flags;
  update_irq();
}

void DmaStream::update_irq() {
  // The line is only ever raised here; clearing status bits does not touch it.
  if ((status_ & enable_) != 0) irq_.raise();
}

// ---------------------------------------------------------------- memory to memory

void DmaStream::start_run() {
  // Time and count are taken together as the base for catch_up(), so a resumed stream is not
  // credited with the time it spent waiting.
  running_ = true;
  run_start_ = dma_.timeline().now();
  run_base_ = remaining_;
  schedule_next();
}

void DmaStream::pause() {
  // Items earned up to now are moved before the run ends; enabled_, the addresses and the FIFO
  // stay as they are for the next start_run().
  catch_up();
  stop_run();
}

void DmaStream::stop_run() {
  running_ = false;
  if (event_ != 0) dma_.timeline().cancel(event_);
  event_ = 0;
}

void DmaStream::catch_up() {
  if (!running_) return;
  const std::uint64_t due = (dma_.timeline().now() - run_start_) / Dma::kItemTime;
  // For example, a run that began with 100 items and is 250 ns old has 25 due, so it moves items
  // until 75 remain. Working from the run's start rather than the last call keeps fractions of an
  // item from being lost.
  const std::uint32_t target = due >= run_base_ ? 0 : run_base_ - static_cast<std::uint32_t>(due);
  while (running_ && remaining_ > target) {
    if (!move_item()) {
      error();
      break;
    }
    item_done();
  }
}

void DmaStream::schedule_next() {
  // The next point where the program can see something happen: the half point, then the end.
  const std::uint32_t target = remaining_ > items_ / 2 ? items_ / 2 : 0;
  const sim::Time at = run_start_ + sim::Time{run_base_ - target} * Dma::kItemTime;
  event_ = dma_.timeline().at(at, [this] {
    // This event has already fired, so its id is cleared before catch_up() can reach stop_run()
    // and try to cancel it.
    event_ = 0;
    catch_up();
    if (running_) schedule_next();
    dma_.arbitrate();
  });
}

}  // namespace dev
