#include "devices/dma.h"

namespace dev {

Dma::Dma(sim::EventQueue& timeline, DmaMux& mux, const DmaMemory& memory, unsigned index,
         const std::array<sim::IrqLine, kStreams>& irqs)
    : timeline_(timeline), mux_(mux), memory_(memory), index_(index) {
  for (unsigned i = 0; i < kStreams; ++i) streams_[i] = std::make_unique<DmaStream>(*this, i, irqs[i]);
  mux_.bind(index_, this);
}

Dma::~Dma() { mux_.bind(index_, nullptr); }

void Dma::arbitrate() {
  // Bring the stream that has the bus up to now first: it may have finished meanwhile.
  if (bus_owner_ != nullptr && bus_owner_->running_) bus_owner_->catch_up();
  if (bus_owner_ != nullptr && !bus_owner_->running_) bus_owner_ = nullptr;
  DmaStream* best = nullptr;
  for (auto& s : streams_) {
    if (!s->enabled_ || !s->memory_to_memory() || s->remaining_ == 0) continue;
    // Equal priorities go to the lower stream number, which comes first here.
    if (best == nullptr || s->config_.priority > best->config_.priority) best = s.get();
  }
  if (best == bus_owner_) return;
  if (bus_owner_ != nullptr) bus_owner_->pause();
  bus_owner_ = best;
  if (best != nullptr) best->start_run();
}

}  // namespace dev
