/*
 * Sets up the board's three UARTs and the RS485 bus, and lets a scenario disturb them with a
 * misbehaving peer, a stuck driver enable, a second talker, interference or a stalled console. The
 * section readers only fill SerialPart::Config, and the constructor builds the devices from it.
 * The transceiver, the peer and the optional talker and interference all share one bus object.
 * When a trace is wanted, trace_serial hooks the UARTs and the stations, and the bytes from
 * USART6, the peer and the talker meet in one shared log that orders them by start time.
 */
#include "parts/serial.h"

#include <cmath>
#include <sstream>

#include <memory>

#include "board/board.h"
#include "board/trace_wires.h"
#include "scenario/reader.h"
#include "formats/text.h"
#include "formats/time_order.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

// What is wrong with the bus itself or the board's transceiver, beside the peer's behaviour.
void read_line(scenario::Reader& r, SerialPart::Config& c) {
  using scenario::bounded;
  using DE = dev::Rs485Transceiver::DriverEnable;
  if (auto de = r.choice("driver_enable", {"pd7", "stuck-high", "stuck-low"})) {
    c.driver_enable = *de == "pd7" ? DE::FollowsPin : *de == "stuck-high" ? DE::StuckHigh : DE::StuckLow;
  }
  // The nested reader is given the full key, so that an error inside the block names its place in
  // the scenario.
  if (YAML::Node node = r.get("talker")) {
    scenario::Reader t(node, r.file(), r.key("talker"));
    auto text = t.scalar<std::string>("text");
    // An empty message is how the constructor recognises that there is no talker, so a talker
    // block without text has to fail here instead of silently having no effect.
    if (!text || text->empty()) t.fail(node, t.key("text"), "missing (what the second station sends)");
    if (text->size() > 256) t.fail(t.get("text"), t.key("text"), "at most 256 bytes");
    c.talker.message.assign(text->begin(), text->end());
    if (auto v = bounded<double>(t, "first_ms", 0.0, 86400000.0, "0 or more")) c.talker.first_ms = *v;
    // Read ahead of the period, whose lower limit depends on the baud rate and the length of the
    // text.
    if (auto v = bounded<int>(t, "baud", 300, 10000000, "300 to 10000000")) c.talker.baud = static_cast<std::uint32_t>(*v);
    // The next message starts after this one has left the line.
    const double message_ms = 1e3 * 10.0 * double(c.talker.message.size()) / c.talker.baud;
    // The time counts ten bits for each byte: 24 bytes at 9600 baud take 1e3 * 10 * 24 / 9600 = 25
    // ms. Ten digits instead of the stream's usual six keep the printed limit close to the one
    // applied.
    std::ostringstream takes;
    takes.precision(10);
    takes << "the message takes " << message_ms << " ms on the line";
    // The lower limit handed over is the next double above message_ms, so a period exactly equal
    // to the message time already lies below it. With a 25 ms message, 25 is too short.
    if (auto v = scenario::period_ms(t, "every_ms", 86400000.0, "once", std::nextafter(message_ms, 1e300), takes.str())) {
      c.talker.every_ms = *v;
    }
    t.finish();
  }
  if (YAML::Node node = r.get("interference")) {
    scenario::Reader n(node, r.file(), r.key("interference"));
    auto& i = c.interference;
    // Each burst costs two events: a floor keeps a day of bursts within what a run can afford.
    if (auto v = bounded<double>(n, "every_us", 100.0, 86400e9, "100 us or more")) i.every_us = *v;
    if (auto v = bounded<double>(n, "width_us", 0.001, 86400e9, "more than 0")) i.width_us = *v;
    if (auto v = bounded<double>(n, "from_ms", 0.0, 86400000.0, "0 or more")) i.from_ms = *v;
    if (auto v = bounded<double>(n, "until_ms", 0.0, 86400000.0, "0 or more")) i.until_ms = *v;
    n.finish();
    // An interval that is given is at least 100, so 0 means it was left out; the constructor also
    // takes 0 as no interference. These checks follow the reading because they need the final
    // values: an interval given without a width is compared with the width already in the
    // configuration.
    if (i.every_us == 0) n.fail(node, n.key("every_us"), "missing (the interval of the bursts)");
    if (i.width_us >= i.every_us) n.fail(n.get("width_us"), n.key("width_us"), "must be shorter than every_us");
  }
}

