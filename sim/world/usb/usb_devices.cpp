/*
 * Builds simulated USB devices from settings or raw descriptor bytes, and answers the bulk traffic
 * of a storage stick. Settings are checked first, then descriptors are built or split. The
 * endpoints found in the configuration, not the configured kind, decide between a stick and a
 * plain function that only enumerates. In the stick, each valid command block runs one SCSI
 * command at once, and a phase shared by both bulk directions then leads through the data, if any
 * is expected, to one status packet and back to waiting. A failed command leaves its reason in the
 * unit until the host asks for sense data.
 */
#include "world/usb_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace world {

namespace {

constexpr std::uint32_t kCbwSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kCswSignature = 0x53425355;  // "USBS"
// 15 bytes of header (signature, tag, length, flags, unit, command length) and a fixed 16-byte
// field for the SCSI command.
constexpr std::size_t kCbwLength = 31;
constexpr std::size_t kCswLength = 13;
constexpr std::uint32_t kMaxReadBytes = 64 * 1024;  // what the stick moves in one command

// The top byte is widened before the shift: as a plain int, a value of 0x80 or more shifted by 24
// would reach the sign bit.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void put32le(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void put32be(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
// SCSI text fields have a fixed width and no terminator, so short text is padded with spaces and
// long text is cut at n.
void put_text(std::vector<std::uint8_t>& v, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) v.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ');
}

// The 18 bytes have fixed places that other code relies on: mps0 lands at byte 7, and the closing
// 1, 2, 3 are the string indexes that strings_of fills, followed by the number of configurations.
std::vector<std::uint8_t> device_descriptor(const UsbDeviceConfig& c, std::uint8_t cls, std::uint8_t mps0) {
  std::vector<std::uint8_t> d{18, 1};
  put16(d, 0x0200);
  d.insert(d.end(), {cls, 0, 0, mps0});
  put16(d, c.vid);
  put16(d, c.pid);
  put16(d, 0x0100);
  d.insert(d.end(), {1, 2, 3, 1});
  return d;
}

void interface(std::vector<std::uint8_t>& d, std::uint8_t number, std::uint8_t endpoints, std::uint8_t cls,
               std::uint8_t sub, std::uint8_t protocol) {
  d.insert(d.end(), {9, 4, number, 0, endpoints, cls, sub, protocol, 0});
}

void endpoint(std::vector<std::uint8_t>& d, std::uint8_t address, std::uint8_t type, std::uint16_t mps,
              std::uint8_t interval) {
  d.insert(d.end(), {7, 5, address, type});
  put16(d, mps);
  d.push_back(interval);
}

