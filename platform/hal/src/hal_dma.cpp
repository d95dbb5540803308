// DMA streams: set-up of a stream and its multiplexer channel, start with or without interrupts,
// polled and interrupt-driven abort, and the stream interrupt that turns the flags into the
// handle's callbacks. The streams are the DMA1 and DMA2 models; a handle keeps its Init exactly as
// the program set it.
#include "hal_dma.h"

#include "devices/dma.h"
#include "hal_internal.h"

using hal::cpu;
using hal::devs;

namespace {

using Stream = dev::DmaStream;

// A null `dma` together with a true `known` stands for a stream that is recognised but whose
// controller has no model.
struct Place {
  dev::Dma* dma;
  unsigned stream;
};

// Which controller and stream an Instance names; `known` false for anything else.
Place place_of(const void* instance, bool* known) {
  // The match is by address alone, so the position in the array is the stream number:
  // &bt_dma2_streams[3] gives the DMA2 model and stream 3.
  for (unsigned i = 0; i < 8; ++i) {
    if (instance == &bt_dma1_streams[i]) {
      *known = true;
      return Place{hal::model<dev::Dma, "DMA1">(), i};
    }
    if (instance == &bt_dma2_streams[i]) {
      *known = true;
      return Place{hal::model<dev::Dma, "DMA2">(), i};
    }
  }
  *known = false;
  return Place{nullptr, 0};
}

// Bytes per item for an alignment code, or 0 for a code that matches none of the three. to_config
// stores that 0 as it is and leaves the verdict to valid().
unsigned width_of(uint32_t align, uint32_t byte, uint32_t half, uint32_t word) {
  if (align == byte) return 1;
  if (align == half) return 2;
  if (align == word) return 4;
  return 0;
}

// Beats per burst. A zero code means single transfers and gives 1; a code that matches nothing
// gives 0, again left to valid().
unsigned burst_of(uint32_t burst, uint32_t inc4, uint32_t inc8, uint32_t inc16) {
  if (burst == 0) return 1;
  if (burst == inc4) return 4;
  if (burst == inc8) return 8;
  if (burst == inc16) return 16;
  return 0;
}

// The stream configuration that Init describes; false for a value the stream does not know.
bool to_config(const DMA_InitTypeDef& in, dev::DmaStreamConfig* c) {
  // The fields are filled one after another, so after a false return the configuration is only
  // partly written and must not be used.
  switch (in.Direction) {
    case DMA_PERIPH_TO_MEMORY: c->direction = dev::DmaDirection::PeriphToMemory; break;
    case DMA_MEMORY_TO_PERIPH: c->direction = dev::DmaDirection::MemoryToPeriph; break;
    case DMA_MEMORY_TO_MEMORY: c->direction = dev::DmaDirection::MemoryToMemory; break;
    default: return false;
  }
  c->periph_width = width_of(in.PeriphDataAlignment, DMA_PDATAALIGN_BYTE, DMA_PDATAALIGN_HALFWORD, DMA_PDATAALIGN_WORD);
  c->mem_width = width_of(in.MemDataAlignment, DMA_MDATAALIGN_BYTE, DMA_MDATAALIGN_HALFWORD, DMA_MDATAALIGN_WORD);
  c->periph_inc = in.PeriphInc == DMA_PINC_ENABLE;
  c->mem_inc = in.MemInc == DMA_MINC_ENABLE;
  if (in.Mode != DMA_NORMAL && in.Mode != DMA_CIRCULAR) return false;
  c->circular = in.Mode == DMA_CIRCULAR;
  // A bit outside the very-high code is refused, so the shift below yields just the level: with
  // the STM32H7 codes, high is 0x20000 and becomes 2.
  if ((in.Priority & ~DMA_PRIORITY_VERY_HIGH) != 0) return false;
  c->priority = in.Priority >> 16;
  c->fifo = in.FIFOMode == DMA_FIFOMODE_ENABLE;
  // The codes count from zero, the configuration from one: 0 becomes 1, and full, which is 3,
  // becomes 4. The range is checked even with the FIFO off.
  if (in.FIFOThreshold > DMA_FIFO_THRESHOLD_FULL) return false;
  c->fifo_threshold = in.FIFOThreshold + 1;
  c->mem_burst = burst_of(in.MemBurst, DMA_MBURST_INC4, DMA_MBURST_INC8, DMA_MBURST_INC16);
  c->periph_burst = burst_of(in.PeriphBurst, DMA_PBURST_INC4, DMA_PBURST_INC8, DMA_PBURST_INC16);
  return c->valid();
}

void call(void (*cb)(DMA_HandleTypeDef*), DMA_HandleTypeDef* h) {
  if (cb != nullptr) cb(h);
}

}  // namespace

