/*
 * Puts FDCAN1 and an optional peer node on a simulated CAN bus and can log the traffic in
 * candump's format. read_can fills the peer's settings and the error window; the constructor
 * builds the controller on bus_, passes the window to the bus and adds the peer. When traces are
 * taken, trace_can hooks the bus's on_frame callback and candump_line formats what it reports. The
 * controller is also given a check of its two pins, so its connection depends on how the program
 * configures the GPIO.
 */
#include "parts/can.h"

#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "board/trace_wires.h"
#include "devices/gpio.h"
#include "devices/rcc.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

void read_can(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<CanPart::Config>().peer;
  using K = world::CanPeerConfig::Kind;
  if (auto peer = r.choice("peer", {"echo", "silent", "none", "wrong-id", "wrong-data", "longer", "shorter", "other-node",
                                    "extended", "remote"})) {
    // The last arm takes whatever the others leave, which is only "other-node" now. A word added
    // to the list above needs its own arm, or it becomes OtherNode too.
    c.kind = *peer == "echo" ? K::Echo : *peer == "silent" ? K::Silent : *peer == "none" ? K::None
             : *peer == "wrong-id" ? K::WrongId : *peer == "wrong-data" ? K::WrongData : *peer == "longer" ? K::Longer
             : *peer == "shorter" ? K::Shorter : *peer == "extended" ? K::Extended : *peer == "remote" ? K::Remote
             : K::OtherNode;
  }
  using scenario::bounded;
  if (auto v = bounded<double>(r, "delay_ms", 0.0, 60000.0, "0 to 60000 ms")) c.delay_ms = *v;
  if (auto v = bounded<double>(r, "bitrate", 10000.0, 1000000.0, "10000 to 1000000 bit/s (classic CAN)")) c.bitrate = *v;
  if (auto v = bounded<int>(r, "other_id", 0, 0x7FF, "0 to 0x7FF (a standard identifier)")) c.other_id = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<double>(r, "power_on_ms", 0.0, 86400000.0, "0 or more")) c.power_on_ms = *v;
  if (auto w = scenario::read_window(r, "error_frames")) {
    auto& d = config.get<CanPart::Config>().error_frames;
    d.from_ms = w->from_ms;
    d.until_ms = w->until_ms;
  }
}

// candump's log line: "(sec.usec) can0 123#11223344", "12345678#..." for an extended
// identifier, "123#R" for a remote frame.
std::string candump_line(Time at, const dev::CanFrame& f) {
  // The prefix and identifier take fewer than 40 characters even at the largest 64-bit time, so
  // snprintf never truncates here and its return values can serve as offset and length.
  char b[96];
  // The time is cut to whole microseconds: 1234567890 ns prints as (0000000001.234567).
  int n = std::snprintf(b, sizeof b, "(%010" PRIu64 ".%06" PRIu64 ") can0 ", at / kSec, (at % kSec) / kUs);
  // Masks to 29 or 11 bits. The width tells the two formats apart: identifier 0x123 prints as 123#
  // when standard and as 00000123# when extended.
  n += std::snprintf(b + n, sizeof b - static_cast<std::size_t>(n), f.extended ? "%08X#" : "%03X#",
                     static_cast<unsigned>(f.extended ? f.id & 0x1FFFFFFFu : f.id & 0x7FFu));
  std::string line(b, static_cast<std::size_t>(n));
  if (f.remote) {
    line += "R";
  } else {
    // A length code can exceed 8, but a classic frame carries at most 8 data bytes, so the index
    // stops there. Two bytes 0x11 and 0x0A give 110A.
    for (unsigned i = 0; i < f.dlc && i < 8; ++i) {
      char h[3];
      std::snprintf(h, sizeof h, "%02X", f.data[i]);
      line += h;
    }
  }
  return line + "\n";
}

// Every frame that went over the bus, when it ended, in can.log.
void trace_can(Board& board, TraceWires& wires) {
  auto log = wires.text(20, "can.log", "");
  dev::CanBus& bus = board.part<CanPart>().bus();
  // The callback keeps its own copy of log, because it runs long after this function has returned.
  bus.on_frame = [log](const dev::CanBus::Record& r) {
    // A frame destroyed by an error frame reaches no receiver, a logging one included.
    if (!r.destroyed) log(candump_line(r.end, r.frame));
  };
  // Clears the hook so that the bus does not write to a trace that has been detached. The bus is
  // held by reference and has to exist until then.
  wires.on_detach([&bus] { bus.on_frame = nullptr; });
}

const PartRegistrar registrar(
    {.name = "can",
     .order = 400,
     .sections = {{"can", read_can}},
     .build = build_part<CanPart>,
     .uses = {"core", "gpio"},
     .fail = {.setup = {"MX_FDCAN1_Init"},
              .setup_unchecked = {"HAL_FDCAN_MspInit"},
              .calls = {{"HAL_FDCAN_ConfigFilter", {{"canTask", {"canTask"}}}},
                        {"HAL_FDCAN_Start", {{"canTask", {"canTask"}}}},
                        {"HAL_FDCAN_ActivateNotification",
                         {{"canTask", {"canTask"}}, {"HAL_FDCAN_RxFifo0Callback", {"HAL_FDCAN_RxFifo0Callback"}}}},
                        {"HAL_FDCAN_GetRxMessage", {{"HAL_FDCAN_RxFifo0Callback", {"HAL_FDCAN_RxFifo0Callback"}}}},
                        {"HAL_FDCAN_AddMessageToTxFifoQ", {{"canTask", {"canTask"}}}}}},
     .trace = trace_can});

// The pin name must be valid, as the parse result is used without a test. Mode and function number
// both have to match: a pin in alternate mode with another function does not count.
bool on_alternate(const dev::Gpio& gpio, const char* pin, std::uint32_t af) {
  const dev::PinConfig& c = gpio.config(*dev::parse_pin(pin));
  return c.mode == dev::PinMode::Alternate && c.alternate == af;
}

}  // namespace

// bus_ is declared first, so it exists before the controller and the peer that refer to it and is
// destroyed after them.
CanPart::CanPart(Board& board) : bus_(board.cpu().events()) {
  dev::Devices& devices = board.devices();
  dev::Rcc& rcc = devices.get<dev::Rcc>("RCC");
  dev::Gpio& gpio = devices.get<dev::Gpio>("GPIO");
  // FDCAN1 on PH13 and PH14, alternate function 9, through the carrier's transceiver.
  fdcan1_ = std::make_unique<dev::Fdcan>(
      board.cpu().events(), bus_, [&rcc] { return rcc.fdcan_kernel(); }, board.cpu().irq(FDCAN1_IT0_IRQn),
      board.cpu().irq(FDCAN1_IT1_IRQn),
      [&gpio] { return on_alternate(gpio, "PH13", 9) && on_alternate(gpio, "PH14", 9); });
  devices.add("FDCAN1", fdcan1_.get());
  const Config& config = board.config().get<Config>();
  // Converts milliseconds to Time, 1.5 ms to 1500000. The call is also made when the scenario
  // names no window, with 0 for both ends.
  bus_.disturb(static_cast<sim::Time>(config.error_frames.from_ms * sim::kMs),
               static_cast<sim::Time>(config.error_frames.until_ms * sim::kMs));
  // Kind None leaves peer_ null, so callers of peer() have to test it.
  if (config.peer.kind != world::CanPeerConfig::Kind::None) {
    peer_ = std::make_unique<world::CanPeer>(board.cpu().events(), bus_, config.peer);
  }
}

}  // namespace sim