// A configuration descriptor around `body` (interfaces and endpoints).
std::vector<std::uint8_t> configuration(std::uint8_t interfaces, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> d{9, 2};
  // The total covers this 9-byte header too: a stick's body of 9 + 7 + 7 = 23 bytes gives 32.
  put16(d, static_cast<std::uint16_t>(9 + body.size()));
  // Configuration value 1, no name string, bus powered, and 50 units of 2 mA, so 100 mA.
  d.insert(d.end(), {interfaces, 1, 0, 0x80, 50});
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

void storage_interface(std::vector<std::uint8_t>& body, std::uint8_t number, std::uint8_t in, std::uint8_t out) {
  interface(body, number, 2, 0x08, 0x06, 0x50);  // mass storage, SCSI transparent, Bulk-Only
  endpoint(body, in, 2, 64, 0);
  endpoint(body, out, 2, 64, 0);
}

// Builds a consistent device for the kind first. Faults that change the layout are handled while
// the body grows; those that falsify single bytes are patched in afterwards, when the final
// positions are known.
RawDescriptors built(const UsbDeviceConfig& c) {
  RawDescriptors r;
  std::vector<std::uint8_t> body;
  switch (c.kind) {
    case UsbDeviceConfig::Kind::Stick:
      r.device = device_descriptor(c, 0, 64);
      if (c.fault == UsbDeviceConfig::Fault::TooManyInterfaces) {
        for (std::uint8_t i = 0; i < 4; ++i) {
          // IN takes addresses 0x81 to 0x84 and OUT 0x05 to 0x08, so the four interfaces share no
          // endpoint number.
          storage_interface(body, i, static_cast<std::uint8_t>(0x81 + i), static_cast<std::uint8_t>(0x05 + i));
        }
        r.configuration = configuration(4, body);
        break;
      }
      storage_interface(body, 0, 0x81, 0x02);
      if (c.fault == UsbDeviceConfig::Fault::LongConfiguration) {
        // Vendor-specific descriptors that take the configuration past 256 bytes.
        constexpr std::size_t kBody = 300 - 9;
        // Each filler descriptor states its true length, so a parser can step over it. From 23
        // bytes, 268 are missing: eight of 32 and one of 12, for 300 in all. A remainder of 1
        // would not leave room for the length and type bytes.
        while (body.size() < kBody) {
          const std::size_t n = std::min<std::size_t>(32, kBody - body.size());
          body.push_back(static_cast<std::uint8_t>(n));
          body.push_back(0x41);
          body.resize(body.size() + n - 2, 0);
        }
      }
      r.configuration = configuration(1, body);
      break;
    case UsbDeviceConfig::Kind::Keyboard: {
      r.device = device_descriptor(c, 0, 8);
      interface(body, 0, 1, 0x03, 0x01, 0x01);  // HID, boot interface, keyboard
      body.insert(body.end(), {9, 0x21, 0x11, 0x01, 0, 1, 0x22, 63, 0});
      endpoint(body, 0x81, 3, 8, 10);
      r.configuration = configuration(1, body);
      break;
    }
    case UsbDeviceConfig::Kind::Hub:
      r.device = device_descriptor(c, 0x09, 64);
      interface(body, 0, 1, 0x09, 0, 0);
      endpoint(body, 0x81, 3, 1, 255);
      r.configuration = configuration(1, body);
      break;
  }
  switch (c.fault) {
    case UsbDeviceConfig::Fault::ZeroMaxPacket:
      r.device[7] = 0;
      break;
    case UsbDeviceConfig::Fault::BadLengths:
      // The total claims more than is sent, and the last endpoint's length is 0.
      r.configuration[2] = static_cast<std::uint8_t>(r.configuration.size() + 16);
      // Each kind puts a 7-byte endpoint descriptor last, so this is that descriptor's length
      // byte. The padded configuration cannot get here, since a device has a single fault.
      r.configuration[r.configuration.size() - 7] = 0;
      break;
    default:
      break;
  }
  return r;
}

std::map<std::uint8_t, std::string> strings_of(const UsbDeviceConfig& c) {
  return {{1, c.manufacturer}, {2, c.product}, {3, c.serial}};
}

// The first mass-storage interface's number and bulk endpoints, if the configuration has one.
struct StorageEndpoints {
  std::uint8_t interface = 0, in = 0, out = 0;
};
// Walks the bytes actually present and ignores the total length field, which may lie. An interface
// counts only with both bulk directions; an incomplete one gives way to a later storage interface.
std::optional<StorageEndpoints> storage_endpoints(const std::vector<std::uint8_t>& cfg) {
  std::optional<StorageEndpoints> found;
  bool in_storage = false;
  for (std::size_t i = 0; i + 1 < cfg.size();) {
    const std::uint8_t len = cfg[i], type = cfg[i + 1];
    // A length under 2 would not move past its own header, and 0 would loop forever; a length past
    // the end would make the field reads below run out of the vector.
    if (len < 2 || i + len > cfg.size()) break;
    if (type == 4 && len >= 9) {
      if (found && found->in && found->out) break;
      in_storage = cfg[i + 5] == 0x08;
      if (in_storage) found = StorageEndpoints{cfg[i + 2], 0, 0};
    } else if (type == 5 && len >= 7 && in_storage && (cfg[i + 3] & 3) == 2) {
      std::uint8_t& slot = (cfg[i + 2] & 0x80) ? found->in : found->out;
      // Zero means not found yet, so the first endpoint of each direction wins. The address keeps
      // its direction bit, as in 0x81.
      if (slot == 0) slot = cfg[i + 2];
    }
    i += len;
  }
  if (found && found->in && found->out) return found;
  return std::nullopt;
}

}  // namespace