void read_rs485(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<SerialPart::Config>().rs485;
  using K = world::Rs485PeerConfig::Kind;
  if (auto peer = r.choice("peer", {"echo", "silent", "short", "changed-byte", "other-10th", "late"})) {
    c.kind = *peer == "echo" ? K::Echo : *peer == "silent" ? K::Silent : *peer == "short" ? K::Short
             : *peer == "changed-byte" ? K::ChangedByte : *peer == "other-10th" ? K::OtherTenth : K::Late;
  }
  using scenario::bounded;
  // These values are read whatever kind of peer was chosen, and a key that is not given leaves the
  // configuration's value alone.
  if (auto v = bounded<double>(r, "turnaround_ms", 0.0, 60000.0, "0 to 60000 ms")) c.turnaround_ms = *v;
  if (auto v = bounded<double>(r, "late_ms", 0.0, 60000.0, "0 to 60000 ms")) c.late_ms = *v;
  if (auto v = bounded<int>(r, "baud", 300, 10000000, "300 to 10000000")) c.baud = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "short_bytes", 0, 9, "0 to 9 (fewer than the 10 sent)")) c.short_bytes = static_cast<std::uint32_t>(*v);
  // The index stops at 8 because the tenth byte is not one of the compared ones; it has its own
  // key, tenth_byte.
  if (auto v = bounded<int>(r, "changed_index", 0, 8, "0 to 8 (one of the compared bytes)")) c.changed_index = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "tenth_byte", 0, 255, "0 to 255")) c.tenth_byte = static_cast<std::uint8_t>(*v);
  if (auto v = bounded<double>(r, "power_on_ms", 0.0, 86400000.0, "0 or more")) c.power_on_ms = *v;
  // The line's settings sit beside the peer's in SerialPart::Config, so the whole configuration is
  // passed, not just its rs485 member.
  read_line(r, config.get<SerialPart::Config>());
}

void read_console(scenario::Reader& r, BoardConfig& config) {
  if (auto w = scenario::read_window(r, "stalled")) {
    // The two times stay equal at 0 when no window is given, which the constructor takes as no
    // stall.
    auto& c = config.get<SerialPart::Config>().console_stall;
    c.from_ms = w->from_ms;
    c.until_ms = w->until_ms;
  }
}

// Every byte put on the RS485 bus, by the station that sent it, in the order they started.
struct Rs485Log {
  struct Byte {
    const char* sender;  // board, peer or talker
    // False for a character that USART6 sent while the transceiver was not driving the bus. It is
    // logged all the same, with a remark.
    bool on_bus;
    std::uint8_t byte;
  };
  trace::TimeOrder<Byte> order;
  TraceWires::Text text;
  // Cleared at the end of the trace, after which add drops what it is given.
  bool open = true;

  void write(Time at, const Byte& b) {
    char line[96];
    // Only printable ASCII, 0x20 to 0x7E, is shown as text: 0x41 prints as "41 A" and a line feed
    // as "0a .", so a byte cannot break the line layout.
    const char c = b.byte >= 0x20 && b.byte < 0x7F ? static_cast<char>(b.byte) : '.';
    std::snprintf(line, sizeof line, "%s %-5s %02x %c%s\n", trace::seconds(at).c_str(), b.sender, b.byte, c,
                  b.on_bus ? "" : " (driver off: not on the bus)");
    text(line);
  }
  // A byte is filed under the time it started, which need not be the time it is reported. It
  // therefore goes through the ordering queue, and the release call writes out what the current
  // time allows.
  void add(Time start, const Byte& b, Time now) {
    if (!open) return;
    order.add(start, b);
    order.release(now, [this](Time t, const Byte& out) { write(t, out); });
  }
};

// The transceiver's driver enable and the UARTs' lines at bit level in pins.vcd, and the RS485
// bus's bytes in rs485.log.
void trace_serial(Board& board, TraceWires& wires) {
  Cpu& cpu = board.cpu();
  auto& serial = board.part<SerialPart>();
  auto& usart1 = board.devices().get<dev::Uart>("USART1");
  auto& usart6 = board.devices().get<dev::Uart>("USART6");
  wires.pin(20, "rs485_de", *dev::parse_pin("PD7"));
  // The transmitters at bit level, from each character they start and their bit time.
  auto bits = [](dev::Uart& u, const TraceWires::Level& line, std::uint8_t byte, Time start) {
    // The format is asked for at each character, so a UART that the program sets up again is drawn
    // with the settings it has at that moment.
    for (const auto& [t, level] : dev::char_edges(byte, u.char_format(), start)) line(t, level);
  };
  // The line starts high, the idle level of a UART.
  auto tx1 = wires.line(80, "usart1_tx_pb6", true);
  usart1.on_frame_start = [bits, tx1, &usart1](std::uint8_t byte, Time start) { bits(usart1, tx1, byte, start); };
  auto tx6 = wires.line(81, "usart6_tx_pg14", true);
  // USART6's RX pin is the transceiver's receiver output: the bus level, its own frames included.
  auto rx6 = wires.line(82, "usart6_rx_pg9", serial.rs485_bus().level());
  serial.rs485_bus().listen([rx6](bool high, Time at) { rx6(at, high); });

  // Shared because the callbacks below keep using the log after this function has returned.
  auto log = std::make_shared<Rs485Log>();
  log->text = wires.text(30, "rs485.log",
                         "# board time (s), sender (board: USART6 through its transceiver; peer: the station at the "
                         "other end; talker: a second station), byte (hex, text)\n");
  // Whether the transceiver drives the bus is sampled at the start of the character, and that one
  // answer stands for the whole byte in the log.
  usart6.on_frame_start = [bits, tx6, log, &usart6, &serial, &cpu](std::uint8_t byte, Time start) {
    bits(usart6, tx6, byte, start);
    log->add(start, {"board", serial.rs485_bus().driving(usart6.name()), byte}, cpu.now());
  };
  // Makes the callback for a station that reports its own bytes. They are always marked as on the
  // bus, since no driver enable is consulted for these stations. The name is kept as a pointer, so
  // it has to be a string literal or live as long.
  auto other_station = [log, &cpu](const char* sender) {
    return [log, &cpu, sender](std::uint8_t byte, Time start) { log->add(start, {sender, true, byte}, cpu.now()); };
  };
  serial.rs485_peer().on_send = other_station("peer");
  if (world::Rs485Talker* talker = serial.rs485_talker()) talker->on_send = other_station("talker");
  // The log is closed before the remaining bytes are flushed, so that no later byte is added
  // behind them. The flush calls write directly and is not stopped by the closed flag.
  wires.on_finish([log] {
    log->open = false;
    log->order.release_all([&](Time t, const Rs485Log::Byte& b) { log->write(t, b); });
  });
  // The callbacks hold the trace's lines and the log, so they are removed when the trace goes
  // away. The talker is tested again because it exists only in some scenarios.
  wires.on_detach([&serial, &usart1, &usart6] {
    usart1.on_frame_start = nullptr;
    usart6.on_frame_start = nullptr;
    serial.rs485_peer().on_send = nullptr;
    if (world::Rs485Talker* talker = serial.rs485_talker()) talker->on_send = nullptr;
  });
}

