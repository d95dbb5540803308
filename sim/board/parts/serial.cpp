/*
 * Reads a scenario's rs485 section into SerialPart's config, then builds the three UARTs, the
 * RS485 transceiver and the peer at the far end of the bus. Console bytes leave through USART1 to
 * the board, while USART6 traffic passes through the transceiver onto a bus it shares with the
 * peer.
 */
#include "parts/serial.h"

#include "board/board.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

void read_rs485(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<SerialPart::Config>().rs485;
  using K = world::Rs485PeerConfig::Kind;
  if (auto peer = r.choice("peer", {"echo", "silent", "short", "changed-byte", "other-10th", "late"})) {
    // Late is the fall-through arm: a name added to the list above without its own test here would
    // be taken as Late.
    c.kind = *peer == "echo" ? K::Echo : *peer == "silent" ? K::Silent : *peer == "short" ? K::Short
             : *peer == "changed-byte" ? K::ChangedByte : *peer == "other-10th" ? K::OtherTenth : K::Late;
  }
  using scenario::bounded;
  // A key that is left out gives no value, so the config's default stays; each key is read
  // whichever peer kind was chosen.
  if (auto v = bounded<double>(r, "turnaround_ms", 0.0, 60000.0, "0 to 60000 ms")) c.turnaround_ms = *v;
  if (auto v = bounded<double>(r, "late_ms", 0.0, 60000.0, "0 to 60000 ms")) c.late_ms = *v;
  if (auto v = bounded<int>(r, "baud", 300, 10000000, "300 to 10000000")) c.baud = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "short_bytes", 0, 9, "0 to 9 (fewer than the 10 sent)")) c.short_bytes = static_cast<std::uint32_t>(*v);
  // Index 9, the tenth byte, is left out because it is not compared; tenth_byte sets its value.
  if (auto v = bounded<int>(r, "changed_index", 0, 8, "0 to 8 (one of the compared bytes)")) c.changed_index = static_cast<std::uint32_t>(*v);
  if (auto v = bounded<int>(r, "tenth_byte", 0, 255, "0 to 255")) c.tenth_byte = static_cast<std::uint8_t>(*v);
  if (auto v = bounded<double>(r, "power_on_ms", 0.0, 86400000.0, "0 or more")) c.power_on_ms = *v;
}

const PartRegistrar registrar({"serial", 300, {{"rs485", read_rs485}}, build_part<SerialPart>});

}  // namespace

// Only USART6 is modelled with its interrupt line: the console is written by polling and nothing
// is wired to USART2.
SerialPart::SerialPart(Board& board)
    : usart1_(board.cpu(), "USART1"), usart2_(board.cpu(), "USART2"), usart6_(board.cpu(), "USART6", USART6_IRQn) {
  // GPIO must already be in this table when the part is built, because the transceiver looks it up
  // by name.
  dev::Devices& devices = board.devices();
  devices.add("USART1", &usart1_);
  devices.add("USART2", &usart2_);
  devices.add("USART6", &usart6_);
  usart1_.on_transmit = [&board](std::uint8_t b) { board.console_out(b); };

  // RS485: USART6 on PG14 (TX) and PG9 (RX), alternate function 7, driver enable on PD7.
  transceiver_ = std::make_unique<dev::Rs485Transceiver>(
      devices.get<dev::Gpio>("GPIO"), usart6_, rs485_bus_,
      dev::Rs485Transceiver::Pins{*dev::parse_pin("PG14"), *dev::parse_pin("PG9"), *dev::parse_pin("PD7"), 7});
  rs485_peer_ = std::make_unique<world::Rs485Peer>(board.cpu(), rs485_bus_, board.config().get<Config>().rs485);
}

}  // namespace sim
