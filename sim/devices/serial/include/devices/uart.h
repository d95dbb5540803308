// A USART with its FIFOs off: the character frame follows from the configured baud rate and
// framing against the kernel clock, as the hardware derives it.
//
// The transmitter holds two characters: the transmit data register (TDR) and the shift register
// behind it. A character written to TDR moves into the shift register at once when that is idle
// (TXE is set again), otherwise as soon as the shift register has sent its stop bits, so a writer
// that refills TDR in time keeps the line busy back to back at the full rate. TC is set when both
// are empty. The receiver samples its RX line at the configured rate and keeps the receive data
// register (RDR) with its flags (RXNE, ORE, FE, NE, PE) and interrupt enables, as the driver sees
// them: a character that completes while RXNE is still set is lost and sets ORE; the one in RDR
// stays.
//
// A transmitter can be held for a stretch of board time (its kernel clock stopped, or a
// clear-to-send held off): no character moves from TDR into the shift register meanwhile, so TXE
// and TC do not come; a character already on the line finishes, and the one waiting in TDR starts
// when the hold ends.
//
// Host note: the shift register works in board time whether or not its events have run yet.
// Reading a flag or writing TDR first catches the transmitter up with the present (a late event
// then finds nothing to do), so a driver polling in an interrupt handler that spends time sees the
// flags of that moment. A character's value is fixed by the line's levels at its sample times
// (see serial.h); its overrun is decided by when its stop bit was sampled against when RDR was
// last emptied, even if the event that delivers it runs late.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devices/serial.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

struct UartFraming {
  std::uint32_t baud = 0;
  std::uint32_t data_bits = 8;  // including the parity bit when there is one
  std::uint32_t stop_halves = 2;  // stop bits in halves: 1 stop bit = 2
  bool parity = false;
  bool odd_parity = false;
};

class Uart {
 public:
  Uart(sim::EventQueue& timeline, std::string name, sim::IrqLine irq = {});
  ~Uart();
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // Divider = kernel clock / baud, rounded as the hardware does; the line runs at clock / divider,
  // or at `running_clock_hz` / divider when the clock that reaches the USART is not the one the
  // driver computed the divider for (0: the same).
  void configure(std::uint32_t kernel_clock_hz, const UartFraming& f, std::uint32_t running_clock_hz = 0);
  void set_enables(bool transmitter, bool receiver);
  bool configured() const { return configured_; }
  double line_baud() const { return line_baud_; }
  const UartFraming& framing() const { return framing_; }
  // The character format on the line (data bits without parity).
  CharFormat char_format() const;
  // Time of one character on the line: start bit, data (and parity), stop bits.
  sim::Time frame_time() const;
  const std::string& name() const { return name_; }
  sim::EventQueue& timeline() const { return timeline_; }

  // ---- transmitter
  // Writing TDR while TXE is clear replaces the waiting character, as on the chip; a disabled or
  // unconfigured transmitter keeps it (TXE stays clear).
  void write_tdr(std::uint8_t byte);
  bool txe();
  bool tc();
  // When the transmitter's flags change next on their own (the shifting character ends, or a held
  // character starts), or kNever when nothing is shifting or waiting.
  sim::Time tx_next_change();
  // No character starts in [from, until).
  void hold_transmitter(sim::Time from, sim::Time until);
  // A byte leaves the transmitter (at the end of its frame).
  std::function<void(std::uint8_t)> on_transmit;
  // A byte starts on the line at `start` (for traces: its bits follow from char_format()).
  std::function<void(std::uint8_t byte, sim::Time start)> on_frame_start;
  // The TX pin's level, for whatever the pin is wired to.
  void attach_tx(LineOut out);

  // ---- receiver
  // The RX pin's level changed at `at` (the wiring calls this).
  void rx_line_changed(bool high, sim::Time at);
  // The RX pin's level now (the wiring provides it).
  void attach_rx(std::function<bool()> level);

  struct Flags {
    bool rxne = false, ore = false, fe = false, ne = false, pe = false;
  };
  const Flags& flags() const { return flags_; }
  // Reading the receive data register clears RXNE.
  std::uint8_t read_rdr();
  void clear_errors() { flags_.ore = flags_.fe = flags_.ne = flags_.pe = false; update_irq(); }
  // The receive data flush request: RDR is emptied without a read.
  void flush_rx();
  void set_rx_interrupts(bool rxneie, bool eie);
  bool rxneie() const { return rxneie_; }
  // The interrupt line follows the flags and enables (level-triggered, as on the chip).
  void update_irq();
  std::uint64_t chars_received() const { return chars_received_; }

 private:
  bool can_transmit() const { return configured_ && te_ && line_baud_ > 0; }
  void shift_out(std::uint8_t byte, sim::Time at);
  // Starts the character waiting in TDR at `at`, or when the hold that covers `at` ends.
  void start_waiting(sim::Time at);
  sim::Time released(sim::Time at) const { return at >= hold_from_ && at < hold_until_ ? hold_until_ : at; }
  // Runs the transmitter's changes due by now, each at its own time.
  void catch_up_tx();
  void received(const SerialRx::Char& c);

  sim::EventQueue& timeline_;
  std::string name_;
  sim::IrqLine irq_;
  bool configured_ = false;
  double line_baud_ = 0;
  UartFraming framing_{};
  bool te_ = true, re_ = true;
  std::unique_ptr<SerialTx> tx_;
  std::optional<std::uint8_t> tdr_;
  bool shifting_ = false;
  std::uint8_t tsr_ = 0;
  sim::Time shift_end_ = 0;
  std::uint64_t shift_event_ = 0;
  sim::Time hold_from_ = 0, hold_until_ = 0;
  sim::Time held_start_ = sim::kNever;  // when the character held in TDR will start
  std::uint64_t release_event_ = 0;
  std::function<bool()> rx_level_;
  std::unique_ptr<SerialRx> rx_;
  std::uint8_t rdr_ = 0;
  Flags flags_{};
  sim::Time rdr_emptied_at_ = 0;  // when RXNE was last cleared
  bool rxneie_ = false, eie_ = false;
  std::uint64_t chars_received_ = 0;
};

}  // namespace dev