namespace hal {

// An unknown Instance and a known stream without a model both end as null here; only HAL_DMA_Init
// tells them apart.
dev::DmaStream* dma_stream(const DMA_HandleTypeDef* h) {
  if (h == nullptr) return nullptr;
  bool known = false;
  const Place p = place_of(h->Instance, &known);
  return p.dma == nullptr ? nullptr : &p.dma->stream(p.stream);
}

// On success the call returns with State BUSY and Lock held; an abort or the interrupt handler
// gives them back later.
HAL_StatusTypeDef dma_start(DMA_HandleTypeDef* h, std::uintptr_t src, std::uintptr_t dst, std::uint32_t items,
                            bool interrupts) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(kCallCost);
  // The count is checked before the lock is taken, so this refusal leaves Lock and State as they
  // were.
  if (items == 0 || items > Stream::kMaxItems) {
    h->ErrorCode = HAL_DMA_ERROR_PARAM;
    return HAL_ERROR;
  }
  if (h->Lock == HAL_LOCKED) return HAL_BUSY;
  h->Lock = HAL_LOCKED;
  Stream* s = dma_stream(h);
  if (h->State != HAL_DMA_STATE_READY || s == nullptr) {
    h->Lock = HAL_UNLOCKED;
    h->ErrorCode = s == nullptr ? HAL_DMA_ERROR_NOT_SUPPORTED : HAL_DMA_ERROR_BUSY;
    return HAL_ERROR;
  }
  h->State = HAL_DMA_STATE_BUSY;
  h->ErrorCode = HAL_DMA_ERROR_NONE;
  // Stopping a stream can raise its transfer-complete flag, so the flags are cleared after the
  // stop; a leftover one would look like the end of the new transfer.
  s->disable();
  s->clear(Stream::kAllFlags);
  // The stream's peripheral side is the destination only when it writes to the peripheral.
  if (h->Init.Direction == DMA_MEMORY_TO_PERIPH) {
    // set_transfer takes the peripheral side first. Sending a buffer to a data register therefore
    // swaps the arguments, while a memory-to-memory copy puts its source in the peripheral place.
    s->set_transfer(dst, src, items);
  } else {
    s->set_transfer(src, dst, items);
  }
  if (interrupts) {
    // Half transfer only for a driver that listens to it.
    s->set_interrupts(Stream::kTc | Stream::kTe | Stream::kDme | Stream::kFe |
                      (h->XferHalfCpltCallback != nullptr ? Stream::kHt : 0));
  }
  // Enabled last, so that the stream starts with the new addresses, count and interrupt enables in
  // place.
  s->enable();
  return HAL_OK;
}

}  // namespace hal

