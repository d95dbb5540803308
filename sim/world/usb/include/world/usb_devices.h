// The USB devices a port can hold: a mass-storage stick (Bulk-Only Transport, SCSI transparent
// command set) with one or more units, a keyboard, a hub, or any device given by the raw
// descriptor bytes Linux shows for it (sysfs `descriptors`: the device descriptor, then the
// configuration descriptor with its interfaces and endpoints). A device whose interface is mass
// storage acts as a stick whatever its descriptors look like; others only enumerate.
//
// Faults: descriptors that are malformed on purpose (a device descriptor cut short, lengths that
// lie, endpoint 0 of size 0, more interfaces than a small host takes, a configuration over 256
// bytes) and a device that stops answering after a number of transactions.
//
// Host note: a unit over an image file reads its blocks from the file when the host reads them;
// the file is never mapped or loaded whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/time.h"
#include "world/usb_function.h"

namespace world {

class UsbDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UsbUnitConfig {
  bool fails = false;             // answers INQUIRY, never becomes ready
  std::uint64_t blocks = 15728640;  // 8 GiB in 512-byte blocks
  std::uint32_t block_size = 512;
  std::string image;              // a card or disk image: its size gives the capacity
  // From power-up until then the unit answers "not ready, becoming ready" (its controller
  // brings up the flash).
  double ready_ms = 1200;
};

struct UsbDeviceConfig {
  enum class Kind { Stick, Keyboard, Hub };
  enum class Fault { None, ShortDeviceDescriptor, BadLengths, ZeroMaxPacket, TooManyInterfaces, LongConfiguration };
  Kind kind = Kind::Stick;
  std::uint16_t vid = 0x0781;
  std::uint16_t pid = 0x5567;
  std::string manufacturer = "SanDisk";
  std::string product = "Cruzer Blade";
  std::string serial = "4C530001230101117283";
  std::vector<UsbUnitConfig> units{UsbUnitConfig{}};
  // Raw descriptors (sysfs layout); empty: built from the settings above.
  std::vector<std::uint8_t> descriptors;
  Fault fault = Fault::None;
  std::optional<std::uint64_t> stop_after;  // transactions before it falls silent
};

// Splits sysfs descriptor bytes into the device descriptor and the first configuration; throws
// UsbDeviceError naming what is wrong when the bytes cannot be a device's descriptors.
struct RawDescriptors {
  std::vector<std::uint8_t> device;
  std::vector<std::uint8_t> configuration;
};
RawDescriptors split_sysfs_descriptors(const std::vector<std::uint8_t>& bytes);

// Checks the settings (image files, units) before the board starts; throws UsbDeviceError.
void check_usb_device(const UsbDeviceConfig& config);

// `now` is board time (a stick's units become ready some time after power-up).
std::unique_ptr<UsbFunction> make_usb_device(const UsbDeviceConfig& config, std::function<sim::Time()> now);

// A stick: Bulk-Only Transport over the first bulk IN and OUT endpoints of its mass-storage
// interface.
class UsbStick : public UsbFunction {
 public:
  UsbStick(std::vector<std::uint8_t> device, std::vector<std::uint8_t> configuration,
           std::map<std::uint8_t, std::string> strings, const std::vector<UsbUnitConfig>& units,
           std::function<sim::Time()> now);
  ~UsbStick() override;
  void power(bool on) override;

  std::uint64_t commands() const { return commands_; }

 protected:
  std::optional<std::vector<std::uint8_t>> class_request(const UsbSetup& s, std::span<const std::uint8_t> data) override;
  dev::UsbInPacket endpoint_in(std::uint8_t endpoint, std::span<std::uint8_t> buffer) override;
  dev::UsbReply endpoint_out(std::uint8_t endpoint, std::span<const std::uint8_t> data) override;
  void reset_function() override;

 private:
  struct Unit {
    UsbUnitConfig config;
    int fd = -1;
    std::uint64_t blocks = 0;
    std::uint8_t sense_key = 0, asc = 0, ascq = 0;
  };
  enum class Phase { Command, DataIn, DataOut, Status };
  void command(std::span<const std::uint8_t> cbw);
  // Runs one SCSI command: the data it returns and whether it passed.
  bool scsi(Unit& u, const std::uint8_t* cb, std::vector<std::uint8_t>& data);
  void fail(Unit& u, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

  std::uint8_t in_ep_ = 0, out_ep_ = 0;  // endpoint addresses
  std::uint8_t interface_ = 0;
  std::vector<Unit> units_;
  Phase phase_ = Phase::Command;
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::uint32_t expected_ = 0;  // dCBWDataTransferLength
  std::uint32_t tag_ = 0;
  std::uint8_t status_ = 0;
  std::uint32_t residue_ = 0;
  std::uint64_t commands_ = 0;
  std::function<sim::Time()> now_;
  sim::Time powered_at_ = 0;
};

}  // namespace world