// The constructor looks up the GPIO device for the transceiver's pins, hence gpio under uses.
const PartRegistrar registrar(
    {.name = "serial",
     .order = 300,
     .sections = {{"rs485", read_rs485}, {"console", read_console}},
     .build = build_part<SerialPart>,
     .uses = {"gpio"},
     .fail = {.setup = {"MX_USART1_UART_Init", "MX_USART6_UART_Init", "MX_USART2_UART_Init", "HAL_UART_MspInit"},
              .calls = {{"HAL_UART_Receive_IT", {{"rs485Task", {"rs485Task"}}}},
                        {"HAL_UART_Transmit", {{"rs485Task", {"rs485Task"}}, {"print", {"print"}}}}}},
     .trace = trace_serial});

}  // namespace

// Only USART6 is modelled with its interrupt line: the console is written by polling and nothing
// is wired to USART2.
SerialPart::SerialPart(Board& board)
    : usart1_(board.cpu().events(), "USART1"),
      usart2_(board.cpu().events(), "USART2"),
      usart6_(board.cpu().events(), "USART6", board.cpu().irq(USART6_IRQn)) {
  dev::Devices& devices = board.devices();
  const Config& config = board.config().get<Config>();
  // The names are the keys for later lookups: trace_serial finds USART1 and USART6 by them.
  devices.add("USART1", &usart1_);
  devices.add("USART2", &usart2_);
  devices.add("USART6", &usart6_);
  usart1_.on_transmit = [&board](std::uint8_t b) { board.console_out(b); };
  // The times are in milliseconds and are scaled to board time. An empty or reversed window sets
  // no hold.
  if (config.console_stall.until_ms > config.console_stall.from_ms) {
    usart1_.hold_transmitter(static_cast<sim::Time>(config.console_stall.from_ms * sim::kMs),
                             static_cast<sim::Time>(config.console_stall.until_ms * sim::kMs));
  }

  // RS485: USART6 on PG14 (TX) and PG9 (RX), alternate function 7, driver enable on PD7.
  transceiver_ = std::make_unique<dev::Rs485Transceiver>(
      devices.get<dev::Gpio>("GPIO"), usart6_, rs485_bus_,
      dev::Rs485Transceiver::Pins{*dev::parse_pin("PG14"), *dev::parse_pin("PG9"), *dev::parse_pin("PD7"), 7},
      config.driver_enable);
  // The peer is created in every configuration, since rs485_peer() dereferences it without a test;
  // a silent peer is a kind of peer, not an absent one. The bus is declared ahead of the stations
  // in the class, so it is destroyed after them.
  rs485_peer_ = std::make_unique<world::Rs485Peer>(board.cpu().events(), rs485_bus_, config.rs485);
  // Otherwise the pointer stays null, and callers of rs485_talker() have to test for that.
  if (!config.talker.message.empty()) {
    rs485_talker_ = std::make_unique<world::Rs485Talker>(board.cpu().events(), rs485_bus_, config.talker);
  }
  if (config.interference.every_us > 0) {
    rs485_interference_ = std::make_unique<world::Rs485Interference>(board.cpu().events(), rs485_bus_, config.interference);
  }
}

}  // namespace sim
