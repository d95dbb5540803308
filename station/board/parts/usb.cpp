#include "parts/usb.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
  auto v = r.scalar<std::string>(k);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v->c_str(), &end, 0);
  if (v->empty() || *end != '\0' || n > 0xFFFF) r.fail(r.get(k), r.key(k), "expected a 16-bit id (0x0000 to 0xffff)");
  return static_cast<std::uint16_t>(n);
}

std::vector<std::uint8_t> read_file(Reader& r, const std::string& k, const std::string& path) {
  try {
    return sim::read_input_file(path, kMaxDescriptorFile);
  } catch (const sim::InputFileError& e) {
    r.fail(r.get(k), r.key(k), std::string("not a descriptors file: ") + e.what());
  }
}

void read_unit(Reader& u, world::UsbUnitConfig& unit) {
  if (auto v = u.scalar<bool>("fails")) unit.fails = *v;
  if (auto v = bounded<long long>(u, "blocks", 1, 0x100000000ll, "1 to 4294967296")) unit.blocks = static_cast<std::uint64_t>(*v);
  if (auto v = u.choice("block_size", {"512", "1024", "2048", "4096"})) unit.block_size = static_cast<std::uint32_t>(std::stoul(*v));
  if (auto v = u.input_file("image")) unit.image = *v;
  if (auto v = bounded<double>(u, "ready_ms", 0.0, 60000.0, "0 to 60000 ms")) unit.ready_ms = *v;
}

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
  if (r.get("units")) {
    d.units.clear();
    scenario::read_list(r, "units", [&](Reader& u, const YAML::Node&) {
      world::UsbUnitConfig unit;
      read_unit(u, unit);
      d.units.push_back(unit);
    });
  }
  if (auto v = r.input_file("descriptors")) {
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
      if (!p.device) p.device = UsbDeviceConfig{};
      p.device->kind = *kind == "stick" ? UsbDeviceConfig::Kind::Stick
                       : *kind == "keyboard" ? UsbDeviceConfig::Kind::Keyboard : UsbDeviceConfig::Kind::Hub;
    }
  }
  if (p.device) {
    read_device(r, at, *p.device);
  } else {
    r.refuse_voided({"vid", "pid", "manufacturer", "product", "serial", "units", "descriptors", "fault", "stop_after",
                     "plugged", "timeline"},
                    "on an empty port (device: none)");
  }
  if (auto v = r.scalar<bool>("plugged")) p.plugged = *v;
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
    if (!node) continue;
    Reader port(node, r.file(), r.key(names[i]));
    read_port(port, node, c.ports[i]);
    port.finish();
  }
}

// The ports' VBUS switches in pins.vcd.
void trace_usb(Board&, TraceWires& wires) {
  wires.pin(30, "vbus_usb1", *dev::parse_pin("PB1"));
  wires.pin(31, "vbus_usb2", *dev::parse_pin("PB2"));
}

// The sticks' unit images.
void usb_inputs(BoardConfig& config, std::vector<std::string>& files) {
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

std::array<UsbPart::PortConfig, 2> UsbPart::Config::bench() {
  std::array<PortConfig, 2> ports;
  UsbDeviceConfig first;  // SanDisk Cruzer Blade, 8 GiB
  UsbDeviceConfig second;
  second.vid = 0x0951;
  second.pid = 0x1666;
  second.manufacturer = "Kingston";
  second.product = "DataTraveler 3.0";
  second.serial = "E0D55EA574B1E9B0A9C1020A";
  second.units[0].blocks = 30218842;  // 16 GB
  ports[0].device = first;
  ports[1].device = second;
  return ports;
}

UsbPart::UsbPart(Board& board) : board_(board) {
  const Config& config = board.config().get<Config>();
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  dev::Gpio& gpio = devices.get<dev::Gpio>("GPIO");
  auto clock = [&rcc] { return rcc.usb_kernel(); };
  controllers_[0] = std::make_unique<dev::OtgHost>(board.cpu().events(), board.cpu().irq(OTG_HS_IRQn), clock);
  controllers_[1] = std::make_unique<dev::OtgHost>(board.cpu().events(), board.cpu().irq(OTG_FS_IRQn), clock);
  devices.add("USB_OTG_HS", controllers_[0].get());
  devices.add("USB_OTG_FS", controllers_[1].get());

  const char* vbus_switch[2] = {"PB1", "PB2"};
  const char* vbus_sense[2] = {"PB13", "PA9"};
  for (std::size_t i = 0; i < 2; ++i) {
    if (config.ports[i].device) devices_[i] = world::make_usb_device(*config.ports[i].device, [cpu = &board.cpu()] { return cpu->now(); });
    dev::OtgHost* host = controllers_[i].get();
    const dev::PinId sense = *dev::parse_pin(vbus_sense[i]);
    Cpu* cpu = &board.cpu();
    gpio.watch(*dev::parse_pin(vbus_switch[i]), [host, sense, cpu, &gpio](bool high) {
      host->set_vbus(high);
      // The port's supply reaches its sense input; the pin's net is settled by then.
      cpu->after(0, [high, sense, &gpio] {
        if (high) {
          gpio.attach(sense, "vbus", dev::Source{dev::Source::Kind::High});
        } else {
          gpio.detach(sense, "vbus");
        }
      });
    });
  }
}

void UsbPart::power_on() {
  const Config& config = board_.config().get<Config>();
  for (std::size_t i = 0; i < 2; ++i) {
    world::UsbFunction* d = devices_[i].get();
    if (d == nullptr) continue;
    dev::OtgHost* host = controllers_[i].get();
    if (config.ports[i].plugged) host->plug(d);
    for (const PortConfig::Event& ev : config.ports[i].timeline) {
      board_.cpu().at(static_cast<Time>(ev.at_ms * static_cast<double>(kMs)),
                      [host, d, plug = ev.plug] { host->plug(plug ? d : nullptr); });
    }
  }
}

}  // namespace sim
