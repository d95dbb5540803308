/*
 * Builds the two USB host controllers and the devices for their ports, reads the ports from the
 * scenario and records the transfers as a usbmon capture. The readers work down from port to
 * device to unit and refuse keys that could have no effect. The constructor creates controllers,
 * devices and the VBUS wiring but plugs nothing in; power_on does that and schedules the timeline.
 * For a trace, each controller gets its own UsbMon, which matches the start and the end of a
 * transfer by device address and endpoint.
 */
#include "parts/usb.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/trace_wires.h"
#include "devices/gpio.h"
#include "devices/rcc.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

using scenario::bounded;
using scenario::Reader;
using world::UsbDeviceConfig;

constexpr std::size_t kMaxDescriptorFile = 64 * 1024;

// A 16-bit id written as 0x0781 or 1921.
std::optional<std::uint16_t> id16(Reader& r, const std::string& k) {
  // Read as text because the base is taken from the spelling: 0x0781 and 1921 are the same id. A
  // leading zero means octal, so 0781 stops at the 8 and is refused.
  auto v = r.scalar<std::string>(k);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v->c_str(), &end, 0);
  // Empty text needs its own test, since the parse ends at once on the terminator and would pass
  // as 0. A negative number wraps to a huge value and fails the range test.
  if (v->empty() || *end != '\0' || n > 0xFFFF) r.fail(r.get(k), r.key(k), "expected a 16-bit id (0x0000 to 0xffff)");
  return static_cast<std::uint16_t>(n);
}

// The catch branch has no return value, so this relies on fail not returning.
std::vector<std::uint8_t> read_file(Reader& r, const std::string& k, const std::string& path) {
  try {
    return sim::read_input_file(path, kMaxDescriptorFile);
  } catch (const sim::InputFileError& e) {
    r.fail(r.get(k), r.key(k), std::string("not a descriptors file: ") + e.what());
  }
}

void read_unit(Reader& u, world::UsbUnitConfig& unit) {
  if (auto v = u.scalar<bool>("fails")) unit.fails = *v;
  // The upper limit is 2^32 blocks, as many as a 32-bit block address can tell apart.
  if (auto v = bounded<long long>(u, "blocks", 1, 0x100000000ll, "1 to 4294967296")) unit.blocks = static_cast<std::uint64_t>(*v);
  // The choice admits only these four spellings, so the conversion to a number cannot fail.
  if (auto v = u.choice("block_size", {"512", "1024", "2048", "4096"})) unit.block_size = static_cast<std::uint32_t>(std::stoul(*v));
  if (auto v = u.input_file("image")) unit.image = *v;
  if (auto v = bounded<double>(u, "ready_ms", 0.0, 60000.0, "0 to 60000 ms")) unit.ready_ms = *v;
}