extern "C" {

// The elements serve as identities: place_of compares their addresses and never reads the number
// inside.
DMA_Stream_TypeDef bt_dma1_streams[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
DMA_Stream_TypeDef bt_dma2_streams[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  h->Lock = HAL_UNLOCKED;
  h->State = HAL_DMA_STATE_BUSY;
  bool known = false;
  const Place p = place_of(h->Instance, &known);
  dev::DmaStreamConfig c;
  // An Instance that names no stream is an error, whereas a known stream without a model passes
  // this test and the call succeeds.
  if (!known || !to_config(h->Init, &c)) {
    h->ErrorCode = HAL_DMA_ERROR_PARAM;
    h->State = HAL_DMA_STATE_READY;
    return HAL_ERROR;
  }
  // Without a model of the controller the handle still keeps its settings.
  if (p.dma != nullptr) {
    Stream& s = p.dma->stream(p.stream);
    // With the interrupts off before the stop, its transfer-complete flag cannot reach the
    // handler, and the clear after configure removes it.
    s.set_interrupts(0);
    s.disable();
    s.configure(c);
    s.clear(Stream::kAllFlags);
    // The multiplexer has its own channel numbers, so the stream number is translated before the
    // request is routed to it.
    p.dma->mux().select(p.dma->channel(p.stream), h->Init.Request);
  }
  h->ErrorCode = HAL_DMA_ERROR_NONE;
  h->State = HAL_DMA_STATE_READY;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

// Works from whatever state the handle is in, and stops a running transfer without calling back.
// The RESET state then makes dma_start refuse the handle until HAL_DMA_Init has run again.
HAL_StatusTypeDef HAL_DMA_DeInit(DMA_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  bool known = false;
  const Place p = place_of(h->Instance, &known);
  if (p.dma != nullptr) {
    Stream& s = p.dma->stream(p.stream);
    s.set_interrupts(0);
    s.disable();
    s.configure(dev::DmaStreamConfig{});
    s.set_transfer(0, 0, 0);
    s.clear(Stream::kAllFlags);
    p.dma->mux().select(p.dma->channel(p.stream), dev::DmaMux::kNoRequest);
  }
  // HAL_DMA_Init does not set callbacks, so the program has to assign them again after this.
  h->XferCpltCallback = nullptr;
  h->XferHalfCpltCallback = nullptr;
  h->XferErrorCallback = nullptr;
  h->XferAbortCallback = nullptr;
  h->ErrorCode = HAL_DMA_ERROR_NONE;
  h->State = HAL_DMA_STATE_RESET;
  h->Lock = HAL_UNLOCKED;
  cpu().spend(hal::kCallCost);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_DMA_Start(DMA_HandleTypeDef* h, uint32_t SrcAddress, uint32_t DstAddress, uint32_t DataLength) {
  return hal::dma_start(h, SrcAddress, DstAddress, DataLength, false);
}

HAL_StatusTypeDef HAL_DMA_Start_IT(DMA_HandleTypeDef* h, uint32_t SrcAddress, uint32_t DstAddress,
                                   uint32_t DataLength) {
  return hal::dma_start(h, SrcAddress, DstAddress, DataLength, true);
}

// Finishes the abort before it returns: the handle is READY at once and XferAbortCallback is not
// called. An abort already begun by HAL_DMA_Abort_IT is refused, since State is then no longer
// BUSY.
HAL_StatusTypeDef HAL_DMA_Abort(DMA_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_DMA_STATE_BUSY) {
    h->ErrorCode = HAL_DMA_ERROR_NO_XFER;
    h->Lock = HAL_UNLOCKED;
    return HAL_ERROR;
  }
  if (Stream* s = hal::dma_stream(h)) {
    // Interrupts off first: the stop's own transfer-complete flag must not reach the handler.
    s->set_interrupts(0);
    s->disable();
    s->clear(Stream::kAllFlags);
  }
  h->State = HAL_DMA_STATE_READY;
  h->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

// Lock stays held until the handler has ended the abort, so no new transfer can start in between.
HAL_StatusTypeDef HAL_DMA_Abort_IT(DMA_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_DMA_STATE_BUSY) {
    h->ErrorCode = HAL_DMA_ERROR_NO_XFER;
    return HAL_ERROR;
  }
  // The stopped stream raises its transfer-complete flag; the interrupt handler ends the abort.
  h->State = HAL_DMA_STATE_ABORT;
  // State must say ABORT before the stop: the handler tells an abort from a normal end by State
  // alone and would otherwise call XferCpltCallback.
  if (Stream* s = hal::dma_stream(h)) s->disable();
  return HAL_OK;
}

void HAL_DMA_IRQHandler(DMA_HandleTypeDef* h) {
  Stream* s = hal::dma_stream(h);
  if (s == nullptr) return;
  cpu().spend(hal::kRegisterCost);
  // The flags are read once, but `active` reads the enables afresh each time, so an interrupt
  // switched off by a callback on the way is no longer served.
  const uint32_t flags = s->status();
  auto active = [&](uint32_t bit) { return (flags & bit) != 0 && (s->interrupts() & bit) != 0; };
  if (active(Stream::kTe)) {
    s->set_interrupts(s->interrupts() & ~Stream::kTe);
    s->clear(Stream::kTe);
    h->ErrorCode = h->ErrorCode | HAL_DMA_ERROR_TE;
  }
  if (active(Stream::kFe)) {
    s->clear(Stream::kFe);
    h->ErrorCode = h->ErrorCode | HAL_DMA_ERROR_FE;
  }
  if (active(Stream::kDme)) {
    s->clear(Stream::kDme);
    h->ErrorCode = h->ErrorCode | HAL_DMA_ERROR_DME;
  }
  if (active(Stream::kHt)) {
    s->clear(Stream::kHt);
    // A circular stream passes its half again in every round, so its interrupt stays on; a normal
    // one passes it once.
    if (!s->config().circular) s->set_interrupts(s->interrupts() & ~Stream::kHt);
    call(h->XferHalfCpltCallback, h);
  }
  if (active(Stream::kTc)) {
    s->clear(Stream::kTc);
    // An aborted transfer ends here: the handle is free before the callback, which may start a new
    // transfer, and the return keeps the completion and error callbacks from running.
    if (h->State == HAL_DMA_STATE_ABORT) {
      s->set_interrupts(0);
      s->clear(Stream::kAllFlags);
      h->Lock = HAL_UNLOCKED;
      h->State = HAL_DMA_STATE_READY;
      call(h->XferAbortCallback, h);
      return;
    }
    // A normal transfer releases the handle before its callback, so the callback can start the
    // next one. A circular one stays BUSY and locked, as it goes on running.
    if (!s->config().circular) {
      s->set_interrupts(s->interrupts() & ~Stream::kTc);
      h->Lock = HAL_UNLOCKED;
      h->State = HAL_DMA_STATE_READY;
    }
    call(h->XferCpltCallback, h);
  }
  if (h->ErrorCode != HAL_DMA_ERROR_NONE) {
    // Only a transfer error ends the transfer. FIFO and direct-mode errors are reported with State
    // and Lock unchanged.
    if ((h->ErrorCode & HAL_DMA_ERROR_TE) != 0) {
      // The hardware has stopped the stream already; the driver makes sure of it.
      h->State = HAL_DMA_STATE_ABORT;
      s->disable();
      h->State = s->enabled() ? HAL_DMA_STATE_ERROR : HAL_DMA_STATE_READY;
      h->Lock = HAL_UNLOCKED;
    }
    call(h->XferErrorCallback, h);
  }
}

HAL_DMA_StateTypeDef HAL_DMA_GetState(DMA_HandleTypeDef* h) { return h->State; }

// Reading does not clear the code; the next accepted start does.
uint32_t HAL_DMA_GetError(DMA_HandleTypeDef* h) { return h->ErrorCode; }

// Zero is also the answer for a handle without a stream, so it does not by itself prove that a
// transfer has finished.
uint32_t bt_dma_get_counter(const DMA_HandleTypeDef* h) {
  cpu().spend(hal::kRegisterCost);
  Stream* s = hal::dma_stream(h);
  return s == nullptr ? 0 : s->count();
}

}  // extern "C"
