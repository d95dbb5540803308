#include "parts/network.h"

#include <set>

#include "board/board.h"
#include "board/trace_wires.h"
#include "devices/gpio.h"
#include "probe/probe.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"
#include "tap.h"

namespace sim {

namespace {

using scenario::bounded;
using scenario::Reader;

// An IPv4 address written as "A.B.C.D".
std::optional<world::Ipv4> address(Reader& r, const std::string& k) {
  auto v = r.scalar<std::string>(k);
  if (!v) return std::nullopt;
  world::Ipv4 a{};
  if (!world::parse_ipv4(*v, a)) r.fail(r.get(k), r.key(k), "expected an IPv4 address A.B.C.D");
  return a;
}

// A list of request numbers (1 = the first echo request the far host sees).
std::set<std::uint32_t> request_numbers(Reader& r, const std::string& k) {
  std::set<std::uint32_t> out;
  YAML::Node list = r.get(k);
  if (!list) return out;
  if (!list.IsSequence()) r.fail(list, r.key(k), "expected a list of request numbers (1 = the first)");
  for (const auto& item : list) {
    long long n = 0;
    try {
      n = item.as<long long>();
    } catch (const YAML::Exception&) {
      r.fail(item, r.key(k), "expected whole numbers 1 or more");
    }
    if (n < 1 || n > 0xFFFFFFFFll) r.fail(item, r.key(k), "expected whole numbers 1 or more");
    out.insert(static_cast<std::uint32_t>(n));
  }
  return out;
}

// The Ethernet side: the PHY's strap address, the cable and the link partner.
void read_eth(Reader& r, BoardConfig& config) {
  auto& c = config.get<NetworkPart::Config>();
  if (auto v = bounded<int>(r, "phy_address", 0, 31, "0 to 31 (the management bus addresses)")) {
    c.phy_address = static_cast<unsigned>(*v);
  }
  if (auto v = r.choice("phy", {"fitted", "absent"})) c.phy_fitted = *v == "fitted";
  if (auto v = bounded<int>(r, "phy_id1", 0, 0xFFFF, "0 to 0xFFFF")) c.phy_id1 = static_cast<std::uint16_t>(*v);
  if (auto v = bounded<int>(r, "phy_id2", 0, 0xFFFF, "0 to 0xFFFF")) c.phy_id2 = static_cast<std::uint16_t>(*v);
  if (auto v = r.choice("mdio_fault", {"none", "stuck", "floating", "low"})) {
    using F = dev::EthMac::MdioFault;
    c.mdio_fault = *v == "stuck" ? F::Stuck : *v == "floating" ? F::Floating : *v == "low" ? F::Low : F::None;
  }
  if (auto v = bounded<double>(r, "mdio_fault_at_ms", 0.0, 86400000.0, "0 or more")) c.mdio_fault_at_ms = *v;
  if (auto v = bounded<double>(r, "autonegotiation_ms", 0.0, 60000.0, "0 to 60000 ms")) c.autonegotiation_ms = *v;
  if (auto v = r.choice("cable", {"plugged", "unplugged"})) c.cable_plugged = *v == "plugged";
  if (auto v = r.choice("partner_speed", {"100", "10"})) {
    c.partner.speed = *v == "100" ? dev::Speed::Mbit100 : dev::Speed::Mbit10;
  }
  if (auto v = r.choice("partner_duplex", {"full", "half"})) {
    c.partner.duplex = *v == "full" ? dev::Duplex::Full : dev::Duplex::Half;
  }
  if (auto v = r.scalar<bool>("partner_autonegotiation")) c.partner.autoNegotiation = *v;
  scenario::read_list(r, "cable_events", [&](Reader& e, const YAML::Node& at) {
    world::NetConfig::CableEvent ev;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    ev.at_ms = *ms;
    auto what = e.choice("cable", {"plugged", "unplugged"});
    if (!what) e.fail(at, e.key("cable"), "missing (plugged or unplugged)");
    ev.plugged = *what == "plugged";
    c.cable_events.push_back(ev);
  });
}

// The simulated LAN: DHCP server, router and the far host that answers pings.
void read_lan(Reader& r, BoardConfig& config) {
  auto& net = config.get<NetworkPart::Config>();
  auto& c = net.lan;
  if (auto v = r.scalar<bool>("dhcp")) c.dhcp = *v;
  if (auto v = address(r, "address")) c.offer = *v;
  if (auto v = address(r, "netmask")) c.netmask = *v;
  if (auto v = address(r, "gateway")) c.gateway = *v;
  if (auto v = bounded<long long>(r, "lease_s", 10, 0xFFFFFFFEll, "10 to 4294967294 seconds")) {
    c.lease_s = static_cast<std::uint32_t>(*v);
  }
  if (auto v = bounded<double>(r, "dhcp_delay_ms", 0.0, 60000.0, "0 to 60000 ms")) c.dhcp_delay_ms = *v;
  if (auto v = r.scalar<std::string>("ping_target")) {
    world::Ipv4 a{};
    if (!world::parse_ipv4(*v, a)) r.fail(r.get("ping_target"), r.key("ping_target"), "expected an IPv4 address A.B.C.D");
    net.ping_target = *v;
  }
  if (auto v = bounded<double>(r, "rtt_ms", 0.0, 60000.0, "0 to 60000 ms")) c.rtt_ms = *v;
  c.lost_requests = request_numbers(r, "lost_requests");
  c.late_requests = request_numbers(r, "late_requests");
  if (auto v = bounded<double>(r, "late_ms", 0.0, 60000.0, "0 to 60000 ms")) c.late_ms = *v;
  if (auto v = bounded<int>(r, "reply_identifier", 0, 0xFFFF, "0 to 65535")) c.reply_identifier = *v;
  if (auto v = r.scalar<bool>("reply_ip_options")) c.reply_ip_options = *v;
  if (auto v = scenario::period_ms(r, "unrelated_icmp_ms", 60000.0, "none")) c.unrelated_icmp_ms = *v;
  if (auto v = r.scalar<bool>("dhcp_naks")) c.dhcp_naks = *v;
  if (auto v = bounded<double>(r, "dhcp_stops_at_ms", 0.0, 86400000.0, "0 or more")) c.dhcp_stops_at_ms = *v;
  if (auto v = r.scalar<bool>("gateway_answers_arp")) c.gateway_answers_arp = *v;
  if (auto v = r.scalar<bool>("duplicate_address")) c.duplicate_address = *v;
  if (YAML::Node node = r.get("flood")) {
    Reader f(node, r.file(), r.key("flood"));
    if (auto v = bounded<double>(f, "at_ms", 0.0, 86400000.0, "0 or more")) c.flood.at_ms = *v;
    if (auto v = bounded<long long>(f, "frames", 0, 1000000, "0 to 1000000")) c.flood.frames = static_cast<std::uint32_t>(*v);
    if (auto v = f.choice("kind", {"broadcast", "fragments"})) {
      c.flood.kind = *v == "fragments" ? world::LanConfig::Flood::Kind::Fragments : world::LanConfig::Flood::Kind::Broadcast;
    }
    f.finish();
  }
}

// The PHY's reset line in pins.vcd and every frame on the wire, either way, in eth.pcap.
void trace_network(Board& board, TraceWires& wires) {
  wires.pin(50, "phy_reset", *dev::parse_pin("PH15"));
  auto frames = wires.frames(10, "eth.pcap");
  dev::EthMac& eth = board.part<NetworkPart>().eth();
  eth.on_wire_frame = [frames, &cpu = board.cpu()](const dev::Frame& f, bool) { frames(cpu.now(), f); };
  // The management bus at bit level: MDC runs only during a frame, MDIO changes while MDC is low
  // and is sampled on its rising edge. 2.5 MHz, the fastest the standard allows: the frame's 64
  // bits fit in the time the driver is charged for one, and end as the driver's call returns.
  constexpr Time kMdcPeriod = 400;
  auto mdc = wires.line(87, "eth_mdc_pc1", false);
  auto mdio = wires.line(88, "eth_mdio_pa2", true);
  eth.on_mdio = [mdc, mdio, &cpu = board.cpu()](const dev::EthMac::MdioFrame& f) {
    // Preamble, start (01), op code (read 10, write 01), PHY and register address, turnaround
    // (10: on a read the MAC lets go, the pull-up gives the 1 and the PHY drives the 0), data.
    std::uint64_t bits = 0xFFFFFFFFull << 32;
    bits |= std::uint64_t{1} << 30;
    bits |= std::uint64_t{f.read ? 2u : 1u} << 28;
    bits |= std::uint64_t{f.phy & 0x1Fu} << 23;
    bits |= std::uint64_t{f.reg & 0x1Fu} << 18;
    bits |= std::uint64_t{2} << 16;
    bits |= f.data;
    if (f.held_low) bits = 0;
    const Time start = cpu.now() >= 64 * kMdcPeriod ? cpu.now() - 64 * kMdcPeriod : 0;
    for (int i = 0; i < 64; ++i) {
      const Time t = start + static_cast<Time>(i) * kMdcPeriod;
      mdio(t, ((bits >> (63 - i)) & 1u) != 0);
      mdc(t + kMdcPeriod / 2, true);
      mdc(t + kMdcPeriod, false);
    }
    // Let go: the pull-up.
    mdio(start + 64 * kMdcPeriod, true);
  };
  wires.on_detach([&eth] {
    eth.on_wire_frame = nullptr;
    eth.on_mdio = nullptr;
  });
}

// --net and --ping-target. A real network (a TAP device) sends real traffic, so it needs a target
// given on purpose: the simulated LAN answers the build's own target itself.
bool on_tap(const CommandValues& given) { return given_or(given, "--net", "sim").rfind("tap:", 0) == 0; }

void check_network(const CommandValues& given) {
  const std::string net = given_or(given, "--net", "sim");
  const std::string target = given_or(given, "--ping-target");
  if (net != "sim" && !on_tap(given)) throw CommandError("--net must be 'sim' or 'tap:IFNAME'");
  if (on_tap(given) && target.empty()) {
    throw CommandError("--net tap sends real traffic: give the address to ping with --ping-target");
  }
  world::Ipv4 address{};
  if (!target.empty() && !world::parse_ipv4(target, address)) {
    throw CommandError("--ping-target must be an IPv4 address A.B.C.D: four decimal numbers 0 to 255 "
                       "without leading zeros");
  }
}

void configure_network(const CommandValues& given, BoardConfig& config) {
  auto& net = config.get<NetworkPart::Config>();
  if (const std::string target = given_or(given, "--ping-target"); !target.empty()) net.ping_target = target;
  // A real network runs on the wall clock: the TAP frontend paces board time itself.
  if (on_tap(given)) net.simulated = false;
}

RunResource start_network(Board& board, const CommandValues& given) {
  if (!on_tap(given)) return nullptr;
  return std::make_shared<frontend::Tap>(board.cpu(), board.part<NetworkPart>().eth(),
                                         given_or(given, "--net").substr(4));
}

const PartRegistrar registrar(
    {.name = "network",
     .order = 500,
     .sections = {{"eth", read_eth}, {"lan", read_lan}},
     .build = build_part<NetworkPart>,
     .uses = {"gpio"},
     .command = {.options = {{"--net", "network: sim (the simulated LAN) or tap:IFNAME", 30},
                             {"--ping-target", "address the Ethernet test pings (A.B.C.D)", 31}},
                 .check = check_network,
                 .configure = configure_network,
                 .start = start_network},
     .fail = {.calls = {{"HAL_ETH_Init", {{"low_level_init", {"low_level_init", "ethernetif_init"}}}}}},
     .trace = trace_network});

}  // namespace

NetworkPart::NetworkPart(Board& board) {
  const Config& net = board.config().get<Config>();
  Cpu& cpu = board.cpu();
  // The PHY's bus address is strapped; its partner and cable are the world's.
  dev::Ksz8081Config phy;
  phy.address = static_cast<std::uint8_t>(net.phy_address);
  phy.id1 = net.phy_id1;
  phy.id2 = net.phy_id2;
  phy.autoNegotiationTime = static_cast<dev::Nanos>(net.autonegotiation_ms * 1e6);
  phy.partner = net.partner;
  phy.cablePlugged = net.cable_plugged;
  eth_ = std::make_unique<dev::EthMac>(cpu.events(), cpu.irq(ETH_IRQn), phy);
  eth_->set_phy_fitted(net.phy_fitted);
  eth_->set_mdio_fault(net.mdio_fault, static_cast<Time>(net.mdio_fault_at_ms * 1e6));
  board.devices().add("ETH", eth_.get());
  // PH15 is the PHY's reset line (low holds it in reset).
  board.devices().get<dev::Gpio>("GPIO").watch(*dev::parse_pin("PH15"), [this, &cpu](bool high) {
    eth_->phy().setResetPin(high, static_cast<dev::Nanos>(cpu.now()));
  });
  for (const world::NetConfig::CableEvent& e : net.cable_events) {
    cpu.at(static_cast<Time>(e.at_ms * 1e6), [this, &cpu, e] {
      if (e.plugged) {
        eth_->phy().plugCable(static_cast<dev::Nanos>(cpu.now()));
      } else {
        eth_->phy().pullCable(static_cast<dev::Nanos>(cpu.now()));
      }
    });
  }
  // The program's build-time ping target, patched as a programmer would.
  if (!net.ping_target.empty()) probe::set_ping_target(net.ping_target);
  if (!net.simulated) return;
  world::LanConfig lan = net.lan;
  lan.flood.mbit100 = net.partner.speed == dev::Speed::Mbit100;
  // The far host answers the address the program pings.
  world::Ipv4 target{};
  if (!net.ping_target.empty() && world::parse_ipv4(net.ping_target, target)) {
    lan.ping_target = target;
  } else if (world::parse_ipv4(probe::ping_target(), target)) {
    lan.ping_target = target;
  }
  lan_ = std::make_unique<world::Lan>(cpu.events(), lan, [this](dev::Frame f) { eth_->wire_receive(std::move(f)); });
  eth_->on_wire_transmit = [this](const dev::Frame& f) { lan_->receive(f); };
}

}  // namespace sim
