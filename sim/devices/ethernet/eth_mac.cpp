/*
 * Models an Ethernet MAC with its descriptor rings, its management bus to the PHY and its
 * interrupt status. Received frames pass the link, checksum and size checks in wire_receive(),
 * wait in a FIFO, and are copied by deliver_fifo() into buffers the driver has armed. Sent frames
 * are gathered by tx_submit(), leave one at a time at wire speed through send_next(), and keep
 * their descriptors until tx_release(). The mirror methods copy descriptor ownership into the
 * driver's own words, so they run after each descriptor change.
 */
#include "devices/eth_mac.h"

namespace dev {

EthMac::EthMac(sim::EventQueue& timeline, sim::IrqLine irq, Ksz8081Config phy) : timeline_(timeline), irq_(irq), phy_([&] {
  // Without a clock of its own the PHY follows the timeline, which is captured by reference and
  // must outlive it.
  if (!phy.clock) phy.clock = [&timeline] { return static_cast<Nanos>(timeline.now()); };
  return phy;
}()) {}

EthMac::MdioFault EthMac::mdio_fault_now() const {
  return timeline_.now() >= mdio_fault_from_ ? mdio_fault_ : MdioFault::None;
}

std::optional<std::uint16_t> EthMac::mdio_read(unsigned addr, unsigned reg) {
  if (mdio_busy_) return std::nullopt;
  std::uint16_t value = 0xFFFF;  // the pull-up, when nothing drives the line
  const MdioFault fault = mdio_fault_now();
  switch (fault) {
    case MdioFault::Stuck:
      // A stuck transfer leaves the bus busy, so later reads and writes fail at the first check,
      // whatever the fault setting is by then.
      mdio_busy_ = true;
      return std::nullopt;
    case MdioFault::Floating:
      break;
    case MdioFault::Low:
      value = 0x0000;
      break;
    case MdioFault::None:
      if (phy_fitted_) value = phy_.read(addr, reg, static_cast<Nanos>(timeline_.now()));
      break;
  }
  if (on_mdio) on_mdio({true, addr, reg, value, fault == MdioFault::Low});
  return value;
}

bool EthMac::mdio_write(unsigned addr, unsigned reg, std::uint16_t value) {
  if (mdio_busy_) return false;
  const MdioFault fault = mdio_fault_now();
  switch (fault) {
    case MdioFault::Stuck:
      mdio_busy_ = true;
      return false;
    case MdioFault::Floating:
    case MdioFault::Low:
      break;  // the frame goes out; no PHY hears it
    case MdioFault::None:
      if (phy_fitted_) phy_.write(addr, reg, value, static_cast<Nanos>(timeline_.now()));
      break;
  }
  if (on_mdio) on_mdio({false, addr, reg, value, fault == MdioFault::Low});
  return true;
}

void EthMac::reset(std::uint32_t* rx_desc_words, std::uint32_t* tx_desc_words, std::uint32_t rx_buffer_len) {
  rx_words_ = rx_desc_words;
  tx_words_ = tx_desc_words;
  rx_buffer_len_ = rx_buffer_len;
  started_ = false;
  rx_ = {};
  tx_ = {};
  // tx_busy_ is left alone because a send callback may still be pending; clearing it would let
  // tx_submit() start a second chain beside that one.
  rx_next_ = tx_head_ = tx_release_ = 0;
  rx_fifo_.clear();
  rx_fifo_bytes_ = 0;
  tx_queue_.clear();
  status_ = 0;
  for (unsigned i = 0; i < kRxDesc; ++i) mirror_rx(i);
  for (unsigned i = 0; i < kTxDesc; ++i) mirror_tx(i);
}

void EthMac::set_mac_config(bool speed100, bool full_duplex) {
  speed100_ = speed100;
  full_duplex_ = full_duplex;
}

void EthMac::start() {
  started_ = true;
  // Frames that stayed in the FIFO through a stop are delivered now.
  deliver_fifo();
}

void EthMac::stop() { started_ = false; }

void EthMac::set_interrupt_enable(std::uint32_t bits) {
  enable_ = bits;
  // Adds no status bit, but raises the line if a newly enabled one is already pending.
  raise(0);
}

void EthMac::mirror_rx(unsigned i) {
  if (rx_words_ == nullptr) return;
  const RxDesc& d = rx_[i];
  // Each descriptor takes six words and its status is the fourth, so descriptor 2 uses word 15. An
  // owned one shows only kOwn, a filled one its length, an empty one 0.
  rx_words_[i * 6 + 3] = d.owned ? kOwn : d.length ? (kFirst | kLast | (d.length & 0x7FFF)) : 0;
}

void EthMac::mirror_tx(unsigned i) {
  if (tx_words_ == nullptr) return;
  tx_words_[i * 6 + 3] = tx_[i].used && !tx_[i].done ? kOwn : 0;
}

void EthMac::rx_arm(unsigned index, std::uint8_t* buffer) {
  if (index >= kRxDesc) return;
  // A null buffer leaves the descriptor unowned, so deliver_fifo() stops there instead of copying.
  rx_[index] = {buffer, 0, buffer != nullptr};
  mirror_rx(index);
  // The driver's tail pointer write wakes a suspended DMA.
  if (!rx_fifo_.empty()) timeline_.after(0, [this] { deliver_fifo(); });
}

void EthMac::rx_consumed(unsigned index) {
  if (index >= kRxDesc) return;
  rx_[index] = {};
  mirror_rx(index);
}

bool EthMac::link_matches() {
  if (!phy_fitted_) return false;
  const Ksz8081::Link l = phy_.link(static_cast<Nanos>(timeline_.now()));
  // A link at the wrong speed counts as no link, so the driver must pass the negotiated speed to
  // set_mac_config().
  return l.up && (l.speed == Speed::Mbit100) == speed100_;
}

sim::Time EthMac::wire_time(std::size_t bytes) const {
  // Preamble and start delimiter, the frame with its CRC, the inter-frame gap.
  const double bits = static_cast<double>(8 + std::max<std::size_t>(bytes, 60) + 4 + 12) * 8.0;
  // A bit takes 10 ns at 100 Mbit/s: a minimum frame of 60 bytes makes 84 bytes, or 672 bits, on
  // the wire and takes 6720 ns.
  return static_cast<sim::Time>(bits * (speed100_ ? 10.0 : 100.0));
}

void EthMac::wire_receive(Frame frame) {
  if (!started_ || !link_matches()) {
    ++counters_.rx_no_link_dropped;
    return;
  }
  // The observer also sees frames that the checks below go on to drop.
  if (on_wire_frame) on_wire_frame(frame, false);
  // The MAC's checksum engine drops frames whose IP, TCP, UDP or ICMP checksum is wrong.
  if (!checksums_valid(frame)) {
    ++counters_.rx_checksum_dropped;
    return;
  }
  // The limit on rx_buffer_len_ is what keeps the copy in deliver_fifo() inside the armed buffer.
  if (frame.size() < kEthHeader || frame.size() > rx_buffer_len_ || frame.size() > 1522) {
    ++counters_.rx_fifo_dropped;
    return;
  }
  if (rx_fifo_bytes_ + frame.size() > kRxFifoBytes) {
    ++counters_.rx_fifo_dropped;
    return;
  }
  rx_fifo_bytes_ += frame.size();
  rx_fifo_.push_back(std::move(frame));
  deliver_fifo();
}

void EthMac::deliver_fifo() {
  bool delivered = false;
  while (started_ && !rx_fifo_.empty()) {
    RxDesc& d = rx_[rx_next_];
    if (!d.owned) {
      // One shortage counts once: further frames that find no descriptor add nothing until the
      // driver clears kRbu. The frame itself stays in the FIFO for rx_arm() to wake.
      if ((status_ & kRbu) == 0) ++counters_.rbu_events;
      raise(kRbu | kAis);
      break;
    }
    Frame& f = rx_fifo_.front();
    std::copy(f.begin(), f.end(), d.buffer);
    d.length = static_cast<std::uint32_t>(f.size());
    d.owned = false;
    mirror_rx(rx_next_);
    // f refers to the queue's front, so its size is taken off before the pop.
    rx_fifo_bytes_ -= f.size();
    rx_fifo_.pop_front();
    rx_next_ = (rx_next_ + 1) % kRxDesc;
    ++counters_.rx_frames;
    delivered = true;
  }
  // A batch of frames raises the receive status once, after all of them are in place.
  if (delivered) raise(kRi | kNis);
}

unsigned EthMac::tx_free() const {
  unsigned n = 0;
  // A sent descriptor still counts as in use until tx_release() clears it.
  for (const TxDesc& d : tx_) n += d.used ? 0 : 1;
  return n;
}

bool EthMac::tx_submit(const std::vector<TxPiece>& pieces, bool insert_checksum, void* packet) {
  const unsigned need = static_cast<unsigned>(pieces.size());
  if (need == 0 || need > kTxDesc) return false;
  // All the descriptors are checked before any is taken, so a refused packet leaves the ring
  // unchanged.
  for (unsigned k = 0; k < need; ++k) {
    if (tx_[(tx_head_ + k) % kTxDesc].used) return false;
  }
  // The DMA reads the buffers as it sends; the driver keeps them until release, so taking
  // the bytes now gives the same frame.
  Frame f;
  for (const TxPiece& p : pieces) f.insert(f.end(), p.data, p.data + p.len);
  if (f.size() < 60) f.resize(60, 0);  // pad to the minimum frame (CRC and pad insertion)
  if (insert_checksum) insert_checksums(f);
  unsigned last = tx_head_;
  for (unsigned k = 0; k < need; ++k) {
    last = (tx_head_ + k) % kTxDesc;
    tx_[last] = {true, false, nullptr, false};
    mirror_tx(last);
  }
  // Only the last descriptor carries the packet, so a packet of three pieces is released once.
  tx_[last].packet = packet;
  tx_[last].last = true;
  tx_queue_.push_back({std::move(f), tx_head_, need});
  tx_head_ = (last + 1) % kTxDesc;
  if (!tx_busy_) send_next();
  return true;
}

void EthMac::send_next() {
  if (tx_queue_.empty()) {
    tx_busy_ = false;
    return;
  }
  tx_busy_ = true;
  const sim::Time t = wire_time(tx_queue_.front().frame.size());
  timeline_.after(t, [this] {
    // reset() may have emptied the queue while this callback was pending.
    if (tx_queue_.empty()) {
      tx_busy_ = false;
      return;
    }
    TxJob job = std::move(tx_queue_.front());
    tx_queue_.pop_front();
    for (unsigned k = 0; k < job.count; ++k) {
      const unsigned i = (job.first + k) % kTxDesc;
      // Descriptors complete even when the link is down and nothing reaches the wire; otherwise
      // the driver would never get its buffers back.
      tx_[i].done = true;
      mirror_tx(i);
    }
    const Frame& frame = job.frame;
    if (started_ && link_matches()) {
      ++counters_.tx_frames;
      if (on_wire_frame) on_wire_frame(frame, true);
      if (on_wire_transmit) on_wire_transmit(frame);
    }
    raise(kTi | kNis);
    send_next();
  });
}

void EthMac::tx_release(const std::function<void(void*)>& release) {
  while (tx_[tx_release_].used && tx_[tx_release_].done) {
    // The copy lets the slot be cleared and the index moved on before the callback runs, so the
    // callback finds the ring up to date.
    TxDesc d = tx_[tx_release_];
    tx_[tx_release_] = {};
    mirror_tx(tx_release_);
    tx_release_ = (tx_release_ + 1) % kTxDesc;
    if (d.last && release) release(d.packet);
  }
}

void EthMac::clear_status(std::uint32_t bits) {
  status_ &= ~bits;
  // The summary bits follow their causes: clearing kRi while kTi is still set leaves kNis
  // standing.
  if ((status_ & (kRi | kTi)) == 0) status_ &= ~kNis;
  if ((status_ & kRbu) == 0) status_ &= ~kAis;
}

void EthMac::raise(std::uint32_t bits) {
  status_ |= bits;
  // The summary bits are not in the mask, so enabling them alone raises nothing.
  if ((status_ & enable_ & (kRi | kTi | kRbu)) != 0) irq_.raise();
}

}  // namespace dev
