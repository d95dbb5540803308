#include "scenario/scenario.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace scenario {

namespace {

void read_fixture(Reader& top, Scenario& s) {
  YAML::Node fixture = top.get("fixture");
  if (!fixture) return;
  Reader r(fixture, top.file(), "fixture");
  YAML::Node faults = r.get("faults");
  if (faults) {
    if (!faults.IsSequence()) r.fail(faults, "fixture.faults", "expected a list");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      const std::string path = "fixture.faults[" + std::to_string(i) + "]";
      Reader f(faults[i], top.file(), path);
      world::PairFault pf;
      const auto pair = f.scalar<int>("pair");
      if (!pair) f.fail(faults[i], path + ".pair", "missing (0 to 14)");
      if (*pair < 0 || *pair > 14) f.fail(f.get("pair"), path + ".pair", "must be 0 to 14");
      pf.pair = *pair;
      const auto kind = f.choice("fault", {"open", "short-supply", "short-ground", "analog"});
      if (!kind) f.fail(faults[i], path + ".fault", "missing");
      if (*kind == "open") pf.kind = world::PairFault::Kind::Open;
      if (*kind == "short-supply") pf.kind = world::PairFault::Kind::ShortSupply;
      if (*kind == "short-ground") pf.kind = world::PairFault::Kind::ShortGround;
      if (*kind == "analog") {
        pf.kind = world::PairFault::Kind::Analog;
        // The held level as a voltage, or as the converter's 16-bit reading of it.
        const auto volts = f.scalar<double>("volts");
        const auto counts = f.scalar<int>("counts");
        if (volts.has_value() == counts.has_value()) {
          f.fail(faults[i], path + ".volts", "give either volts (0 to 3.3) or counts (0 to 65535)");
        }
        if (volts && (*volts < 0.0 || *volts > 3.3)) f.fail(f.get("volts"), path + ".volts", "must be 0 to 3.3");
        if (counts && (*counts < 0 || *counts > 65535)) f.fail(f.get("counts"), path + ".counts", "must be 0 to 65535");
        pf.volts = volts ? *volts : *counts * 3.3 / 65535.0;
      }
      f.finish();
      s.board.fixture_faults.push_back(pf);
    }
  }
  r.finish();
}

void read_sdram(Reader& top, Scenario& s) {
  YAML::Node n = top.get("sdram");
  if (!n) return;
  Reader r(n, top.file(), "sdram");
  const auto fault = r.choice("fault", {"none", "absent", "stuck-bit"});
  auto& cfg = s.board.sdram;
  if (fault == "absent") cfg.kind = dev::Sdram::Fault::Absent;
  if (fault == "stuck-bit") cfg.kind = dev::Sdram::Fault::StuckBit;
  if (auto bit = r.scalar<int>("bit")) {
    if (*bit < 0 || *bit > 15) r.fail(r.get("bit"), "sdram.bit", "must be 0 to 15 (the 16 data lines)");
    cfg.bit = *bit;
  }
  if (auto stuck = r.choice("stuck", {"low", "high"})) cfg.stuck_high = *stuck == "high";
  if (auto v = r.scalar<unsigned long long>("bus_value")) {
    if (*v > 0xFFFFFFFFull) r.fail(r.get("bus_value"), "sdram.bus_value", "must fit 32 bits");
    cfg.absent_value = static_cast<std::uint32_t>(*v);
  }
  r.finish();
}

void read_qspi(Reader& top, Scenario& s) {
  YAML::Node n = top.get("qspi");
  if (!n) return;
  Reader r(n, top.file(), "qspi");
  if (auto refuse = r.scalar<bool>("refuse_mapping")) s.board.qspi_refuse = *refuse;
  r.finish();
}

void read_setup(Reader& top, Scenario& s) {
  YAML::Node n = top.get("setup");
  if (!n) return;
  Reader r(n, top.file(), "setup");
  YAML::Node fail = r.get("fail");
  if (fail) {
    if (!fail.IsSequence()) r.fail(fail, "setup.fail", "expected a list of set-up routine names");
    for (const auto& f : fail) {
      const std::string name = f.as<std::string>();
      const bool known = name.rfind("MX_", 0) == 0 || name == "SystemClock_Config" ||
                         name == "PeriphCommonClock_Config" || name.rfind("HAL_", 0) == 0;
      if (!known) r.fail(f, "setup.fail", "'" + name + "' is not a set-up routine (MX_..., SystemClock_Config, HAL_..._MspInit)");
      s.board.failing_setup.insert(name);
    }
  }
  r.finish();
}


