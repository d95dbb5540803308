/*
 * Models the device side of a USB link: the caller passes each host packet to setup(), in() or
 * out() and gets the device's reply. On endpoint 0, setup() decodes a request and picks the stage
 * that the following in() and out() calls walk through, with ep0_data_ carrying the bytes either
 * way. Address and configuration changes wait as pending values until the status stage. Other
 * endpoints work only once configured, through endpoint_in() and endpoint_out(), with a halt flag
 * and a data toggle kept per direction.
 */
#include "world/usb_function.h"

#include <algorithm>
#include <cstring>

namespace world {

namespace {
constexpr std::uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kSetAddress = 5, kGetDescriptor = 6,
                       kGetConfiguration = 8, kSetConfiguration = 9, kGetInterface = 10, kSetInterface = 11;
constexpr std::uint8_t kRecipientEndpoint = 2;
constexpr std::uint16_t kEndpointHalt = 0;
}  // namespace

void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x & 0xFF));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

std::vector<std::uint8_t> string_descriptor(const std::string& text) {
  // Latin-1 text as UTF-16LE; a descriptor holds at most 126 characters.
  const std::size_t n = std::min<std::size_t>(text.size(), 126);
  // "AB" gives 6, 3, 0x41, 0, 0x42, 0: total length, type 3, then two bytes a character. At 126
  // characters the length is 254, which still fits its byte.
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * n), 3};
  for (std::size_t i = 0; i < n; ++i) put16(d, static_cast<unsigned char>(text[i]));
  return d;
}

UsbFunction::UsbFunction(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
                         std::map<std::uint8_t, std::string> strings)
    : device_(std::move(device)), configuration_desc_(std::move(configuration)), strings_(std::move(strings)) {}

void UsbFunction::power(bool on) {
  powered_ = on;
  if (!on) bus_reset();
}

void UsbFunction::bus_reset() {
  address_ = 0;
  pending_address_.reset();
  configuration_ = 0;
  pending_configuration_.reset();
  stage_ = Stage::Idle;
  toggle_in_ = {};
  toggle_out_ = {};
  halted_in_ = {};
  halted_out_ = {};
  reset_function();
}

// Each call while powered uses up one answer when silent_after_ is set: with 2, two packets are
// answered and the third is not. The packet handlers call it before comparing addresses, so a
// packet for another address counts too.
bool UsbFunction::answers() {
  if (!powered_) return false;
  if (silent_after_) {
    if (*silent_after_ == 0) return false;
    --*silent_after_;
  }
  return true;
}

// Both data stages rest on this: in() cuts packets to it and out() takes a shorter one as the end
// of the data. A device descriptor too short to hold byte 7 gives 8.
std::uint8_t UsbFunction::ep0_max_packet() const {
  // The endpoint's real size; a descriptor that states a size endpoint 0 cannot have does not
  // change the hardware.
  const std::uint8_t m = device_.size() > 7 ? device_[7] : 0;
  return (m == 8 || m == 16 || m == 32 || m == 64) ? m : 8;
}

// Walks the configuration block by block, each starting with its length and type; type 5 is an
// endpoint, with its address, direction bit included, in the third byte.
bool UsbFunction::endpoint_exists(std::uint8_t ep_address) const {
  for (std::size_t i = 0; i + 1 < configuration_desc_.size();) {
    const std::uint8_t len = configuration_desc_[i];
    // A length of 0 would keep i in place forever, and a block below 2 bytes has no room for its
    // type.
    if (len < 2) break;
    if (configuration_desc_[i + 1] == 5 && i + 2 < configuration_desc_.size() &&
        configuration_desc_[i + 2] == ep_address) {
      return true;
    }
    i += len;
  }
  return false;
}

void UsbFunction::halt_endpoint(std::uint8_t ep_address) {
  const std::uint8_t ep = ep_address & 0x0F;
  if (ep == 0) return;
  if ((ep_address & 0x80) != 0) {
    halted_in_[ep] = true;
  } else {
    halted_out_[ep] = true;
  }
}

// ---------------------------------------------------------------- endpoint 0