// Changes only what the scenario gives and leaves the rest of the device as it was. The kind must
// be set before the call, because the checks on units and faults depend on it.
void read_device(Reader& r, const YAML::Node& at, UsbDeviceConfig& d) {
  if (auto v = id16(r, "vid")) d.vid = *v;
  if (auto v = id16(r, "pid")) d.pid = *v;
  // Descriptors from a file replace the ones built from the ids and the fault; only a stick has
  // units and the faults of a stick's configuration.
  if (r.get("descriptors")) {
    r.refuse_voided({"vid", "pid"}, "beside descriptors (the device descriptor holds the ids)");
    r.refuse_voided("fault", {"bad-lengths", "zero-max-packet", "too-many-interfaces", "long-configuration"},
                    "beside descriptors (it changes the descriptors this port would build)");
  }
  if (d.kind != UsbDeviceConfig::Kind::Stick) {
    const std::string kind = d.kind == UsbDeviceConfig::Kind::Keyboard ? "keyboard" : "hub";
    r.refuse_voided({"units"}, "on a " + kind + " (only a stick has units)");
    r.refuse_voided("fault", {"too-many-interfaces", "long-configuration"}, "on a " + kind + " (a stick's configuration)");
  }
  if (auto v = r.scalar<std::string>("manufacturer")) d.manufacturer = *v;
  if (auto v = r.scalar<std::string>("product")) d.product = *v;
  if (auto v = r.scalar<std::string>("serial")) d.serial = *v;
  // A units list replaces the units the device already had, so an empty list leaves it with none.
  // Each entry starts from a fresh unit's defaults.
  if (r.get("units")) {
    d.units.clear();
    scenario::read_list(r, "units", [&](Reader& u, const YAML::Node&) {
      world::UsbUnitConfig unit;
      read_unit(u, unit);
      d.units.push_back(unit);
    });
  }
  if (auto v = r.input_file("descriptors")) {
    // The bytes are split once here only to learn whether they can be; the result is dropped. A
    // malformed file is thus reported against its key in the scenario.
    d.descriptors = read_file(r, "descriptors", *v);
    try {
      (void)world::split_sysfs_descriptors(d.descriptors);
    } catch (const world::UsbDeviceError& e) {
      r.fail(r.get("descriptors"), r.key("descriptors"), e.what());
    }
  }
  using F = UsbDeviceConfig::Fault;
  if (auto f = r.choice("fault", {"none", "short-device-descriptor", "bad-lengths", "zero-max-packet",
                                  "too-many-interfaces", "long-configuration"})) {
    d.fault = *f == "none" ? F::None : *f == "short-device-descriptor" ? F::ShortDeviceDescriptor
              : *f == "bad-lengths" ? F::BadLengths : *f == "zero-max-packet" ? F::ZeroMaxPacket
              : *f == "too-many-interfaces" ? F::TooManyInterfaces : F::LongConfiguration;
  }
  if (auto v = bounded<long long>(r, "stop_after", 0, 1000000000ll, "0 to 1000000000 transactions")) {
    d.stop_after = static_cast<std::uint64_t>(*v);
  }
  // The device is checked as a whole once all its keys are in, because the combination can be
  // wrong even when each value is within its own range.
  try {
    world::check_usb_device(d);
  } catch (const world::UsbDeviceError& e) {
    r.fail(at, r.key("units"), e.what());
  }
}

// One port: what is in it, and when it is plugged and pulled.
void read_port(Reader& r, const YAML::Node& at, UsbPart::PortConfig& p) {
  if (auto kind = r.choice("device", {"stick", "keyboard", "hub", "none"})) {
    if (*kind == "none") {
      p.device.reset();
    } else {
      // A device already configured for the port is kept and only its kind is set, so the scenario
      // can change single properties of it. A new one with default values is made only for an
      // empty port.
      if (!p.device) p.device = UsbDeviceConfig{};
      p.device->kind = *kind == "stick" ? UsbDeviceConfig::Kind::Stick
                       : *kind == "keyboard" ? UsbDeviceConfig::Kind::Keyboard : UsbDeviceConfig::Kind::Hub;
    }
  }
  if (p.device) {
    read_device(r, at, *p.device);
  } else {
    // With no device there is nothing these keys could act on, so they are refused instead of
    // being ignored.
    r.refuse_voided({"vid", "pid", "manufacturer", "product", "serial", "units", "descriptors", "fault", "stop_after",
                     "plugged", "timeline"},
                    "on an empty port (device: none)");
  }
  if (auto v = r.scalar<bool>("plugged")) p.plugged = *v;
  // The events need not be in order of time: power_on schedules each one separately at its own
  // at_ms.
  scenario::read_list(r, "timeline", [&](Reader& e, const YAML::Node& item) {
    UsbPart::PortConfig::Event ev;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(item, e.key("at_ms"), "missing");
    auto what = e.choice("do", {"plug", "unplug"});
    if (!what) e.fail(item, e.key("do"), "missing (plug or unplug)");
    ev.at_ms = *ms;
    ev.plug = *what == "plug";
    p.timeline.push_back(ev);
  });
}

void read_usb(Reader& r, BoardConfig& config) {
  auto& c = config.get<UsbPart::Config>();
  const char* names[2] = {"usb1", "usb2"};
  for (std::size_t i = 0; i < 2; ++i) {
    YAML::Node node = r.get(names[i]);
    // A port that the scenario does not mention keeps its configuration.
    if (!node) continue;
    Reader port(node, r.file(), r.key(names[i]));
    read_port(port, node, c.ports[i]);
    port.finish();
  }
}

