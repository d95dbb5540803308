#include "parts/can.h"

#include "board/board.h"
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

const PartRegistrar registrar({"can", 400, {{"can", read_can}}, build_part<CanPart>});

bool on_alternate(const dev::Gpio& gpio, const char* pin, std::uint32_t af) {
  const dev::PinConfig& c = gpio.config(*dev::parse_pin(pin));
  return c.mode == dev::PinMode::Alternate && c.alternate == af;
}

}  // namespace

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
  bus_.disturb(static_cast<sim::Time>(config.error_frames.from_ms * sim::kMs),
               static_cast<sim::Time>(config.error_frames.until_ms * sim::kMs));
  if (config.peer.kind != world::CanPeerConfig::Kind::None) {
    peer_ = std::make_unique<world::CanPeer>(board.cpu().events(), bus_, config.peer);
  }
}

}  // namespace sim
