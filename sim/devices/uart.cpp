/*
 * Models a UART that takes its time and interrupts from a simulated CPU. Bytes to send go straight
 * to the line transmitter, with no transmit register or queue in this class. Received characters
 * arrive from SerialRx in received(), fill a one-byte register with its flags, and update_irq()
 * marks the interrupt pending. Configuration and enables are forwarded to the receiver whenever
 * they change.
 */
#include "devices/uart.h"

#include <cmath>

namespace dev {

Uart::Uart(sim::Cpu& cpu, std::string name, int irq) : cpu_(cpu), name_(std::move(name)), irq_(irq) {}

void Uart::configure(std::uint32_t clock, const UartFraming& f) {
  framing_ = f;
  configured_ = clock != 0 && f.baud != 0;
  line_baud_ = 0;
  if (configured_) {
    // Rounds to the nearest divider: 8 MHz for 9600 baud gives 833, so the line runs at about 9604
    // baud.
    const std::uint32_t divider = (clock + f.baud / 2) / f.baud;
    line_baud_ = divider == 0 ? 0.0 : double(clock) / divider;
  }
  if (rx_) {
    rx_->set_format(char_format());
    rx_->enable(configured_ && re_);
  }
}

void Uart::set_enables(bool transmitter, bool receiver) {
  te_ = transmitter;
  re_ = receiver;
  if (rx_) rx_->enable(configured_ && re_);
}

CharFormat Uart::char_format() const {
  CharFormat c;
  c.baud = line_baud_;
  c.parity = framing_.parity;
  c.odd_parity = framing_.odd_parity;
  // The parity bit is part of the framing's data bits, so it is taken off here, and frame_time()
  // does not add it again.
  c.data_bits = framing_.parity ? framing_.data_bits - 1 : framing_.data_bits;
  c.stop_halves = framing_.stop_halves;
  return c;
}

sim::Time Uart::frame_time() const {
  if (!configured_ || line_baud_ <= 0) return sim::kNever;
  const double bits = 1.0 + framing_.data_bits + framing_.stop_halves / 2.0;
  return static_cast<sim::Time>(std::llround(bits * 1e9 / line_baud_));
}

void Uart::attach_tx(LineOut out) { tx_ = std::make_unique<SerialTx>(cpu_, std::move(out)); }

void Uart::begin_transmit(std::uint8_t byte) {
  // A byte is dropped silently when no line is attached, the transmitter is off or the UART is not
  // configured.
  if (tx_ && te_ && configured_) tx_->send(byte, char_format());
}

void Uart::attach_rx(std::function<bool()> level) {
  rx_level_ = std::move(level);
  rx_ = std::make_unique<SerialRx>(cpu_, rx_level_);
  rx_->set_format(char_format());
  rx_->enable(configured_ && re_);
  rx_->on_char = [this](const SerialRx::Char& c) { received(c); };
}

void Uart::rx_line_changed(bool high, sim::Time at) {
  if (rx_) rx_->line_changed(high, at);
}

void Uart::received(const SerialRx::Char& c) {
  ++chars_received_;
  // RDR still full when the stop bit was sampled (not read yet, or read only after that moment):
  // the character in RDR stays, the new one is lost.
  if (flags_.rxne || c.at < rdr_emptied_at_) {
    // The errors of the lost character are dropped with it; only the overrun shows.
    flags_.ore = true;
  } else {
    rdr_ = c.byte;
    flags_.rxne = true;
    flags_.fe = flags_.fe || c.framing_error;
    flags_.pe = flags_.pe || c.parity_error;
  }
  update_irq();
}

std::uint8_t Uart::read_rdr() {
  // Flushing clears the full flag but not the byte, so the value is still there to return.
  flush_rx();
  return rdr_;
}

void Uart::flush_rx() {
  // Noted only when a character was waiting, because received() compares later stop-bit times with
  // it to detect an overrun.
  if (flags_.rxne) rdr_emptied_at_ = cpu_.now();
  flags_.rxne = false;
  update_irq();
}

void Uart::set_rx_interrupts(bool rxneie, bool eie) {
  rxneie_ = rxneie;
  eie_ = eie;
  update_irq();
}

void Uart::update_irq() {
  // A negative number means that no interrupt is connected.
  if (irq_ < 0) return;
  const bool errors = flags_.ore || flags_.fe || flags_.pe;
  // The receive enable alone also lets errors through; the error enable covers only errors.
  if ((flags_.rxne && rxneie_) || (errors && (eie_ || rxneie_))) cpu_.nvic_set_pending(irq_);
}

}  // namespace dev