// The transfers of one controller as the Linux kernel's usbmon shows a bus (pcap link type 220,
// each record a 64-byte header and the data): a submission ('S') and a completion ('C') per
// transfer. A control transfer is one of them from its SETUP stage to its status stage, as the
// host library's request: the submission carries the setup packet (and an OUT request's data,
// once its data stage starts), the completion an IN request's data. A bulk or interrupt transfer
// that the driver gives again after a NAK stays the one it was.
class UsbMon {
 public:
  static constexpr std::uint32_t kLinkType = 220;

  UsbMon(dev::OtgHost& host, std::uint16_t bus, Cpu& cpu, TraceWires::Frames out)
      : host_(host), bus_(bus), cpu_(cpu), out_(std::move(out)) {}

  // Called when the driver starts a channel. The stages of a control transfer arrive as separate
  // calls and are gathered under the device's address with endpoint 0; for the other types one
  // entry stands for one transfer, however often it is given.
  void submitted(int ch) {
    const dev::OtgHost::Channel& c = host_.channel(ch);
    if (c.type == dev::OtgHost::Type::Control) {
      // Looking up creates an entry if there is none, with id 0. That id marks an entry whose
      // SETUP stage was not seen, and ended ignores it.
      Open& u = open_[{c.address, 0}];
      if (c.setup) {
        // A new SETUP starts over and discards whatever an unfinished control transfer to this
        // address had left.
        u = Open{};
        u.id = next_id_++;
        u.setup_at = cpu_.now();
        std::copy_n(c.buffer, std::min<std::uint32_t>(c.length, 8), u.setup.begin());
        // Bit 7 of the first setup byte gives the direction: set means that the device sends the
        // data.
        u.in = (u.setup[0] & 0x80) != 0;
        // The length is little-endian in bytes 6 and 7: 0x12, 0x00 is 18 and 0x00, 0x01 is 256.
        u.length = static_cast<std::uint32_t>(u.setup[6] | u.setup[7] << 8);
        // An OUT request's data goes with its submission: wait for its data stage.
        if (u.in || u.length == 0) record(u, 'S', kControl, c.address, u.in ? 0x80 : 0x00, -kInProgress, {}, u.setup_at);
        // Stays false for an OUT request that has data. Its submission is then written by the
        // branch below, or by ended if the request fails first.
        u.submitted = u.in || u.length == 0;
      } else if (!u.submitted && !c.in && c.length > 0) {
        // Set so that neither a further data packet nor the status stage leads to a second
        // submission record.
        u.submitted = true;
        // The record is written now but carries the time of the SETUP stage, when the request
        // began.
        record(u, 'S', kControl, c.address, 0x00, -kInProgress, {c.buffer, c.length}, u.setup_at);
      }
      return;
    }
    // The direction goes into bit 7, as in a USB endpoint address: endpoint 1 is 0x81 for IN and
    // 0x01 for OUT. The two directions therefore have separate entries and can be open at once.
    const std::uint8_t ep = static_cast<std::uint8_t>((c.endpoint & 0x7F) | (c.in ? 0x80 : 0));
    Open& u = open_[{c.address, ep}];
    if (u.id != 0) return;  // given again after a NAK
    u.id = next_id_++;
    u.length = c.length;
    record(u, 'S', type_of(c.type), c.address, ep, -kInProgress,
           c.in ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>{c.buffer, c.length}, cpu_.now());
  }