void read_rs485(Reader& top, Scenario& s) {
  YAML::Node n = top.get("rs485");
  if (!n) return;
  Reader r(n, top.file(), "rs485");
  auto& c = s.board.rs485;
  using K = world::Rs485PeerConfig::Kind;
  if (auto peer = r.choice("peer", {"echo", "silent", "short", "changed-byte", "other-10th", "late"})) {
    c.kind = *peer == "echo" ? K::Echo : *peer == "silent" ? K::Silent : *peer == "short" ? K::Short
             : *peer == "changed-byte" ? K::ChangedByte : *peer == "other-10th" ? K::OtherTenth : K::Late;
  }
  if (auto v = bounded<double>(r, "turnaround_ms", 0.0, 60000.0, "0 to 60000 ms")) c.turnaround_ms = *v;
  if (auto v = bounded<double>(r, "late_ms", 0.0, 60000.0, "0 to 60000 ms")) c.late_ms = *v;
  if (auto v = bounded<int>(r, "baud", 300, 10000000, "300 to 10000000")) c.baud = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "short_bytes", 0, 9, "0 to 9 (fewer than the 10 sent)")) c.short_bytes = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "changed_index", 0, 8, "0 to 8 (one of the compared bytes)")) c.changed_index = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "tenth_byte", 0, 255, "0 to 255")) c.tenth_byte = static_cast<std::uint8_t>(*v);
  if (auto v = bounded<double>(r, "power_on_ms", 0.0, 86400000.0, "0 or more")) c.power_on_ms = *v;
  r.finish();
}

void read_can(Reader& top, Scenario& s) {
  YAML::Node n = top.get("can");
  if (!n) return;
  Reader r(n, top.file(), "can");
  auto& c = s.board.can;
  using K = world::CanPeerConfig::Kind;
  if (auto peer = r.choice("peer", {"echo", "silent", "none", "wrong-id", "wrong-data", "longer", "other-node"})) {
    c.kind = *peer == "echo" ? K::Echo : *peer == "silent" ? K::Silent : *peer == "none" ? K::None
             : *peer == "wrong-id" ? K::WrongId : *peer == "wrong-data" ? K::WrongData : *peer == "longer" ? K::Longer
             : K::OtherNode;
  }
  if (auto v = bounded<double>(r, "delay_ms", 0.0, 60000.0, "0 to 60000 ms")) c.delay_ms = *v;
  if (auto v = bounded<double>(r, "bitrate", 10000.0, 1000000.0, "10000 to 1000000 bit/s (classic CAN)")) c.bitrate = *v;
  if (auto v = bounded<int>(r, "other_id", 0, 0x7FF, "0 to 0x7FF (a standard identifier)")) c.other_id = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<double>(r, "power_on_ms", 0.0, 86400000.0, "0 or more")) c.power_on_ms = *v;
  r.finish();
}

