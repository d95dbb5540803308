/*
 * Simulates a USB host controller with one root port and a set of channels. Plugging and VBUS lead
 * through power_device() to a delayed connect, and releasing a port reset leads to a delayed
 * enable. submit() plans step(), which exchanges packets with the device in a loop within a single
 * event and adds up their bus time; finish() publishes the result once that time has passed.
 * Status bits collect even while the core is stopped, and raise() passes them on only after
 * start().
 */
#include "devices/otg_host.h"

#include <algorithm>
#include <cstring>

namespace dev {

namespace {
// Full speed: 12 Mbit/s; a packet carries sync, PID, CRC and end of packet around its data, a
// token goes before it and a handshake after it.
constexpr sim::Time kFullSpeedBit = 83;  // ns, rounded
constexpr std::size_t kPacketOverheadBits = 3 * 32 + 16;
// A transaction nobody answers costs the host its bus turn-around time-out.
constexpr sim::Time kNoAnswerTime = 2 * sim::kUs;
// Transactions without an answer before the channel gives up with a transaction error.
constexpr int kMaxErrors = 3;
// From releasing the port reset to the port's enable interrupt.
constexpr sim::Time kEnableDelay = 10 * sim::kUs;
}  // namespace

OtgHost::OtgHost(sim::EventQueue& timeline, sim::IrqLine irq, std::function<std::uint32_t()> clock_hz)
    : timeline_(timeline), irq_(irq), clock_hz_(std::move(clock_hz)) {}

sim::Time OtgHost::packet_time(std::size_t bytes, bool low_speed) {
  // 8 bytes at full speed make (64 + 112) * 83 = 14608 ns; at low speed it is eight times that.
  const sim::Time t = (bytes * 8 + kPacketOverheadBits) * kFullSpeedBit;
  return low_speed ? 8 * t : t;
}

// ---------------------------------------------------------------- the port

void OtgHost::plug(UsbDevicePort* device) {
  if (device == device_) return;
  if (device_ != nullptr) {
    // The old device must lose power and be disconnected before device_ changes. Clearing powered_
    // lets power_device() power the new one.
    if (powered_) device_->power(false);
    powered_ = false;
    disconnect();
  }
  device_ = device;
  power_device();
}

void OtgHost::set_vbus(bool on) {
  if (on == vbus_) return;
  vbus_ = on;
  if (!on && device_ != nullptr && powered_) {
    device_->power(false);
    powered_ = false;
    disconnect();
  }
  power_device();
}

// A device in a powered port shows its pull-up after its power-up time.
void OtgHost::power_device() {
  // Does nothing unless a device is present, VBUS is on and the device is not yet powered, so both
  // callers may call it without checks.
  if (device_ == nullptr || !vbus_ || powered_) return;
  powered_ = true;
  device_->power(true);
  UsbDevicePort* d = device_;
  timeline_.cancel(connect_event_);
  connect_event_ = timeline_.after(d->power_up_time(), [this, d] {
    if (device_ == d && powered_) connect();
  });
}

void OtgHost::connect() {
  connected_ = true;
  low_speed_ = device_->low_speed();
  port_changes_ |= kPortConnectDetected;
  status_ |= kPortInt;
  raise();
}

void OtgHost::disconnect() {
  // Comes before the connected test, because a device can go away before its pull-up has appeared.
  timeline_.cancel(connect_event_);
  if (!connected_) return;
  connected_ = false;
  // A port that was never enabled reports only the disconnect, plus changes still waiting to be
  // cleared.
  if (enabled_) port_changes_ |= kPortEnableChanged;
  enabled_ = false;
  for (Channel& c : channels_) {
    timeline_.cancel(c.event);
    // These transfers end silently: no URB state, no pending interrupt and no call to on_end.
    c.enabled = false;
    c.waiting_frame = false;
  }
  status_ |= kDisconnect | (port_changes_ != 0 ? kPortInt : 0);
  raise();
}

std::uint32_t OtgHost::port() const {
  // Combines the live state with the latched changes, which stay until clear_port().
  return (connected_ ? kPortConnected : 0) | (enabled_ ? kPortEnabled : 0) | (in_reset_ ? kPortReset : 0) |
         port_changes_;
}

void OtgHost::clear_port(std::uint32_t bits) {
  port_changes_ &= ~bits;
  // The port interrupt stays set until the last change bit is cleared.
  if (port_changes_ == 0) status_ &= ~kPortInt;
}

void OtgHost::set_port_reset(bool on) {
  if (on == in_reset_) return;
  in_reset_ = on;
  if (on) {
    // The port is disabled while reset drives the bus.
    enabled_ = false;
    for (Channel& c : channels_) {
      timeline_.cancel(c.event);
      // Running transfers stop without a result and must be submitted again after the reset.
      c.enabled = false;
    }
    return;
  }
  // Releasing reset on an empty port enables nothing.
  if (!connected_ || device_ == nullptr) return;
  device_->bus_reset();
  UsbDevicePort* d = device_;
  timeline_.after(kEnableDelay, [this, d] {
    // Within the delay the device may be swapped or unplugged, or a new reset may begin; the port
    // must then stay disabled.
    if (device_ != d || !connected_ || in_reset_) return;
    enabled_ = true;
    port_changes_ |= kPortEnableChanged;
    status_ |= kPortInt;
    raise();
  });
}

void OtgHost::pulse_port_reset(sim::Time length) {
  // A second pulse during the first replaces its release time, so reset lasts until the later
  // call's length is over.
  timeline_.cancel(reset_event_);
  set_port_reset(true);
  reset_event_ = timeline_.after(length, [this] { set_port_reset(false); });
}

// ---------------------------------------------------------------- the core

bool OtgHost::core_reset() {
  if (!clocked()) return false;
  // Must come before the channels are overwritten, since it needs their event ids to cancel the
  // events.
  stop();
  host_mode_ = true;
  // Port and disconnect bits survive, so a device connected before the reset is still reported by
  // start().
  status_ &= ~(kSof | kChannelInt);
  for (Channel& c : channels_) c = Channel{};
  return true;
}

void OtgHost::start() {
  if (!host_mode_ || started_) return;
  started_ = true;
  started_at_ = timeline_.now();
  raise();  // what happened on the port before the start
}

void OtgHost::stop() {
  started_ = false;
  timeline_.cancel(frame_event_);
  // arm_frame() takes a nonzero id as already armed, so a stale one would block all frames after a
  // restart.
  frame_event_ = 0;
  for (Channel& c : channels_) {
    timeline_.cancel(c.event);
    c.enabled = false;
    c.waiting_frame = false;
  }
}

// Port and channel bits are ignored here: they follow their sources and go away through
// clear_port() and clear_channel().
void OtgHost::clear(std::uint32_t bits) { status_ &= ~(bits & (kSof | kDisconnect)); }

std::uint32_t OtgHost::frame_number() const {
  if (!started_) return 0;
  // Whole milliseconds since the start in 14 bits: 16383 is followed by 0.
  return static_cast<std::uint32_t>((timeline_.now() - started_at_) / sim::kMs) & 0x3FFFu;
}

void OtgHost::raise() {
  if (started_ && status_ != 0) irq_.raise();
}

// ---------------------------------------------------------------- channels

void OtgHost::init_channel(int ch, std::uint8_t ep_address, std::uint8_t device_address, bool low_speed,
                           Type type, std::uint16_t max_packet) {
  Channel& c = channels_.at(static_cast<std::size_t>(ch));
  // The id is lost when the channel is overwritten, so its event has to be cancelled first.
  timeline_.cancel(c.event);
  c = Channel{};
  c.configured = true;
  c.address = device_address & 0x7F;
  c.endpoint = ep_address & 0x0F;
  // The top bit of the endpoint address is the direction: 0x81 is endpoint 1, IN.
  c.in = (ep_address & 0x80) != 0;
  c.type = type;
  c.max_packet = max_packet;
  c.low_speed = low_speed;
}

void OtgHost::halt_channel(int ch) {
  Channel& c = channels_.at(static_cast<std::size_t>(ch));
  timeline_.cancel(c.event);
  c.enabled = false;
  c.waiting_frame = false;
}

// Replaces a transfer still running on the channel without reporting its end. Only the buffer
// pointer is kept, so the memory must stay valid until the transfer ends or is halted.
void OtgHost::submit(int ch, bool in, bool setup, std::uint8_t* buffer, std::uint32_t length, bool data1) {
  Channel& c = channels_.at(static_cast<std::size_t>(ch));
  timeline_.cancel(c.event);
  c.in = in;
  c.setup = setup;
  c.buffer = buffer;
  c.length = length;
  c.count = 0;
  // A SETUP packet goes out as DATA0, whatever the caller passes.
  c.data1 = setup ? false : data1;
  c.errors = 0;
  c.urb = Urb::Idle;
  c.enabled = true;
  c.waiting_frame = false;
  if (on_submit) on_submit(ch);
  schedule(ch, 0);
  arm_frame();
}

std::uint32_t OtgHost::channels_pending() const {
  std::uint32_t bits = 0;
  for (int i = 0; i < kChannels; ++i) {
    if (channels_[static_cast<std::size_t>(i)].pending) bits |= 1u << i;
  }
  return bits;
}

void OtgHost::clear_channel(int ch) {
  channels_.at(static_cast<std::size_t>(ch)).pending = false;
  // The shared bit stays until the last pending channel is cleared.
  if (channels_pending() == 0) status_ &= ~kChannelInt;
}

void OtgHost::schedule(int ch, sim::Time delay) {
  Channel& c = channels_[static_cast<std::size_t>(ch)];
  c.event = timeline_.after(delay, [this, ch] { step(ch); });
}

void OtgHost::finish(int ch, Urb urb, sim::Time after) {
  Channel& c = channels_[static_cast<std::size_t>(ch)];
  // The channel stays enabled until the bus time is over, though count may already show the data
  // moved. Halting, a reset or a disconnect in that time discards the result.
  c.event = timeline_.after(after, [this, ch, urb] {
    Channel& done = channels_[static_cast<std::size_t>(ch)];
    if (!done.enabled) return;
    done.enabled = false;
    done.urb = urb;
    done.pending = true;
    status_ |= kChannelInt;
    if (on_end) on_end(ch);
    raise();
  });
}

// Runs the channel's transactions until the transfer ends or has to wait for the next frame.
void OtgHost::step(int ch) {
  Channel& c = channels_[static_cast<std::size_t>(ch)];
  if (!c.enabled) return;
  c.waiting_frame = false;
  // Packets are exchanged with the device at the moment of this event; their bus time only delays
  // what follows.
  sim::Time spent = 0;
  const bool low = c.low_speed;
  auto no_answer = [&] {
    spent += kNoAnswerTime;
    // Errors count across calls of step() until a device answers. A silent device is tried at 0, 2
    // and 4 us, and the error is reported at 6 us.
    if (++c.errors >= kMaxErrors) {
      finish(ch, Urb::Error, spent);
    } else {
      schedule(ch, spent);
    }
  };
  // Nothing answers on a port that is not enabled.
  UsbDevicePort* d = enabled_ && connected_ ? device_ : nullptr;
  // A channel set up with no packet size cannot move data: the transfer ends in error at once.
  if (!c.setup && c.max_packet == 0) return finish(ch, Urb::Error, 0);

  if (c.setup) {
    ++packets_;
    // A setup that is not 8 bytes long is treated like one nobody answered and ends in error after
    // three tries.
    if (d == nullptr || c.length != 8) return no_answer();
    std::uint8_t packet[8];
    std::memcpy(packet, c.buffer, 8);
    spent += packet_time(8, low);
    const UsbReply r = d->setup(c.address, packet);
    if (r == UsbReply::NoAnswer) return no_answer();
    c.count = 8;
    c.data1 = true;
    // A NAK to a SETUP has no retry here and ends as an error.
    return finish(ch, r == UsbReply::Ack ? Urb::Done : r == UsbReply::Stall ? Urb::Stall : Urb::Error, spent);
  }

  int repeats = 0;
  for (;;) {
    ++packets_;
    if (d == nullptr) return no_answer();
    if (c.in) {
      // The device writes to a scratch buffer of one packet, so nothing reaches the caller's
      // memory before the toggle and length are checked.
      scratch_.assign(c.max_packet, 0);
      const UsbInPacket p = d->in(c.address, c.endpoint, scratch_);
      if (p.reply == UsbReply::NoAnswer) return no_answer();
      c.errors = 0;
      if (p.reply == UsbReply::Stall) return finish(ch, Urb::Stall, spent + packet_time(0, low));
      if (p.reply == UsbReply::Nak) {
        spent += packet_time(0, low);
        // No event is planned for the channel itself; frame() finds it by this flag. The NAK has
        // also reset the error count, so NAKs alone never end a transfer.
        c.waiting_frame = true;  // the next frame's start tries again
        arm_frame();
        return;
      }
      spent += packet_time(p.length, low);
      if (p.data1 != c.data1) {
        // A repeat of a packet already taken. A device that never moves on is a broken one.
        if (++repeats > kMaxErrors) return finish(ch, Urb::Error, spent);
        continue;
      }
      repeats = 0;
      c.data1 = !c.data1;
      const std::uint32_t room = c.length - c.count;
      // With length 10 and 8 bytes received there is room for 2, so a packet of 3 is an error and
      // none of it is copied.
      if (p.length > c.max_packet || p.length > room) return finish(ch, Urb::Error, spent);  // babble
      // A zero-length packet (a status stage) may come for a transfer without a buffer.
      if (p.length > 0) std::memcpy(c.buffer + c.count, scratch_.data(), p.length);
      c.count += static_cast<std::uint32_t>(p.length);
      // For length 18 and packets of 8, the transfer ends after 8, 8 and 2 bytes. A full buffer
      // ends it as well, without waiting for an empty packet.
      if (p.length < c.max_packet || c.count == c.length) return finish(ch, Urb::Done, spent);
    } else {
      // Length 20 with packets of 8 goes out as 8, 8 and 4. Length 0 sends one empty packet, and
      // an exact multiple gets no extra one.
      const std::uint32_t n = std::min<std::uint32_t>(c.max_packet, c.length - c.count);
      const std::span<const std::uint8_t> packet = n > 0 ? std::span<const std::uint8_t>(c.buffer + c.count, n)
                                                         : std::span<const std::uint8_t>();
      const UsbReply r = d->out(c.address, c.endpoint, packet, c.data1);
      if (r == UsbReply::NoAnswer) return no_answer();
      c.errors = 0;
      spent += packet_time(n, low);
      if (r == UsbReply::Stall) return finish(ch, Urb::Stall, spent);
      // Neither count nor toggle has moved for the refused packet, so count is the number of bytes
      // accepted and data1 the toggle to continue with.
      if (r == UsbReply::Nak) return finish(ch, Urb::NotReady, spent);
      c.data1 = !c.data1;
      c.count += n;
      if (c.count == c.length) return finish(ch, Urb::Done, spent);
    }
  }
}

// ---------------------------------------------------------------- frames

void OtgHost::arm_frame() {
  if (!started_ || frame_event_ != 0) return;
  const sim::Time since = timeline_.now() - started_at_;
  // The next whole millisecond counted from the start, strictly after now: 2.3 ms after it, the
  // frame is planned for 3 ms.
  const sim::Time next = started_at_ + (since / sim::kMs + 1) * sim::kMs;
  frame_event_ = timeline_.at(next, [this] { frame(); });
}

void OtgHost::frame() {
  // Cleared first, so that step() and the end of this function can arm the next frame.
  frame_event_ = 0;
  if (!started_) return;
  if (enabled_) {
    ++sofs_;
    status_ |= kSof;
    raise();
  }
  bool busy = false;
  for (int i = 0; i < kChannels; ++i) {
    Channel& c = channels_[static_cast<std::size_t>(i)];
    if (!c.enabled) continue;
    // Noted before step() runs, so a transfer that ends in this frame still gets one more frame
    // armed. If step() armed it already, the call below does nothing.
    busy = true;
    if (c.waiting_frame) step(i);
  }
  if (busy) arm_frame();
}

}  // namespace dev