  // Called when a channel ends. It writes the completion and closes the entry, except after a NAK
  // or after a control stage that succeeded with more stages to follow.
  void ended(int ch) {
    const dev::OtgHost::Channel& c = host_.channel(ch);
    using Urb = dev::OtgHost::Urb;
    if (c.urb == Urb::NotReady) return;  // the driver gives it again
    // NYET counts as success: the device took this data and only asks the host to wait before
    // sending more. A stall is reported as a broken pipe, and the remaining outcomes as a protocol
    // error.
    const int status = c.urb == Urb::Done || c.urb == Urb::Nyet ? 0 : c.urb == Urb::Stall ? -kPipe : -kProtocol;
    if (c.type == dev::OtgHost::Type::Control) {
      // There is nothing to complete if the start of the transfer was not recorded.
      const auto found = open_.find({c.address, 0});
      if (found == open_.end() || found->second.id == 0) return;
      Open& u = found->second;
      // The status stage is recognised as the one that is not a SETUP and has no data.
      const bool status_stage = !c.setup && c.length == 0;
      // A successful SETUP or data stage does not end the request. IN data is collected until the
      // status stage, so an 18-byte answer read in pieces of 8, 8 and 2 appears as one completion
      // with 18 bytes. A failed stage falls through and ends the request at once.
      if (status == 0 && !status_stage) {
        if (!c.setup && c.in) u.data.insert(u.data.end(), c.buffer, c.buffer + c.count);
        return;
      }
      // An OUT request that failed before its data stage has no submission record yet. It is
      // written first, so that each completion follows a submission with the same id.
      if (!u.submitted) record(u, 'S', kControl, c.address, 0x00, -kInProgress, {}, u.setup_at);
      record(u, 'C', kControl, c.address, u.in ? 0x80 : 0x00, status, u.data, cpu_.now());
      // Erasing invalidates u, so it has to come after the record. The next SETUP then starts with
      // a new entry.
      open_.erase(found);
      return;
    }
    const std::uint8_t ep = static_cast<std::uint8_t>((c.endpoint & 0x7F) | (c.in ? 0x80 : 0));
    const auto found = open_.find({c.address, ep});
    if (found == open_.end()) return;
    Open& u = found->second;
    u.length = c.count;
    record(u, 'C', type_of(c.type), c.address, ep, status,
           c.in ? std::span<const std::uint8_t>{c.buffer, c.count} : std::span<const std::uint8_t>{}, cpu_.now());
    // With the entry gone, the next submission on this endpoint counts as a new transfer and not
    // as a repeat after a NAK.
    open_.erase(found);
  }

 private:
  // usbmon's transfer types and the errors it reports.
  static constexpr std::uint8_t kIsochronous = 0, kInterrupt = 1, kControl = 2, kBulk = 3;
  // These are Linux's numbers for EINPROGRESS, EPIPE and EPROTO, written out because the host's
  // own errno values may differ. The records carry them negated.
  static constexpr int kInProgress = 115, kPipe = 32, kProtocol = 71;
  static std::uint8_t type_of(dev::OtgHost::Type t) {
    switch (t) {
      case dev::OtgHost::Type::Isochronous: return kIsochronous;
      case dev::OtgHost::Type::Interrupt: return kInterrupt;
      case dev::OtgHost::Type::Bulk: return kBulk;
      case dev::OtgHost::Type::Control: break;
    }
    return kControl;
  }

  // What is remembered of a transfer between its submission and its completion.
  struct Open {
    // 0 marks an entry not in use; next_id_ starts at 1 for that reason.
    std::uint64_t id = 0;
    std::array<std::uint8_t, 8> setup{};
    bool in = false;
    // Whether the 'S' record of a control transfer has been written.
    bool submitted = false;
    std::uint32_t length = 0;  // asked for (control: wLength)
    Time setup_at = 0;
    std::vector<std::uint8_t> data;  // a control IN request's data stage
  };

  // Copies a value into the header in the host's byte order. The offset plus the value's size must
  // stay within the vector, as nothing here checks it.
  template <class T>
  static void put(std::vector<std::uint8_t>& r, std::size_t at, T v) {
    std::memcpy(r.data() + at, &v, sizeof v);
  }