void read_operator(Reader& top, Scenario& s) {
  YAML::Node n = top.get("operator");
  if (!n) return;
  Reader r(n, top.file(), "operator");
  auto& c = s.board.op;
  if (r.get("presses")) c.presses.clear();
  read_list(r, "presses", [&](Reader& e, const YAML::Node& at) {
    world::ButtonPress p;
    auto b = bounded<int>(e, "button", 0, 3, "0 to 3");
    if (!b) e.fail(at, e.key("button"), "missing (0 to 3)");
    p.button = *b;
    auto t = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more (0: held at power-on)");
    if (!t) e.fail(at, e.key("at_ms"), "missing (0: held at power-on)");
    p.at_ms = *t;
    if (auto h = bounded<double>(e, "hold_ms", 0.001, 86400000.0, "more than 0")) p.hold_ms = *h;
    c.presses.push_back(p);
  });
  read_list(r, "pings", [&](Reader& e, const YAML::Node& at) {
    world::PingPress p;
    auto t = e.choice("test", {"rs485", "can", "eth"});
    if (!t) e.fail(at, e.key("test"), "missing (rs485, can or eth)");
    p.test = *t == "rs485" ? world::PingTab::Rs485 : *t == "can" ? world::PingTab::Can : world::PingTab::Eth;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    p.at_ms = *ms;
    c.pings.push_back(p);
  });
  read_list(r, "led_commands", [&](Reader& e, const YAML::Node& at) {
    world::LedCommand l;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    l.at_ms = *ms;
    auto led = bounded<int>(e, "led", 0, 255, "0 to 255 (the board has LEDs 0 to 4)");
    if (!led) e.fail(at, e.key("led"), "missing");
    l.led = *led;
    YAML::Node st = e.get("state");
    if (!st || !st.IsScalar()) e.fail(at, e.key("state"), "missing (blink, on, off or a number 0 to 255)");
    const std::string v = st.Scalar();
    if (v == "blink") l.state = 0;
    else if (v == "on") l.state = 1;
    else if (v == "off") l.state = 2;
    else {
      auto num = bounded<int>(e, "state", 0, 255, "blink, on, off or a number 0 to 255");
      l.state = *num;
    }
    c.led_commands.push_back(l);
  });
  read_list(r, "taps", [&](Reader& e, const YAML::Node& at) {
    world::Tap t;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    t.at_ms = *ms;
    if (auto h = bounded<double>(e, "hold_ms", 1.0, 60000.0, "1 to 60000")) t.hold_ms = *h;
    auto text = e.scalar<std::string>("text");
    auto tab = e.choice("tab", {"CB Test", "LEDs", "USB", "Ping"});
    auto x = bounded<int>(e, "x", 0, 1023, "0 to 1023");
    auto y = bounded<int>(e, "y", 0, 599, "0 to 599");
    auto index = bounded<int>(e, "index", 0, 100, "0 to 100");
    if (text) {
      if (!tab) e.fail(at, e.key("tab"), "missing (a tap by text names its tab: CB Test, LEDs, USB or Ping)");
      if (x || y) e.fail(at, e.key("x"), "a tap is either by text or at x and y, not both");
      t.text = *text;
      t.tab = *tab;
      t.index = index.value_or(0);
    } else {
      if (!x || !y) e.fail(at, e.key("x"), "missing (a tap is at x and y, or on a tab's text)");
      if (tab || index) e.fail(at, e.key("tab"), "tab and index go with text");
      t.x = *x;
      t.y = *y;
    }
    c.taps.push_back(t);
  });
  r.finish();
}

// The display panel and its touch controller: a panel that refuses one of its DSI writes (counted
// from 0), a touch controller that never signals.
void read_display(Reader& top, Scenario& s) {
  YAML::Node n = top.get("display");
  if (!n) return;
  Reader r(n, top.file(), "display");
  if (auto w = bounded<int>(r, "panel_refuses_write", 0, 1000, "0 to 1000 (0: the software reset)")) {
    s.board.panel.refuse_write = *w;
  }
  if (auto t = r.choice("touch", {"ok", "silent"})) s.board.touch.silent = *t == "silent";
  r.finish();
}

