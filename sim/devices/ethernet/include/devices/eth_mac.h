// The Ethernet MAC with its DMA and the KSZ8081RNB PHY behind it on RMII and MDIO.
//
// The DMA works on two rings of descriptors. A receive descriptor that the driver armed with a
// buffer takes the next frame; with no armed descriptor the DMA stops with "receive buffer
// unavailable" and keeps frames in its receive FIFO (2 KiB) until one is armed again, dropping
// what does not fit. A transmit packet takes one descriptor per buffer; descriptors stay taken
// until the driver releases the finished packet. Frames reach the wire only while the MAC is
// started and the PHY has a link at the speed the MAC runs at.
//
// The management bus (MDIO) carries the PHY's registers. With no PHY fitted nothing drives the
// data line, and its pull-up makes every read 0xFFFF; the MAC cannot tell. A bus fault from some
// board time on either leaves the line floating or holds it low (reads give 0xFFFF or 0x0000), or
// stops the MAC's management interface: the frame in progress never completes and its busy flag
// stays set, which the driver sees as a time-out and every later call as busy.
//
// Host note: descriptor words cannot hold host pointers, so the model keeps the buffer
// addresses itself and mirrors ownership and length into the descriptors' fourth word.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "devices/eth_frame.h"
#include "ksz8081.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

class EthMac {
 public:
  static constexpr unsigned kRxDesc = 4, kTxDesc = 4;
  static constexpr std::size_t kRxFifoBytes = 2048;
  // DMA status bits (the channel status register's).
  static constexpr std::uint32_t kTi = 0x1, kRi = 0x40, kRbu = 0x80, kAis = 0x4000, kNis = 0x8000;
  // Descriptor word 3 bits as the model mirrors them.
  static constexpr std::uint32_t kOwn = 0x80000000u, kFirst = 0x20000000u, kLast = 0x10000000u;

  EthMac(sim::EventQueue& timeline, sim::IrqLine irq, Ksz8081Config phy);

  Ksz8081& phy() { return phy_; }

  // ---- management bus
  enum class MdioFault { None, Floating, Low, Stuck };
  // One management frame: the value read, or nothing when the frame never completes (a stuck
  // interface); a write returns false then.
  std::optional<std::uint16_t> mdio_read(unsigned addr, unsigned reg);
  bool mdio_write(unsigned addr, unsigned reg, std::uint16_t value);
  // A management frame as it went over MDC and MDIO: the MAC drives the preamble, the command and
  // a write's data; the PHY a read's data (or the pull-up, or a line held low). A frame that never
  // completes is not told.
  struct MdioFrame {
    bool read;
    unsigned phy, reg;
    std::uint16_t data;
    bool held_low;  // a line held low: every bit of the frame reads 0
  };
  std::function<void(const MdioFrame&)> on_mdio;
  // The busy flag of a frame that never completed: set for good.
  bool mdio_busy() const { return mdio_busy_; }
  // A board without the PHY: nothing answers and no link ever forms.
  void set_phy_fitted(bool fitted) { phy_fitted_ = fitted; }
  bool phy_fitted() const { return phy_fitted_; }
  // The bus fails this way from board time `from` on.
  void set_mdio_fault(MdioFault fault, sim::Time from) {
    mdio_fault_ = fault;
    mdio_fault_from_ = from;
  }

  // ---- set-up
  void reset(std::uint32_t* rx_desc_words, std::uint32_t* tx_desc_words, std::uint32_t rx_buffer_len);
  void set_mac_config(bool speed100, bool full_duplex);
  bool speed100() const { return speed100_; }
  bool full_duplex() const { return full_duplex_; }
  void start();
  void stop();
  bool started() const { return started_; }
  void set_interrupt_enable(std::uint32_t bits);

  // ---- receive ring
  void rx_arm(unsigned index, std::uint8_t* buffer);
  bool rx_owned(unsigned index) const { return rx_[index].owned; }
  std::uint8_t* rx_buffer(unsigned index) const { return rx_[index].buffer; }
  std::uint32_t rx_length(unsigned index) const { return rx_[index].length; }
  bool rx_ready(unsigned index) const { return !rx_[index].owned && rx_[index].buffer && rx_[index].length; }
  // The driver took the frame out: the descriptor is empty until armed again.
  void rx_consumed(unsigned index);

  // ---- transmit ring
  struct TxPiece {
    const std::uint8_t* data;
    std::uint32_t len;
  };
  // Queues one packet on consecutive descriptors; false when too few are free.
  bool tx_submit(const std::vector<TxPiece>& pieces, bool insert_checksum, void* packet);
  // Finished packets, oldest first, each handed to `release` and its descriptors freed.
  void tx_release(const std::function<void(void*)>& release);
  unsigned tx_free() const;

  // ---- interrupt status
  std::uint32_t status() const { return status_; }
  void clear_status(std::uint32_t bits);

  // ---- the wire side (world)
  std::function<void(const Frame&)> on_wire_transmit;
  void wire_receive(Frame frame);
  // Every frame on the wire as the MAC sees it: sent (`outgoing`) or arriving while the link is up,
  // whether or not the receive path then keeps it (for traces).
  std::function<void(const Frame&, bool outgoing)> on_wire_frame;

  // ---- counters for tests and reports
  struct Counters {
    std::uint64_t tx_frames = 0, rx_frames = 0, rx_fifo_dropped = 0, rx_checksum_dropped = 0,
                  rx_no_link_dropped = 0, rbu_events = 0;
  };
  const Counters& counters() const { return counters_; }

 private:
  struct RxDesc {
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    bool owned = false;
  };
  struct TxDesc {
    bool used = false;
    bool done = false;
    void* packet = nullptr;  // on the packet's last descriptor
    bool last = false;
  };

  bool link_matches();
  sim::Time wire_time(std::size_t bytes) const;
  void deliver_fifo();
  void raise(std::uint32_t bits);
  void mirror_rx(unsigned i);
  void mirror_tx(unsigned i);
  void send_next();

  sim::EventQueue& timeline_;
  sim::IrqLine irq_;
  Ksz8081 phy_;
  std::uint32_t* rx_words_ = nullptr;
  std::uint32_t* tx_words_ = nullptr;
  std::uint32_t rx_buffer_len_ = 1536;
  bool speed100_ = false, full_duplex_ = false, started_ = false;
  std::array<RxDesc, kRxDesc> rx_{};
  unsigned rx_next_ = 0;
  std::deque<Frame> rx_fifo_;
  std::size_t rx_fifo_bytes_ = 0;
  std::array<TxDesc, kTxDesc> tx_{};
  unsigned tx_head_ = 0, tx_release_ = 0;
  struct TxJob {
    Frame frame;
    unsigned first, count;  // its descriptors
  };
  std::deque<TxJob> tx_queue_;
  bool tx_busy_ = false;
  std::uint32_t status_ = 0, enable_ = 0;
  Counters counters_;
  bool phy_fitted_ = true;
  MdioFault mdio_fault_ = MdioFault::None;
  sim::Time mdio_fault_from_ = 0;
  bool mdio_busy_ = false;
  MdioFault mdio_fault_now() const;
};

}  // namespace dev