  // Builds one usbmon record, the header followed by the data, and hands it to the capture with
  // its time. Fields not set below stay 0.
  void record(const Open& u, char kind, std::uint8_t type, std::uint8_t address, std::uint8_t ep, int status,
              std::span<const std::uint8_t> data, Time at) {
    std::vector<std::uint8_t> r(64, 0);
    put<std::uint64_t>(r, 0, u.id);
    r[8] = static_cast<std::uint8_t>(kind);
    r[9] = type;
    r[10] = ep;
    r[11] = address;
    put<std::uint16_t>(r, 12, bus_);
    const bool with_setup = kind == 'S' && type == kControl;
    // In this byte 0 says that the setup packet below is valid, and '-' that there is none. Only
    // the submission of a control transfer has one.
    r[14] = with_setup ? 0 : '-';
    // 0 says that data follows. Otherwise the character gives the direction of the transfer whose
    // data is left out: '<' for IN, '>' for OUT.
    r[15] = !data.empty() ? 0 : (ep & 0x80) != 0 ? '<' : '>';
    // The time is split into whole seconds and the remaining microseconds: 2.00035 s is written as
    // 2 and 350.
    put<std::int64_t>(r, 16, static_cast<std::int64_t>(at / kSec));
    put<std::int32_t>(r, 24, static_cast<std::int32_t>(at % kSec / kUs));
    put<std::int32_t>(r, 28, status);
    // A submission gives the length asked for, a completion the length of the data it carries; the
    // next field is the number of bytes in this record. A control IN request for 255 bytes that
    // returns 18 has 255 and 0 in its submission, then 18 and 18.
    put<std::uint32_t>(r, 32, kind == 'S' ? u.length : static_cast<std::uint32_t>(data.size()));
    put<std::uint32_t>(r, 36, static_cast<std::uint32_t>(data.size()));
    if (with_setup) std::copy(u.setup.begin(), u.setup.end(), r.begin() + 40);
    if (!data.empty()) r.insert(r.end(), data.begin(), data.end());
    out_(at, r);
  }

  dev::OtgHost& host_;
  std::uint16_t bus_;
  Cpu& cpu_;
  TraceWires::Frames out_;
  std::map<std::pair<std::uint8_t, std::uint8_t>, Open> open_;  // by device address and endpoint
  std::uint64_t next_id_ = 1;
};

// The ports' VBUS switches in pins.vcd, and both controllers' transfers in usb.pcap (USB1 as bus 1,
// USB2 as bus 2).
void trace_usb(Board& board, TraceWires& wires) {
  wires.pin(30, "vbus_usb1", *dev::parse_pin("PB1"));
  wires.pin(31, "vbus_usb2", *dev::parse_pin("PB2"));
  // Both controllers write to this one capture; the bus number in each record tells them apart.
  auto frames = wires.frames(15, "usb.pcap", UsbMon::kLinkType);
  auto& usb = board.part<UsbPart>();
  for (int port = 0; port < 2; ++port) {
    dev::OtgHost& host = usb.controller(port);
    // The two hooks share the monitor and are its only owners once this loop has moved on, so
    // clearing them on detach also frees it.
    auto mon = std::make_shared<UsbMon>(host, static_cast<std::uint16_t>(port + 1), board.cpu(), frames);
    host.on_submit = [mon](int ch) { mon->submitted(ch); };
    host.on_end = [mon](int ch) { mon->ended(ch); };
    wires.on_detach([&host] {
      host.on_submit = nullptr;
      host.on_end = nullptr;
    });
  }
}

// The sticks' unit images.
void usb_inputs(BoardConfig& config, std::vector<std::string>& files) {
  // Lists the units' images as inputs of the run; an empty port has none.
  for (const auto& port : config.get<UsbPart::Config>().ports) {
    if (!port.device) continue;
    for (const auto& unit : port.device->units) files.push_back(unit.image);
  }
}

const PartRegistrar registrar(
    {.name = "usb",
     .order = 850,
     .sections = {{"usb", read_usb}},
     .build = build_part<UsbPart>,
     .uses = {"core", "gpio"},
     .command = {.inputs = usb_inputs},
     .fail = {.calls = {{"HAL_HCD_Init", {{"USBH_LL_Init", {"USBH_LL_Init"}}}},
                        {"HAL_RCCEx_PeriphCLKConfig",
                         {{"usbKernelClockAndSupply", {"usbKernelClockAndSupply", "HAL_HCD_MspInit"}}}}}},
     .trace = trace_usb});

}  // namespace

