// A USB device's own side of the bus: its address, configuration, endpoint 0 with the standard
// requests over its descriptors (device, configuration, strings; set address, set configuration,
// get and clear endpoint halt), the data toggles and halt state of its other endpoints, and power.
// What the device is for (mass storage, a keyboard, a hub) is a subclass: class requests and the
// data on its other endpoints.
//
// A device can be told to stop answering after a number of transactions: from then on the bus
// stays silent (a crashed stick).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/usb_port.h"

namespace world {

struct UsbSetup {
  std::uint8_t request_type = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
  bool device_to_host() const { return (request_type & 0x80) != 0; }
  std::uint8_t kind() const { return (request_type >> 5) & 3; }  // 0 standard, 1 class, 2 vendor
};

class UsbFunction : public dev::UsbDevicePort {
 public:
  // `device` and `configuration` are the descriptors as the device sends them (they may be
  // malformed on purpose); strings by index, index 0 being the language list.
  UsbFunction(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
              std::map<std::uint8_t, std::string> strings);

  void power(bool on) override;
  void bus_reset() override;
  dev::UsbReply setup(std::uint8_t address, const std::uint8_t (&packet)[8]) override;
  dev::UsbInPacket in(std::uint8_t address, std::uint8_t endpoint, std::span<std::uint8_t> buffer) override;
  dev::UsbReply out(std::uint8_t address, std::uint8_t endpoint, std::span<const std::uint8_t> data,
                    bool data1) override;

  // Silent after this many more transactions (0: from now on).
  void stop_answering_after(std::uint64_t transactions) { silent_after_ = transactions; }
  // Endpoint 0 sends at most this many bytes of the device descriptor, whatever the host asks.
  void truncate_device_descriptor(std::size_t bytes) { device_limit_ = bytes; }

  std::uint8_t address() const { return address_; }
  std::uint8_t configuration() const { return configuration_; }
  bool powered() const { return powered_; }

 protected:
  // A class or vendor request. The reply for a device-to-host request, an empty vector for an
  // accepted host-to-device one (its data in `data`); nullopt stalls it.
  virtual std::optional<std::vector<std::uint8_t>> class_request(const UsbSetup& s,
                                                                 std::span<const std::uint8_t> data);
  // Data on an endpoint other than 0, toggles and halt handled by the caller. `Ack` with the
  // bytes written, `Nak` when there is nothing yet; a stall halts the endpoint.
  virtual dev::UsbInPacket endpoint_in(std::uint8_t endpoint, std::span<std::uint8_t> buffer);
  virtual dev::UsbReply endpoint_out(std::uint8_t endpoint, std::span<const std::uint8_t> data);
  // The device was reset or configured anew (bulk state starts over).
  virtual void reset_function() {}
  // An endpoint halts, as a class protocol asks (it answers STALL until the host clears it).
  void halt_endpoint(std::uint8_t ep_address);
  bool configured() const { return configuration_ != 0; }

 private:
  enum class Stage { Idle, DataIn, DataOut, StatusIn, StatusOut, Stalled };
  bool answers();
  void standard_request(const UsbSetup& s);
  void finish_out_request();
  std::optional<std::vector<std::uint8_t>> descriptor(std::uint16_t value) const;
  std::uint8_t ep0_max_packet() const;
  bool endpoint_exists(std::uint8_t ep_address) const;

  std::vector<std::uint8_t> device_;
  std::vector<std::uint8_t> configuration_desc_;
  std::map<std::uint8_t, std::string> strings_;
  std::size_t device_limit_ = SIZE_MAX;

  bool powered_ = false;
  std::uint8_t address_ = 0;
  std::optional<std::uint8_t> pending_address_;
  std::uint8_t configuration_ = 0;
  std::optional<std::uint8_t> pending_configuration_;

  Stage stage_ = Stage::Idle;
  UsbSetup request_;
  std::vector<std::uint8_t> ep0_data_;
  std::size_t ep0_pos_ = 0;
  bool ep0_toggle_ = true;
  bool ep0_short_sent_ = false;

  // Toggles and halts of endpoints 1 to 15, per direction.
  std::array<bool, 16> toggle_in_{}, toggle_out_{}, halted_in_{}, halted_out_{};
  std::optional<std::uint64_t> silent_after_;
};

// Descriptor helpers.
void put16(std::vector<std::uint8_t>& v, std::uint16_t x);
std::vector<std::uint8_t> string_descriptor(const std::string& text);

}  // namespace world
