#include "trace/recorder.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <system_error>

#include "devices/can_bus.h"
#include "devices/eth_mac.h"
#include "devices/gpio.h"
#include "devices/uart.h"
#include "parts/can.h"
#include "parts/gpio.h"
#include "parts/network.h"
#include "parts/serial.h"
#include "report/report.h"
#include "trace/pcap.h"
#include "trace/vcd.h"
#include "world/fixture.h"
#include "world/operator.h"

namespace trace {

namespace {

// The board's own lines, by what they do and the pin they are on.
struct Line {
  const char* name;
  const char* pin;
};
constexpr Line kLines[] = {
    {"led_a0", "PA0"},        {"led_a5", "PA5"},         {"led_i11", "PI11"},     {"led_e6", "PE6"},
    {"led_e5", "PE5"},        {"rs485_de", "PD7"},       {"vbus_usb1", "PB1"},    {"vbus_usb2", "PB2"},
    {"backlight", "PB11"},    {"brightness", "PH11"},    {"panel_reset", "PB0"},  {"touch_int", "PB10"},
    {"touch_reset", "PH6"},   {"phy_reset", "PH15"},
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string seconds(sim::Time t) {
  char b[32];
  std::snprintf(b, sizeof b, "%" PRIu64 ".%09" PRIu64, t / sim::kSec, t % sim::kSec);
  return b;
}

std::string milliseconds(sim::Time t) {
  // As the report rounds: to the microsecond.
  const sim::Time us = (t + sim::kUs / 2) / sim::kUs;
  char b[32];
  std::snprintf(b, sizeof b, "%" PRIu64 ".%03" PRIu64, us / 1000, us % 1000);
  return b;
}

// candump's log line: "(sec.usec) can0 123#11223344", "12345678#..." for an extended
// identifier, "123#R" for a remote frame.
std::string candump_line(sim::Time at, const dev::CanFrame& f) {
  char b[96];
  int n = std::snprintf(b, sizeof b, "(%010" PRIu64 ".%06" PRIu64 ") can0 ", at / sim::kSec, (at % sim::kSec) / sim::kUs);
  n += std::snprintf(b + n, sizeof b - static_cast<std::size_t>(n), f.extended ? "%08X#" : "%03X#",
                     static_cast<unsigned>(f.extended ? f.id & 0x1FFFFFFFu : f.id & 0x7FFu));
  std::string line(b, static_cast<std::size_t>(n));
  if (f.remote) {
    line += "R";
  } else {
    for (unsigned i = 0; i < f.dlc && i < 8; ++i) {
      char h[3];
      std::snprintf(h, sizeof h, "%02X", f.data[i]);
      line += h;
    }
  }
  return line + "\n";
}

}  // namespace

struct Recorder::State {
  explicit State(const std::filesystem::path& dir)
      : pins_file((dir / "pins.vcd").string()),
        eth_file((dir / "eth.pcap").string()),
        can_file((dir / "can.log").string()),
        rs485_file((dir / "rs485.log").string()),
        events_file((dir / "events.log").string()),
        leds_file((dir / "leds.log").string()),
        vcd(pins_file),
        pcap(eth_file) {}

  Sink pins_file, eth_file, can_file, rs485_file, events_file, leds_file;
  Vcd vcd;
  Pcap pcap;
  struct Rs485Byte {
    const char* sender;  // board, peer or talker
    bool on_bus;
    std::uint8_t byte;
  };
  TimeOrder<Rs485Byte> rs485;
  bool open = true;

  void rs485_line(sim::Time at, const Rs485Byte& b) {
    char line[96];
    const char c = b.byte >= 0x20 && b.byte < 0x7F ? static_cast<char>(b.byte) : '.';
    std::snprintf(line, sizeof line, "%s %-5s %02x %c%s\n", seconds(at).c_str(), b.sender, b.byte, c,
                  b.on_bus ? "" : " (driver off: not on the bus)");
    rs485_file.write(line);
  }
};

Recorder::Recorder(sim::Board& board, const std::filesystem::path& dir) : board_(board) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    throw Error("cannot make the trace directory " + dir.string() + (ec ? ": " + ec.message() : ""));
  }
  state_ = std::make_shared<State>(dir);
  State& s = *state_;
  std::weak_ptr<State> weak = state_;
  sim::Cpu& cpu = board.cpu();
  dev::Devices& devices = board.devices();
  dev::Gpio& gpio = devices.get<dev::Gpio>("GPIO");

  // ---- pins: what a logic analyser on the board's lines would see
  auto watch = [&](const std::string& name, dev::PinId pin) {
    const int sig = s.vcd.add(name + "_" + lower(dev::pin_name(pin)), gpio.voltage(pin) >= dev::kVdd / 2);
    gpio.watch(pin, [weak, sig, &cpu](bool high) {
      if (auto st = weak.lock(); st && st->open) st->vcd.change(sig, cpu.now(), high, cpu.now());
    });
  };
  for (const Line& l : kLines) watch(l.name, *dev::parse_pin(l.pin));
  for (int i = 0; i < 4; ++i) watch("button" + std::to_string(i + 1), world::Operator::button_pin(i));
  std::set<dev::PinId> fixture;
  for (const world::FixturePair& p : world::fixture_pairs()) {
    for (dev::PinId pin : {p.reading, p.driving}) {
      if (fixture.insert(pin).second) watch("fixture", pin);
    }
  }
  // The UARTs' transmitters at bit level, from each character they start and their bit time.
  auto uart_tx = [&](const char* uart, const char* name) {
    auto& u = devices.get<dev::Uart>(uart);
    const int sig = s.vcd.add(name, true);
    u.on_frame_start = [weak, sig, &u, &cpu](std::uint8_t byte, sim::Time start) {
      auto st = weak.lock();
      if (!st || !st->open) return;
      for (const auto& [t, level] : dev::char_edges(byte, u.char_format(), start)) st->vcd.change(sig, t, level, cpu.now());
    };
  };
  uart_tx("USART1", "usart1_tx_pb6");
  uart_tx("USART6", "usart6_tx_pg14");
  // USART6's RX pin is the transceiver's receiver output: the bus level, its own frames included.
  auto& serial = board.part<sim::SerialPart>();
  {
    const int sig = s.vcd.add("usart6_rx_pg9", serial.rs485_bus().level());
    serial.rs485_bus().listen([weak, sig, &cpu](bool high, sim::Time at) {
      if (auto st = weak.lock(); st && st->open) st->vcd.change(sig, at, high, cpu.now());
    });
  }
  s.vcd.start();