RawDescriptors split_sysfs_descriptors(const std::vector<std::uint8_t>& b) {
  if (b.size() < 18) throw UsbDeviceError("descriptors: " + std::to_string(b.size()) + " bytes, a device descriptor alone takes 18");
  if (b[0] != 18 || b[1] != 1) throw UsbDeviceError("descriptors: the first 18 bytes are not a device descriptor");
  RawDescriptors r;
  r.device.assign(b.begin(), b.begin() + 18);
  if (b.size() == 18) throw UsbDeviceError("descriptors: no configuration descriptor after the device descriptor");
  const std::size_t at = 18;
  if (b.size() - at < 9 || b[at + 1] != 2) {
    throw UsbDeviceError("descriptors: no configuration descriptor at byte 18");
  }
  // Little-endian, counted from the start of the configuration descriptor. Bytes beyond this
  // total, such as a second configuration, are dropped.
  const std::size_t total = b[at + 2] | b[at + 3] << 8;
  if (total < 9 || total > b.size() - at) {
    throw UsbDeviceError("descriptors: the configuration's total length " + std::to_string(total) +
                         " does not fit the " + std::to_string(b.size() - at) + " bytes after the device descriptor");
  }
  r.configuration.assign(b.begin() + at, b.begin() + static_cast<std::ptrdiff_t>(at + total));
  return r;
}