dev::UsbReply UsbFunction::setup(std::uint8_t address, const std::uint8_t (&p)[8]) {
  if (!answers() || address != address_) return dev::UsbReply::NoAnswer;
  // The 16-bit fields arrive low byte first: 80 06 00 01 00 00 12 00 reads as value 0x0100 and
  // length 18, a request for the device descriptor.
  request_ = UsbSetup{p[0], p[1], static_cast<std::uint16_t>(p[2] | p[3] << 8),
                      static_cast<std::uint16_t>(p[4] | p[5] << 8), static_cast<std::uint16_t>(p[6] | p[7] << 8)};
  // A new setup drops the request under way, even a stalled one, so an address or configuration
  // still pending does not take effect. The data stage starts at DATA1.
  ep0_toggle_ = true;
  ep0_pos_ = 0;
  ep0_data_.clear();
  pending_address_.reset();
  pending_configuration_.reset();
  if (request_.device_to_host()) {
    stage_ = Stage::DataIn;
    if (request_.kind() == 0) {
      standard_request(request_);
    } else if (auto r = class_request(request_, {})) {
      ep0_data_ = std::move(*r);
    } else {
      stage_ = Stage::Stalled;
    }
    if (ep0_data_.size() > request_.length) ep0_data_.resize(request_.length);
  } else if (request_.length > 0) {
    stage_ = Stage::DataOut;
  } else {
    // Set before the request is carried out, because finish_out_request() may turn it into
    // Stalled.
    stage_ = Stage::StatusIn;
    finish_out_request();
  }
  return dev::UsbReply::Ack;
}

void UsbFunction::finish_out_request() {
  if (request_.kind() == 0) {
    standard_request(request_);
  } else if (!class_request(request_, ep0_data_)) {
    stage_ = Stage::Stalled;
  }
}

// A case that accepts the request returns, leaving its reply in ep0_data_ or its change made or
// pending; a break leads to the stall at the end.
void UsbFunction::standard_request(const UsbSetup& s) {
  const bool to_endpoint = (s.request_type & 0x1F) == kRecipientEndpoint;
  const std::uint8_t ep_address = static_cast<std::uint8_t>(s.index & 0xFF);
  const std::uint8_t ep = ep_address & 0x0F;
  switch (s.request) {
    case kGetDescriptor:
      if (auto d = descriptor(s.value)) {
        ep0_data_ = std::move(*d);
        return;
      }
      break;
    case kGetStatus:
      if (to_endpoint) {
        const bool halted = ep != 0 && ((ep_address & 0x80) != 0 ? halted_in_[ep] : halted_out_[ep]);
        ep0_data_ = {static_cast<std::uint8_t>(halted ? 1 : 0), 0};
      } else {
        ep0_data_ = {0, 0};
      }
      return;
    case kGetConfiguration:
      ep0_data_ = {configuration_};
      return;
    case kGetInterface:
      ep0_data_ = {0};
      return;
    case kSetAddress:
      if (s.value <= 127) {
        pending_address_ = static_cast<std::uint8_t>(s.value);
        return;
      }
      break;
    case kSetConfiguration: {
      // Byte 5 of the configuration descriptor is the value that selects it; 0 goes back to
      // unconfigured.
      const std::uint8_t value = configuration_desc_.size() > 5 ? configuration_desc_[5] : 1;
      if (s.value == 0 || s.value == value) {
        pending_configuration_ = static_cast<std::uint8_t>(s.value);
        return;
      }
      break;
    }
    case kClearFeature:
    case kSetFeature:
      if (!to_endpoint) return;  // remote wake-up: nothing to do
      if (s.value == kEndpointHalt && (ep == 0 || endpoint_exists(ep_address))) {
        const bool halt = s.request == kSetFeature;
        // Endpoint 0 accepts the request but keeps no halt flag. After a cleared halt the host
        // starts again at DATA0, so the toggle must too.
        if (ep != 0) {
          if ((ep_address & 0x80) != 0) {
            halted_in_[ep] = halt;
            toggle_in_[ep] = false;
          } else {
            halted_out_[ep] = halt;
            toggle_out_[ep] = false;
          }
        }
        return;
      }
      break;
    case kSetInterface:
      if (s.value == 0) return;
      break;
    default:
      break;
  }
  stage_ = Stage::Stalled;
}

std::optional<std::vector<std::uint8_t>> UsbFunction::descriptor(std::uint16_t value) const {
  const std::uint8_t type = value >> 8, index = value & 0xFF;
  switch (type) {
    case 1: {
      // Only this copy is cut to device_limit_; ep0_max_packet() still reads the full device_.
      std::vector<std::uint8_t> d = device_;
      if (d.size() > device_limit_) d.resize(device_limit_);
      return d;
    }
    case 2:
      if (index == 0) return configuration_desc_;
      return std::nullopt;
    case 3:
      if (index == 0) return std::vector<std::uint8_t>{4, 3, 0x09, 0x04};  // English (United States)
      if (auto it = strings_.find(index); it != strings_.end()) return string_descriptor(it->second);
      return std::nullopt;
    default:
      return std::nullopt;  // a full-speed-only device has no qualifier
  }
}

