/*
 * Models a USART with a one-byte transmit register in front of a shift register, and a one-byte
 * receive register with error flags. Transmission is brought up to date on demand: register
 * accesses and timer events call catch_up_tx(), which carries out what was due by now at its
 * nominal time. Received characters come from SerialRx through received() into the flags, and
 * update_irq() derives the interrupt from them. The format and enables are passed on to the
 * receiver whenever they change.
 */
#include "devices/uart.h"

#include <cmath>

namespace dev {

Uart::Uart(sim::EventQueue& timeline, std::string name, sim::IrqLine irq) : timeline_(timeline), name_(std::move(name)), irq_(irq) {}

Uart::~Uart() {
  // Both callbacks use this object, so they must not outlive it.
  if (shift_event_ != 0) timeline_.cancel(shift_event_);
  if (release_event_ != 0) timeline_.cancel(release_event_);
}

void Uart::hold_transmitter(sim::Time from, sim::Time until) {
  hold_from_ = from;
  hold_until_ = until;
}

void Uart::configure(std::uint32_t clock, const UartFraming& f, std::uint32_t running_clock) {
  // The driver disables the USART around its set-up, which empties TDR; a character already on
  // the line is left to finish (the driver only sets up an idle USART).
  catch_up_tx();
  tdr_.reset();
  held_start_ = sim::kNever;
  framing_ = f;
  configured_ = clock != 0 && f.baud != 0;
  line_baud_ = 0;
  if (configured_) {
    // Rounds to the nearest divider: 16 MHz for 115200 baud gives 139, so the line runs at about
    // 115108 baud.
    const std::uint32_t divider = (clock + f.baud / 2) / f.baud;
    // The divider comes from the clock the driver assumed, the line rate from the one really
    // running. If that is 8 MHz instead of 16, the rate halves. A divider of 0 leaves the rate at
    // 0, and nothing can be sent.
    line_baud_ = divider == 0 ? 0.0 : double(running_clock != 0 ? running_clock : clock) / divider;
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
  // The framing counts the parity bit as a data bit: 9 with parity means 8 data bits here. For the
  // same reason frame_time() adds nothing for parity.
  c.data_bits = framing_.parity ? framing_.data_bits - 1 : framing_.data_bits;
  c.stop_halves = framing_.stop_halves;
  return c;
}

sim::Time Uart::frame_time() const {
  if (!configured_ || line_baud_ <= 0) return sim::kNever;
  const double bits = 1.0 + framing_.data_bits + framing_.stop_halves / 2.0;
  return static_cast<sim::Time>(std::llround(bits * 1e9 / line_baud_));
}

void Uart::attach_tx(LineOut out) { tx_ = std::make_unique<SerialTx>(timeline_, std::move(out)); }

void Uart::write_tdr(std::uint8_t byte) {
  catch_up_tx();
  tdr_ = byte;
  // If a held start is already planned, the new byte just replaces the one in TDR and goes out at
  // that time.
  if (!shifting_ && can_transmit() && held_start_ == sim::kNever) start_waiting(timeline_.now());
}

// Needs a byte in TDR. It either moves the byte to the shift register at its nominal start, which
// may lie in the past, or leaves it in TDR, with TXE false, and plans a wake-up.
void Uart::start_waiting(sim::Time at) {
  const sim::Time start = released(at);
  if (start <= timeline_.now()) {
    held_start_ = sim::kNever;
    const std::uint8_t next = *tdr_;
    // TDR is emptied before shift_out() runs its callbacks, so a byte written from one of them is
    // kept.
    tdr_.reset();
    shift_out(next, start);
    return;
  }
  held_start_ = start;
  if (release_event_ != 0) timeline_.cancel(release_event_);
  release_event_ = timeline_.at(start, [this] {
    release_event_ = 0;
    catch_up_tx();
  });
}

bool Uart::txe() {
  catch_up_tx();
  return !tdr_.has_value();
}

bool Uart::tc() {
  catch_up_tx();
  return !tdr_.has_value() && !shifting_;
}

sim::Time Uart::tx_next_change() {
  catch_up_tx();
  // While a character shifts, its end is the next change; otherwise it is the held start, or
  // kNever if none is planned.
  return shifting_ ? shift_end_ : held_start_;
}

void Uart::shift_out(std::uint8_t byte, sim::Time at) {
  shifting_ = true;
  tsr_ = byte;
  shift_end_ = at + frame_time();
  if (on_frame_start) on_frame_start(byte, at);
  if (tx_) tx_->send(byte, char_format(), at);
  // This event keeps transmission going when nobody polls the flags.
  shift_event_ = timeline_.at(shift_end_, [this] {
    shift_event_ = 0;
    catch_up_tx();
  });
}

void Uart::catch_up_tx() {
  // Passes through start_waiting() again, so a hold that was extended in the meantime delays the
  // byte once more.
  if (!shifting_ && tdr_ && held_start_ <= timeline_.now() && can_transmit()) start_waiting(held_start_);
  while (shifting_ && shift_end_ <= timeline_.now()) {
    if (shift_event_ != 0) {
      timeline_.cancel(shift_event_);
      shift_event_ = 0;
    }
    shifting_ = false;
    // Copied before on_transmit, which may write a byte and so start a frame with its own
    // shift_end_. Two bytes with 86806 ns frames from time 0, first looked at after 100000 ns,
    // still put the second start at 86806.
    const sim::Time end = shift_end_;
    if (on_transmit) on_transmit(tsr_);
    // The waiting character follows the stop bits without a gap, however late this runs (unless
    // the transmitter is held then).
    if (tdr_ && can_transmit()) start_waiting(end);
  }
}

void Uart::attach_rx(std::function<bool()> level) {
  rx_level_ = std::move(level);
  rx_ = std::make_unique<SerialRx>(timeline_, rx_level_);
  rx_->set_format(char_format());
  // Lets a receiver attached after configure() pick up the current settings.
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
    // The lost character leaves only the overrun; its own framing, noise and parity errors are not
    // recorded.
    flags_.ore = true;
  } else {
    rdr_ = c.byte;
    flags_.rxne = true;
    // Errors accumulate: a later good character does not clear them.
    flags_.fe = flags_.fe || c.framing_error;
    flags_.ne = flags_.ne || c.noise_error;
    flags_.pe = flags_.pe || c.parity_error;
  }
  update_irq();
}

std::uint8_t Uart::read_rdr() {
  flush_rx();
  return rdr_;
}

void Uart::flush_rx() {
  // The time is noted only when RDR was full, so reading an empty register cannot turn a later
  // character into an overrun. Such a read returns the last byte again.
  if (flags_.rxne) rdr_emptied_at_ = timeline_.now();
  flags_.rxne = false;
  update_irq();
}

void Uart::set_rx_interrupts(bool rxneie, bool eie) {
  rxneie_ = rxneie;
  eie_ = eie;
  update_irq();
}

void Uart::update_irq() {
  if (!irq_.connected()) return;
  const bool errors = flags_.ore || flags_.fe || flags_.ne || flags_.pe;
  // Also evaluated when the enables change, so switching them on with a character waiting raises
  // the interrupt at once.
  if ((flags_.rxne && rxneie_) || (errors && (eie_ || rxneie_))) irq_.raise();
}

}  // namespace dev
