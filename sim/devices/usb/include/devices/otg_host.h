// A USB OTG controller in host mode with its on-chip full-speed transceiver: one root port and
// 16 host channels.
//
// Port: the device behind it is powered only while the port's VBUS switch is on, and seen only
// once powered (its pull-up after its power-up time): "connect detected". A port reset (driven by
// the driver for as long as it likes) resets the device; releasing it enables the port at the
// device's speed ("enable changed"), or the controller times the pulse itself. Unplugging, or switching VBUS off, disconnects: the port is
// disabled and every channel stops.
//
// Channels: each is set up with a device address, endpoint, direction, type and maximum packet
// size, then given one transfer at a time: a SETUP packet, or data split into packets of the
// maximum size. Data toggles go out with each packet and advance on each acknowledged one; an IN
// packet with the toggle already seen is a repeat and is dropped. A transfer ends with its URB
// state: done (all bytes, or a short IN packet), not ready (an OUT packet NAKed), stall, or error
// (three transactions without an answer, or a device sending more than asked: babble). A NAKed
// IN is tried again at the next frame, for as long as the transfer stays enabled.
//
// Interrupts (core status bits below): port, channel, disconnect and start of frame. The frame
// counter runs at 1 kHz from the controller's start.
//
// The controller works only on its 48 MHz kernel clock: without it the core never leaves its
// reset and every driver set-up call fails.
//
// Host note: the start-of-frame interrupt is raised only for frames in which a channel had a
// transfer enabled. An idle bus would otherwise cost a host interrupt per port and millisecond;
// the frame counter still counts every frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "devices/usb_port.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

class OtgHost {
 public:
  static constexpr int kChannels = 16;
  // Core interrupt status.
  static constexpr std::uint32_t kSof = 1u << 3;
  static constexpr std::uint32_t kPortInt = 1u << 24;
  static constexpr std::uint32_t kChannelInt = 1u << 25;
  static constexpr std::uint32_t kDisconnect = 1u << 29;
  // Port status.
  static constexpr std::uint32_t kPortConnected = 1u << 0;
  static constexpr std::uint32_t kPortConnectDetected = 1u << 1;
  static constexpr std::uint32_t kPortEnabled = 1u << 2;
  static constexpr std::uint32_t kPortEnableChanged = 1u << 3;
  static constexpr std::uint32_t kPortReset = 1u << 8;
  // Transfer types (the endpoint descriptor's values).
  enum class Type : std::uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };
  // URB states, in the driver's numbering.
  enum class Urb : std::uint8_t { Idle = 0, Done = 1, NotReady = 2, Nyet = 3, Error = 4, Stall = 5 };

  struct Channel {
    bool configured = false;
    std::uint8_t address = 0;
    std::uint8_t endpoint = 0;
    bool in = false;
    Type type = Type::Control;
    std::uint16_t max_packet = 8;
    bool low_speed = false;
    // The transfer.
    bool enabled = false;
    bool setup = false;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t count = 0;
    bool data1 = false;  // toggle of the next packet
    int errors = 0;
    bool waiting_frame = false;  // NAKed IN: tried again at the next frame
    Urb urb = Urb::Idle;
    bool pending = false;  // channel interrupt not yet cleared
    std::uint64_t event = 0;
  };

  // `clock_hz` gives the kernel clock (48 MHz when it is there).
  OtgHost(sim::EventQueue& timeline, sim::IrqLine irq, std::function<std::uint32_t()> clock_hz);
  OtgHost(const OtgHost&) = delete;
  OtgHost& operator=(const OtgHost&) = delete;

  // ---- the world's side
  // The device in the port; nullptr unplugs it.
  void plug(UsbDevicePort* device);
  UsbDevicePort* device() const { return device_; }
  // The port's VBUS switch output.
  void set_vbus(bool on);
  bool vbus() const { return vbus_; }

  // ---- the driver's side
  // Core soft reset into host mode: false when the core has no kernel clock.
  bool core_reset();
  bool in_host_mode() const { return host_mode_; }
  void start();  // interrupts on, frames counting
  void stop();   // interrupts off, channels stopped
  bool started() const { return started_; }

  std::uint32_t status() const { return status_; }
  void clear(std::uint32_t bits);
  std::uint32_t port() const;
  void clear_port(std::uint32_t bits);
  void set_port_reset(bool on);
  // Drives reset for `length` and releases it: the controller times the pulse itself.
  void pulse_port_reset(sim::Time length);
  // The port's speed code: 1 full speed, 2 low speed.
  std::uint32_t port_speed() const { return low_speed_ ? 2u : 1u; }
  std::uint32_t frame_number() const;

  void init_channel(int ch, std::uint8_t ep_address, std::uint8_t device_address, bool low_speed, Type type,
                    std::uint16_t max_packet);
  void halt_channel(int ch);
  // Starts a transfer on a set-up channel; `data1` is the toggle of its first packet.
  void submit(int ch, bool in, bool setup, std::uint8_t* buffer, std::uint32_t length, bool data1);
  const Channel& channel(int ch) const { return channels_.at(static_cast<std::size_t>(ch)); }
  // Channels whose interrupt is pending, one bit each.
  std::uint32_t channels_pending() const;
  void clear_channel(int ch);

  // Told each transfer a channel is given, and each that ends (its URB state set), for traces.
  std::function<void(int ch)> on_submit, on_end;

  // Totals for tests and the report.
  std::uint64_t packets() const { return packets_; }
  std::uint64_t sof_interrupts() const { return sofs_; }

  // Bus time of one full-speed packet with `bytes` of data and its handshake.
  static sim::Time packet_time(std::size_t bytes, bool low_speed);

 private:
  void raise();
  void power_device();
  void connect();
  void disconnect();
  void schedule(int ch, sim::Time delay);
  void step(int ch);
  void finish(int ch, Urb urb, sim::Time after);
  void arm_frame();
  void frame();
  bool clocked() const { return clock_hz_ && clock_hz_() == 48'000'000u; }

  sim::EventQueue& timeline_;
  sim::IrqLine irq_;
  std::function<std::uint32_t()> clock_hz_;
  UsbDevicePort* device_ = nullptr;
  bool vbus_ = false;
  bool powered_ = false;
  bool connected_ = false;
  bool enabled_ = false;
  bool in_reset_ = false;
  bool low_speed_ = false;
  bool host_mode_ = false;
  bool started_ = false;
  sim::Time started_at_ = 0;
  std::uint32_t status_ = 0;
  std::uint32_t port_changes_ = 0;
  std::uint64_t connect_event_ = 0;
  std::uint64_t frame_event_ = 0;
  std::uint64_t reset_event_ = 0;
  std::array<Channel, kChannels> channels_{};
  std::vector<std::uint8_t> scratch_;
  std::uint64_t packets_ = 0;
  std::uint64_t sofs_ = 0;
};

}  // namespace dev