dev::UsbInPacket UsbFunction::in(std::uint8_t address, std::uint8_t endpoint, std::span<std::uint8_t> buffer) {
  if (!answers() || address != address_) return {};
  if (endpoint != 0) {
    const std::uint8_t ep = endpoint & 0x0F;
    if (!configured() || halted_in_[ep]) return {dev::UsbReply::Stall};
    dev::UsbInPacket p = endpoint_in(ep, buffer);
    // The stall is remembered: later calls stall without asking endpoint_in() until a clear
    // request, a new configuration or a bus reset lifts the halt.
    if (p.reply == dev::UsbReply::Stall) halted_in_[ep] = true;
    if (p.reply != dev::UsbReply::Ack) return {p.reply};
    p.length = std::min(p.length, buffer.size());
    p.data1 = toggle_in_[ep];
    toggle_in_[ep] = !toggle_in_[ep];
    return p;
  }
  switch (stage_) {
    case Stage::Stalled:
      return {dev::UsbReply::Stall};
    case Stage::DataIn: {
      // With 18 bytes, a packet size of 8 and a large enough buffer, successive calls send 8, 8
      // and 2 bytes as DATA1, DATA0, DATA1. The inner min keeps the subtraction from wrapping
      // below zero.
      const std::size_t n = std::min({static_cast<std::size_t>(ep0_max_packet()), buffer.size(),
                                      ep0_data_.size() - std::min(ep0_pos_, ep0_data_.size())});
      if (n > 0) std::memcpy(buffer.data(), ep0_data_.data() + ep0_pos_, n);
      ep0_pos_ += n;
      dev::UsbInPacket p{dev::UsbReply::Ack, n, ep0_toggle_};
      ep0_toggle_ = !ep0_toggle_;
      return p;
    }
    case Stage::StatusIn:
      // The status stage ends the request: a new address or configuration takes effect now.
      if (pending_address_) address_ = *pending_address_;
      if (pending_configuration_) {
        configuration_ = *pending_configuration_;
        toggle_in_ = {};
        toggle_out_ = {};
        halted_in_ = {};
        halted_out_ = {};
        reset_function();
      }
      pending_address_.reset();
      pending_configuration_.reset();
      stage_ = Stage::Idle;
      return {dev::UsbReply::Ack, 0, true};
    default:
      return {dev::UsbReply::Stall};
  }
}

dev::UsbReply UsbFunction::out(std::uint8_t address, std::uint8_t endpoint, std::span<const std::uint8_t> data,
                               bool data1) {
  if (!answers() || address != address_) return dev::UsbReply::NoAnswer;
  if (endpoint != 0) {
    const std::uint8_t ep = endpoint & 0x0F;
    if (!configured() || halted_out_[ep]) return dev::UsbReply::Stall;
    if (data1 != toggle_out_[ep]) return dev::UsbReply::Ack;  // a repeat: taken before
    // Only an Ack flips the toggle, so a packet refused with Nak is taken when the host repeats
    // it.
    const dev::UsbReply r = endpoint_out(ep, data);
    if (r == dev::UsbReply::Stall) halted_out_[ep] = true;
    if (r == dev::UsbReply::Ack) toggle_out_[ep] = !toggle_out_[ep];
    return r;
  }
  switch (stage_) {
    case Stage::Stalled:
      return dev::UsbReply::Stall;
    case Stage::DataIn:
      // The host's zero-length status packet.
      stage_ = Stage::Idle;
      return dev::UsbReply::Ack;
    case Stage::DataOut:
      if (data1 != ep0_toggle_) return dev::UsbReply::Ack;
      ep0_toggle_ = !ep0_toggle_;
      ep0_data_.insert(ep0_data_.end(), data.begin(), data.end());
      // Ends on the announced length or on a short packet: with length 10 and packet size 8,
      // packets of 8 and 2 finish it. A refused request still gets Ack here; the stall shows at
      // the status stage.
      if (ep0_data_.size() >= request_.length || data.size() < ep0_max_packet()) {
        stage_ = Stage::StatusIn;
        finish_out_request();
      }
      return dev::UsbReply::Ack;
    default:
      return dev::UsbReply::Stall;
  }
}

// Refuses, which makes setup() and finish_out_request() stall the non-standard requests that reach
// it.
std::optional<std::vector<std::uint8_t>> UsbFunction::class_request(const UsbSetup&, std::span<const std::uint8_t>) {
  return std::nullopt;
}

dev::UsbInPacket UsbFunction::endpoint_in(std::uint8_t, std::span<std::uint8_t>) { return {dev::UsbReply::Nak}; }

dev::UsbReply UsbFunction::endpoint_out(std::uint8_t, std::span<const std::uint8_t>) { return dev::UsbReply::Nak; }

}  // namespace world