  // ---- RS485: each byte by the station that sent it
  auto& usart6 = devices.get<dev::Uart>("USART6");
  auto vcd_tx = usart6.on_frame_start;
  usart6.on_frame_start = [weak, vcd_tx, &serial, &cpu, name = usart6.name()](std::uint8_t byte, sim::Time start) {
    if (vcd_tx) vcd_tx(byte, start);
    auto st = weak.lock();
    if (!st || !st->open) return;
    st->rs485.add(start, {"board", serial.rs485_bus().driving(name), byte});
    st->rs485.release(cpu.now(), [&](sim::Time t, const State::Rs485Byte& b) { st->rs485_line(t, b); });
  };
  auto other_station = [weak, &cpu](const char* sender) {
    return [weak, &cpu, sender](std::uint8_t byte, sim::Time start) {
      auto st = weak.lock();
      if (!st || !st->open) return;
      st->rs485.add(start, {sender, true, byte});
      st->rs485.release(cpu.now(), [&](sim::Time t, const State::Rs485Byte& b) { st->rs485_line(t, b); });
    };
  };
  serial.rs485_peer().on_send = other_station("peer");
  if (world::Rs485Talker* talker = serial.rs485_talker()) talker->on_send = other_station("talker");
  s.rs485_file.write("# board time (s), sender (board: USART6 through its transceiver; peer: the station at the other end; talker: a second station), byte (hex, text)\n");

  // ---- Ethernet: every frame on the wire, either way
  board.part<sim::NetworkPart>().eth().on_wire_frame = [weak, &cpu](const dev::Frame& f, bool) {
    if (auto st = weak.lock(); st && st->open) st->pcap.frame(cpu.now(), f);
  };

  // ---- CAN: every frame that went over the bus, when it ended
  board.part<sim::CanPart>().bus().on_frame = [weak](const dev::CanBus::Record& r) {
    // A frame destroyed by an error frame reaches no receiver, a logging one included.
    if (r.destroyed) return;
    if (auto st = weak.lock(); st && st->open) st->can_file.write(candump_line(r.end, r.frame));
  };

  // ---- the records the report keeps only the ends of
  s.events_file.write("# board time (ms), kind, data words, dropped\n");
  board.on_gui_put([weak](const sim::QueueRecord& p) {
    auto st = weak.lock();
    if (!st || !st->open) return;
    const auto e = report::gui_event(p);
    if (!e) return;
    char line[128];
    std::snprintf(line, sizeof line, "%s %s %u %u %u %u%s\n", milliseconds(p.at).c_str(), report::event_type_name(e->type),
                  e->data[0], e->data[1], e->data[2], e->data[3], e->dropped ? " dropped" : "");
    st->events_file.write(line);
  });
  s.leds_file.write("# board time (ms), pin, lit, LED\n");
  auto& leds = board.part<sim::GpioPart>().leds();
  for (const auto& t : leds.traces()) {
    s.leds_file.write(milliseconds(t.changes.back().first) + " " + t.pin + " " + (t.changes.back().second ? "1" : "0") + " " + t.name + "\n");
  }
  leds.on_change = [weak, &leds](std::size_t i, sim::Time at, bool lit) {
    auto st = weak.lock();
    if (!st || !st->open) return;
    const auto& t = leds.traces()[i];
    st->leds_file.write(milliseconds(at) + " " + t.pin + " " + (lit ? "1" : "0") + " " + t.name + "\n");
  };
}

Recorder::~Recorder() {
  finish();
  board_.part<sim::NetworkPart>().eth().on_wire_frame = nullptr;
  board_.part<sim::CanPart>().bus().on_frame = nullptr;
  board_.part<sim::SerialPart>().rs485_peer().on_send = nullptr;
  board_.part<sim::GpioPart>().leds().on_change = nullptr;
  board_.devices().get<dev::Uart>("USART1").on_frame_start = nullptr;
  board_.devices().get<dev::Uart>("USART6").on_frame_start = nullptr;
  board_.on_gui_put(nullptr);
}

std::string Recorder::finish() {
  State& s = *state_;
  if (s.open) {
    s.open = false;
    s.vcd.finish();
    s.rs485.release_all([&](sim::Time t, const State::Rs485Byte& b) { s.rs485_line(t, b); });
    for (Sink* f : {&s.pins_file, &s.eth_file, &s.can_file, &s.rs485_file, &s.events_file, &s.leds_file}) f->close();
  }
  for (const Sink* f : {&s.pins_file, &s.eth_file, &s.can_file, &s.rs485_file, &s.events_file, &s.leds_file}) {
    if (!f->error().empty()) return f->error();
  }
  return {};
}

}  // namespace trace