// The devices in the two ports of the bench setup. The first keeps the defaults of
// UsbDeviceConfig, and the second overrides the ids, the strings and the size.
std::array<UsbPart::PortConfig, 2> UsbPart::Config::bench() {
  std::array<PortConfig, 2> ports;
  UsbDeviceConfig first;  // SanDisk Cruzer Blade, 8 GiB
  UsbDeviceConfig second;
  second.vid = 0x0951;
  second.pid = 0x1666;
  second.manufacturer = "Kingston";
  second.product = "DataTraveler 3.0";
  second.serial = "E0D55EA574B1E9B0A9C1020A";
  // With 512-byte blocks this is 15472047104 bytes. The line relies on a default device having at
  // least one unit.
  second.units[0].blocks = 30218842;  // 16 GB
  ports[0].device = first;
  ports[1].device = second;
  return ports;
}

// Everything is created here but no device is plugged in yet; power_on does that.
UsbPart::UsbPart(Board& board) : board_(board) {
  const Config& config = board.config().get<Config>();
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  dev::Gpio& gpio = devices.get<dev::Gpio>("GPIO");
  // Both controllers ask for the clock through this function when they need it, so a later change
  // by the program takes effect.
  auto clock = [&rcc] { return rcc.usb_kernel(); };
  // The index ties things together: controller 0 belongs to port usb1, its VBUS pins below and bus
  // 1 in the capture, controller 1 to usb2 and bus 2. Changing the order here means changing it
  // there too.
  controllers_[0] = std::make_unique<dev::OtgHost>(board.cpu().events(), board.cpu().irq(OTG_HS_IRQn), clock);
  controllers_[1] = std::make_unique<dev::OtgHost>(board.cpu().events(), board.cpu().irq(OTG_FS_IRQn), clock);
  devices.add("USB_OTG_HS", controllers_[0].get());
  devices.add("USB_OTG_FS", controllers_[1].get());

  const char* vbus_switch[2] = {"PB1", "PB2"};
  const char* vbus_sense[2] = {"PB13", "PA9"};
  for (std::size_t i = 0; i < 2; ++i) {
    // The device is made even if it is not plugged at the start, because the timeline may plug it
    // later. For an empty port the pointer stays null, and power_on skips it.
    if (config.ports[i].device) devices_[i] = world::make_usb_device(*config.ports[i].device, [cpu = &board.cpu()] { return cpu->now(); });
    dev::OtgHost* host = controllers_[i].get();
    const dev::PinId sense = *dev::parse_pin(vbus_sense[i]);
    Cpu* cpu = &board.cpu();
    // The callback runs long after this loop, so it takes copies of the host and CPU pointers and
    // of the pin; only the GPIO device is held by reference.
    gpio.watch(*dev::parse_pin(vbus_switch[i]), [host, sense, cpu, &gpio](bool high) {
      host->set_vbus(high);
      // The port's supply reaches its sense input; the pin's net is settled by then.
      cpu->after(0, [high, sense, &gpio] {
        if (high) {
          gpio.attach(sense, "vbus", dev::Source{dev::Source::Kind::High});
        } else {
          // The source is removed by the name under which it was attached, so the two names must
          // stay the same.
          gpio.detach(sense, "vbus");
        }
      });
    });
  }
}

// Plugs in the devices present at the start and schedules the timeline. Each call schedules the
// whole timeline again, so it is meant to run once per board.
void UsbPart::power_on() {
  const Config& config = board_.config().get<Config>();
  for (std::size_t i = 0; i < 2; ++i) {
    world::UsbFunction* d = devices_[i].get();
    if (d == nullptr) continue;
    dev::OtgHost* host = controllers_[i].get();
    // A device that is configured but not plugged stays out until an event of the timeline plugs
    // it.
    if (config.ports[i].plugged) host->plug(d);
    for (const PortConfig::Event& ev : config.ports[i].timeline) {
      // The event copies the pointers and the flag and keeps no reference to the loop's entry.
      // Each plug event uses the same device object, so a stick that is pulled and plugged again
      // is not a new one.
      board_.cpu().at(static_cast<Time>(ev.at_ms * static_cast<double>(kMs)),
                      [host, d, plug = ev.plug] { host->plug(plug ? d : nullptr); });
    }
  }
}

}  // namespace sim