// The SD slot: the card's image (relative to the scenario file), whether a card is in the slot,
// the card's fault, and whether writes reach the image file.
void read_sd(Reader& top, Scenario& s) {
  YAML::Node n = top.get("sd");
  if (!n) return;
  Reader r(n, top.file(), "sd");
  auto& c = s.board.sd;
  if (auto card = r.choice("card", {"present", "absent"})) c.present = *card == "present";
  if (auto image = r.scalar<std::string>("image")) {
    std::filesystem::path p(*image);
    if (p.is_relative()) p = std::filesystem::path(top.file()).parent_path() / p;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) r.fail(r.get("image"), "sd.image", "no such image file: " + p.string());
    c.image = p.string();
  }
  using F = world::SdCardConfig::Fault;
  if (auto f = r.choice("fault", {"none", "no-identify", "no-4bit", "busy", "no-complete", "transfer-error"})) {
    c.fault = *f == "none" ? F::None : *f == "no-identify" ? F::NoIdentify : *f == "no-4bit" ? F::No4Bit
              : *f == "busy" ? F::Busy : *f == "no-complete" ? F::NoComplete : F::TransferError;
  }
  if (auto wb = r.scalar<bool>("write_back")) c.write_back = *wb;
  r.finish();
}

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
void read_eth(Reader& top, Scenario& s) {
  YAML::Node n = top.get("eth");
  if (!n) return;
  Reader r(n, top.file(), "eth");
  auto& c = s.board.net;
  if (auto v = bounded<int>(r, "phy_address", 0, 31, "0 to 31 (the management bus addresses)")) {
    c.phy_address = static_cast<unsigned>(*v);
  }
  if (auto v = bounded<double>(r, "autonegotiation_ms", 0.0, 60000.0, "0 to 60000 ms")) c.autonegotiation_ms = *v;
  if (auto v = r.choice("cable", {"plugged", "unplugged"})) c.cable_plugged = *v == "plugged";
  if (auto v = r.choice("partner_speed", {"100", "10"})) {
    c.partner.speed = *v == "100" ? dev::Speed::Mbit100 : dev::Speed::Mbit10;
  }
  if (auto v = r.choice("partner_duplex", {"full", "half"})) {
    c.partner.duplex = *v == "full" ? dev::Duplex::Full : dev::Duplex::Half;
  }
  if (auto v = r.scalar<bool>("partner_autonegotiation")) c.partner.autoNegotiation = *v;
  read_list(r, "cable_events", [&](Reader& e, const YAML::Node& at) {
    world::NetConfig::CableEvent ev;
    auto ms = bounded<double>(e, "at_ms", 0.0, 86400000.0, "0 or more");
    if (!ms) e.fail(at, e.key("at_ms"), "missing");
    ev.at_ms = *ms;
    auto what = e.choice("cable", {"plugged", "unplugged"});
    if (!what) e.fail(at, e.key("cable"), "missing (plugged or unplugged)");
    ev.plugged = *what == "plugged";
    c.cable_events.push_back(ev);
  });
  r.finish();
}

// The simulated LAN: DHCP server, router and the far host that answers pings.
void read_lan(Reader& top, Scenario& s) {
  YAML::Node n = top.get("lan");
  if (!n) return;
  Reader r(n, top.file(), "lan");
  auto& c = s.board.net.lan;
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
    s.board.net.ping_target = *v;
  }
  if (auto v = bounded<double>(r, "rtt_ms", 0.0, 60000.0, "0 to 60000 ms")) c.rtt_ms = *v;
  c.lost_requests = request_numbers(r, "lost_requests");
  c.late_requests = request_numbers(r, "late_requests");
  if (auto v = bounded<double>(r, "late_ms", 0.0, 60000.0, "0 to 60000 ms")) c.late_ms = *v;
  if (auto v = bounded<int>(r, "reply_identifier", 0, 0xFFFF, "0 to 65535")) c.reply_identifier = *v;
  if (auto v = r.scalar<bool>("reply_ip_options")) c.reply_ip_options = *v;
  if (auto v = bounded<double>(r, "unrelated_icmp_ms", 0.0, 60000.0, "0 (none) to 60000 ms")) c.unrelated_icmp_ms = *v;
  r.finish();
}

Scenario parse(const YAML::Node& root, const std::string& name) {
  Scenario s;
  Reader top(root, name, "");
  YAML::Node run = top.get("run");
  if (run) {
    Reader r(run, name, "run");
    if (auto until = r.scalar<double>("until")) {
      if (*until <= 0.0 || *until > 86400.0) r.fail(r.get("until"), "run.until", "must be between 0 and 86400 seconds");
      s.until_s = *until;
    }
    r.finish();
  }
  read_fixture(top, s);
  read_sdram(top, s);
  read_qspi(top, s);
  read_setup(top, s);
  read_rs485(top, s);
  read_can(top, s);
  read_operator(top, s);
  read_eth(top, s);
  read_lan(top, s);
  read_sd(top, s);
  read_display(top, s);
  top.finish();
  return s;
}

}  // namespace

Scenario load_text(const std::string& text, const std::string& name) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  return parse(root, name);
}

Scenario load_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error(path + ": cannot read the scenario file");
  std::stringstream ss;
  ss << in.rdbuf();
  return load_text(ss.str(), path);
}

}  // namespace scenario