void check_usb_device(const UsbDeviceConfig& c) {
  if (!c.descriptors.empty()) split_sysfs_descriptors(c.descriptors);
  // Units are numbered by four bits in a command block, hence 16 at most. The check applies to any
  // kind of device, so a keyboard needs a non-empty list too; the default has one unit.
  if (c.units.empty() || c.units.size() > 16) throw UsbDeviceError("a stick has 1 to 16 units");
  for (const UsbUnitConfig& u : c.units) {
    // A power of two has a single bit set, so x & (x - 1) is 0: 1024 & 1023 passes, while 1536 &
    // 1535 leaves 1024 and is refused.
    if (u.block_size < 512 || u.block_size > 4096 || (u.block_size & (u.block_size - 1)) != 0) {
      throw UsbDeviceError("block size must be 512, 1024, 2048 or 4096");
    }
    if (u.image.empty()) continue;
    struct stat st{};
    if (::stat(u.image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw UsbDeviceError("no such image file: " + u.image);
    if (static_cast<std::uint64_t>(st.st_size) < u.block_size) throw UsbDeviceError("image smaller than one block: " + u.image);
    if (::access(u.image.c_str(), R_OK) != 0) throw UsbDeviceError("cannot read image file: " + u.image);
  }
}

// Faults that alter descriptor bytes act only on built descriptors; with raw bytes given, only the
// short device descriptor and the stop count still take effect.
std::unique_ptr<UsbFunction> make_usb_device(const UsbDeviceConfig& c, std::function<sim::Time()> now) {
  check_usb_device(c);
  RawDescriptors d = c.descriptors.empty() ? built(c) : split_sysfs_descriptors(c.descriptors);
  std::unique_ptr<UsbFunction> f;
  if (storage_endpoints(d.configuration)) {
    f = std::make_unique<UsbStick>(std::move(d.device), std::move(d.configuration), strings_of(c), c.units, std::move(now));
  } else {
    f = std::make_unique<UsbFunction>(std::move(d.device), std::move(d.configuration), strings_of(c));
  }
  // Eight bytes still reach the endpoint 0 packet size at byte 7, but not the vendor and product
  // ids.
  if (c.fault == UsbDeviceConfig::Fault::ShortDeviceDescriptor) f->truncate_device_descriptor(8);
  if (c.stop_after) f->stop_answering_after(*c.stop_after);
  return f;
}

// ---------------------------------------------------------------- the stick

UsbStick::UsbStick(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
                   std::map<std::uint8_t, std::string> strings, const std::vector<UsbUnitConfig>& units,
                   std::function<sim::Time()> now)
    : UsbFunction(std::move(device), configuration, std::move(strings)), now_(std::move(now)) {
  // The base class was given a copy, not a move, because the configuration is still read here.
  if (auto e = storage_endpoints(configuration)) {
    interface_ = e->interface;
    in_ep_ = e->in;
    out_ep_ = e->out;
  }
  for (const UsbUnitConfig& c : units) {
    Unit u;
    u.config = c;
    u.blocks = c.blocks;
    if (!c.image.empty()) {
      u.fd = ::open(c.image.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st{};
      if (u.fd < 0 || ::fstat(u.fd, &st) != 0) throw UsbDeviceError("cannot read image file: " + c.image);
      // Rounds down, so a partial block at the end of the image is out of reach: 1000 bytes at 512
      // per block give one block.
      u.blocks = static_cast<std::uint64_t>(st.st_size) / c.block_size;
    }
    units_.push_back(u);
  }
}

UsbStick::~UsbStick() {
  for (Unit& u : units_) {
    if (u.fd >= 0) ::close(u.fd);
  }
}

void UsbStick::power(bool on) {
  // Every power-up restarts the units' ready delay. A stick made without a clock skips this and
  // counts as ready at once.
  if (on && now_) powered_at_ = now_();
  UsbFunction::power(on);
}

// Drops a transfer halfway through. Tag, residue and status may stay, because the next valid
// command block sets them anew before they are sent.
void UsbStick::reset_function() {
  phase_ = Phase::Command;
  data_.clear();
  pos_ = 0;
}

std::optional<std::vector<std::uint8_t>> UsbStick::class_request(const UsbSetup& s, std::span<const std::uint8_t>) {
  // Only class requests (kind 1) addressed to an interface (recipient 1), and to the storage one,
  // are answered; nullopt stalls the rest.
  if (s.kind() != 1 || (s.request_type & 0x1F) != 1 || s.index != interface_) return std::nullopt;
  if (s.request == 0xFE && s.device_to_host() && s.value == 0) {  // Get Max LUN
    // The highest unit number, not the count: a single unit answers 0.
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(units_.size() - 1)};
  }
  if (s.request == 0xFF && !s.device_to_host() && s.value == 0 && s.length == 0) {  // Bulk-Only reset
    reset_function();
    return std::vector<std::uint8_t>{};
  }
  return std::nullopt;
}

dev::UsbReply UsbStick::endpoint_out(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
  // The caller passes the endpoint number alone, so the direction bit of the stored address is
  // masked off.
  if (endpoint != (out_ep_ & 0x0F)) return dev::UsbReply::Stall;
  if (phase_ == Phase::Command) {
    command(data);
    return dev::UsbReply::Ack;
  }
  if (phase_ == Phase::DataOut) {
    pos_ += data.size();  // written data is taken and dropped: nothing here reads it back
    // Entered only with a non-zero expected length, so the status always waits for at least one
    // data packet.
    if (pos_ >= expected_) phase_ = Phase::Status;
    return dev::UsbReply::Ack;
  }
  return dev::UsbReply::Stall;
}

dev::UsbInPacket UsbStick::endpoint_in(std::uint8_t endpoint, std::span<std::uint8_t> buffer) {
  if (endpoint != (in_ep_ & 0x0F)) return {dev::UsbReply::Stall};
  if (phase_ == Phase::DataIn) {
    const std::size_t n = std::min(buffer.size(), data_.size() - pos_);
    std::memcpy(buffer.data(), data_.data() + pos_, n);
    pos_ += n;
    if (pos_ == data_.size()) {
      // A shorter last packet already ends the transfer: INQUIRY's 36 bytes in a 64-byte buffer
      // need no stall, while 512 bytes for a host expecting 1024 end on a full packet and do.
      phase_ = Phase::Status;
      // Less than the host asked for, ending on a full packet: only a stall tells it so.
      if (data_.size() < expected_ && n == buffer.size()) halt_endpoint(in_ep_);
    }
    return {dev::UsbReply::Ack, n};
  }
  if (phase_ == Phase::Status) {
    std::vector<std::uint8_t> csw;
    put32le(csw, kCswSignature);
    put32le(csw, tag_);
    put32le(csw, residue_);
    csw.push_back(status_);
    const std::size_t n = std::min(buffer.size(), csw.size());
    std::memcpy(buffer.data(), csw.data(), n);
    // The status goes out in one packet and is not kept, so the next bulk OUT packet is taken as a
    // new command block.
    phase_ = Phase::Command;
    return {dev::UsbReply::Ack, n};
  }
  return {dev::UsbReply::Nak};
}

void UsbStick::command(std::span<const std::uint8_t> cbw) {
  // The length is tested first, so the reads after it, and the fixed command positions scsi looks
  // at, stay inside the 31 bytes.
  if (cbw.size() != kCbwLength || le32(cbw.data()) != kCbwSignature || cbw[14] < 1 || cbw[14] > 16) {
    // Not a valid command block: both endpoints halt until the host resets the interface.
    halt_endpoint(in_ep_);
    halt_endpoint(out_ep_);
    return;
  }
  ++commands_;
  tag_ = le32(cbw.data() + 4);
  expected_ = le32(cbw.data() + 8);
  const bool to_host = (cbw[12] & 0x80) != 0;
  const std::uint8_t lun = cbw[13] & 0x0F;
  data_.clear();
  pos_ = 0;
  bool ok = false;
  // An unknown unit fails with no data and no sense, as there is no unit to keep it in.
  if (lun < units_.size()) ok = scsi(units_[lun], cbw.data() + 15, data_);
  // The host never gets more than it asked for, and a command whose data goes to the device
  // returns none.
  if (data_.size() > expected_ || !to_host) data_.resize(to_host ? expected_ : 0);
  status_ = ok ? 0 : 1;
  if (expected_ == 0) {
    residue_ = 0;
    phase_ = Phase::Status;
  } else if (to_host) {
    // What the host asked for but will not get: MODE SENSE with 255 expected returns 4 bytes and
    // leaves 251.
    residue_ = expected_ - static_cast<std::uint32_t>(data_.size());
    if (data_.empty()) {
      halt_endpoint(in_ep_);  // nothing to send: the host clears the halt and reads the status
      phase_ = Phase::Status;
    } else {
      phase_ = Phase::DataIn;
    }
  } else {
    // Even a refused command takes in its data before the status, so the host's transfer can
    // finish; the residue then reports the whole length as unprocessed.
    residue_ = ok ? 0 : expected_;
    phase_ = Phase::DataOut;
  }
}

void UsbStick::fail(Unit& u, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  u.sense_key = key;
  u.asc = asc;
  u.ascq = ascq;
}

// Returns false after recording sense data; the caller turns that into status 1. Successful
// commands leave older sense data in place.
bool UsbStick::scsi(Unit& u, const std::uint8_t* cb, std::vector<std::uint8_t>& data) {
  switch (cb[0]) {
    case 0x00:  // TEST UNIT READY
      if (u.config.fails) {
        fail(u, 0x02, 0x3A, 0x00);  // not ready, medium not present
        return false;
      }
      if (now_ && now_() < powered_at_ + static_cast<sim::Time>(u.config.ready_ms * static_cast<double>(sim::kMs))) {
        fail(u, 0x02, 0x04, 0x01);  // not ready, becoming ready
        return false;
      }
      return true;
    case 0x03: {  // REQUEST SENSE
      // Fixed-format sense of 18 bytes, where 10 counts those after byte 7. It is copied out
      // before the next line clears it, so each failure is reported once.
      data = {0x70, 0, u.sense_key, 0, 0, 0, 0, 10, 0, 0, 0, 0, u.asc, u.ascq, 0, 0, 0, 0};
      fail(u, 0, 0, 0);
      return true;
    }
    case 0x12: {  // INQUIRY
      // 31 is the number of bytes after this one's fifth place: 8 + 8 + 16 + 4 = 36 in all, less
      // 5. The 0x80 marks the medium as removable.
      data = {0x00, 0x80, 0x04, 0x02, 31, 0, 0, 0};
      put_text(data, "Generic", 8);
      put_text(data, "Flash Disk", 16);
      put_text(data, "1.00", 4);
      return true;
    }
    case 0x1A:  // MODE SENSE(6)
      data = {3, 0, 0, 0};
      return true;
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      return true;
    case 0x25: {  // READ CAPACITY(10)
      if (u.config.fails || u.blocks == 0) {
        fail(u, 0x02, 0x3A, 0x00);
        return false;
      }
      // The host wants the last block's address, not the count: 15728640 blocks give 15728639. The
      // zero check above keeps the subtraction from wrapping, and larger units are capped at the
      // 32-bit maximum.
      put32be(data, static_cast<std::uint32_t>(std::min<std::uint64_t>(u.blocks - 1, 0xFFFFFFFFu)));
      put32be(data, u.config.block_size);
      return true;
    }
    case 0x28: {  // READ(10)
      if (u.config.fails) {
        fail(u, 0x02, 0x3A, 0x00);
        return false;
      }
      const std::uint64_t lba = be32(cb + 2);
      const std::uint64_t count = static_cast<std::uint64_t>(cb[7] << 8 | cb[8]);
      // The 64-bit sum cannot wrap, so a read over the end is caught. The size limit allows 128
      // blocks of 512 bytes or 16 of 4096, and shares the same sense code.
      if (lba + count > u.blocks || count * u.config.block_size > kMaxReadBytes) {
        fail(u, 0x05, 0x21, 0x00);  // illegal request, address out of range
        return false;
      }
      // Zero-filled first, so a unit without an image reads as zeros throughout.
      data.assign(count * u.config.block_size, 0);
      if (u.fd >= 0 && !data.empty()) {
        const ssize_t got = ::pread(u.fd, data.data(), data.size(), static_cast<off_t>(lba * u.config.block_size));
        (void)got;  // what the file does not hold reads as zeros
      }
      return true;
    }
    default:
      fail(u, 0x05, 0x20, 0x00);  // illegal request, invalid command
      return false;
  }
}

}  // namespace world
