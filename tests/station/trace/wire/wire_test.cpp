// The trace files of a whole board, read by the field's own tools (sigrok's UART, I2C and MDIO
// decoders, tshark, can-utils' log reader), against what the models put on their wires meanwhile:
// the RS485 bus levels, the I2C buses' transfers, the PHY's management frames, the frames the MAC
// handed to the LAN, the CAN bus's record, the USB controllers' transfers, the interrupt handlers.
//
// The board program's variables belong to the process: one board per test, and ctest runs each
// test case in its own process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "command_output.h"
#include "hal_startup.h"
#include "parts/can.h"
#include "parts/core.h"
#include "parts/network.h"
#include "parts/serial.h"
#include "scenario/scenario.h"
#include "temp_dir.h"
#include "tools.h"
#include "trace/recorder.h"

extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace {

class TraceWire : public bt_test::TempDirTest {
 protected:
  static inline int boards = 0;
  std::unique_ptr<sim::Board> board;
  std::unique_ptr<trace::Recorder> recorder;

  // The bench without a card, and an operator's touch at 1 s.
  static constexpr const char* kScenario = "sd: {card: absent}\noperator:\n  taps:\n    - {at_ms: 1000, x: 1000, y: 590}\n";

  void SetUp() override {
    TempDirTest::SetUp();
    if (++boards > 1) GTEST_SKIP() << "one board per process: run this test alone (ctest does)";
    sim::BoardConfig config = scenario::load_text(kScenario, "bench.yaml").board;
    if (&bt_qspi_image_size != nullptr && bt_qspi_image != nullptr) {
      config.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
    }
    board = std::make_unique<sim::Board>(std::move(config));
    recorder = std::make_unique<trace::Recorder>(*board, dir);
  }

  void run(double seconds) {
    board->power_on();
    board->run_until(static_cast<sim::Time>(seconds * 1e9));
    ASSERT_TRUE(recorder->finish().empty());
  }
};

struct Decoded {
  sim::Time start;  // the start bit's falling edge
  unsigned byte;
};

// sigrok's UART decoder on one channel of pins.vcd, sampled at 10 MHz.
constexpr sim::Time kSample = 100;
std::vector<Decoded> sigrok_uart(const std::string& vcd, const std::string& channel, unsigned baud) {
  const std::string out = bt_test::command_output(
      "sigrok-cli -I vcd:downsample=" + std::to_string(kSample) + " -i " + vcd + " -P uart:rx=" + channel +
      ":baudrate=" + std::to_string(baud) + " -A uart=rx-start:rx-data --protocol-decoder-samplenum 2>&1");
  std::vector<Decoded> bytes;
  std::istringstream in(out);
  std::string line;
  unsigned long long from = 0, to = 0;
  sim::Time start = 0;
  while (std::getline(in, line)) {
    char text[64] = {};
    if (std::sscanf(line.c_str(), "%llu-%llu uart-1: %63[^\n]", &from, &to, text) != 3) continue;
    unsigned byte = 0;
    if (std::string(text) == "Start bit" || std::string(text) == "S") {
      start = from * kSample;
    } else if (std::sscanf(text, "%x", &byte) == 1) {
      bytes.push_back({start, byte});
    }
  }
  return bytes;
}

TEST_F(TraceWire, SigrokDecodesTheRs485FrameAndTheAnswerAtTheBusEdges) {
  ASSERT_TRUE(bt_test::have_tool("sigrok-cli"));
  std::vector<std::pair<sim::Time, bool>> bus;
  board->part<sim::SerialPart>().rs485_bus().listen([&](bool high, sim::Time at) { bus.emplace_back(at, high); });
  run(0.2);

  const std::vector<unsigned> frame = {0x31, 0x32, 0x20, 0x33, 0x34, 0x20, 0x35, 0x36, 0x0a, 0x00};
  const auto tx = sigrok_uart(path("pins.vcd"), "usart6_tx_pg14", 9600);
  const auto rx = sigrok_uart(path("pins.vcd"), "usart6_rx_pg9", 9600);
  std::vector<unsigned> tx_bytes, rx_bytes;
  for (const auto& d : tx) tx_bytes.push_back(d.byte);
  for (const auto& d : rx) rx_bytes.push_back(d.byte);
  EXPECT_EQ(tx_bytes, frame);
  // The receiver hears the board's own frame on the bus, then the peer's echo.
  std::vector<unsigned> both = frame;
  both.insert(both.end(), frame.begin(), frame.end());
  EXPECT_EQ(rx_bytes, both);

  // Every decoded start bit, of the TX pin's bits (derived from the UART's characters) and of the
  // RX pin's (the bus), sits on a falling edge of the bus within a sample.
  auto on_bus_edge = [&](sim::Time t) {
    for (const auto& [at, high] : bus) {
      if (!high && at + kSample >= t && at <= t + kSample) return true;
    }
    return false;
  };
  for (const auto* decoded : {&tx, &rx}) {
    for (const Decoded& d : *decoded) EXPECT_TRUE(on_bus_edge(d.start)) << "byte " << d.byte << " at " << d.start << " ns";
  }
  ASSERT_EQ(rx.size(), 20u);
  for (std::size_t i = 0; i < tx.size(); ++i) EXPECT_NEAR(double(tx[i].start), double(rx[i].start), double(kSample));
}

TEST_F(TraceWire, TsharkReadsTheFramesTheMacSentAtTheirTimesAndTheAnswers) {
  ASSERT_TRUE(bt_test::have_tool("tshark"));
  auto& eth = board->part<sim::NetworkPart>().eth();
  std::vector<std::pair<sim::Time, std::size_t>> sent;
  auto to_lan = eth.on_wire_transmit;
  eth.on_wire_transmit = [&, to_lan](const dev::Frame& f) {
    sent.emplace_back(board->cpu().now(), f.size());
    to_lan(f);
  };
  run(3.0);

  const std::string out = bt_test::command_output("tshark -r " + path("eth.pcap") +
                                                  " -T fields -E separator=/t -e frame.time_epoch -e frame.len"
                                                  " -e _ws.col.Info 2>/dev/null");
  struct Row {
    sim::Time at;
    std::size_t len;
    std::string info;
  };
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long s = 0, ns = 0;
    std::size_t len = 0;
    char info[256] = {};
    if (std::sscanf(line.c_str(), "%llu.%9llu\t%zu\t%255[^\n]", &s, &ns, &len, info) != 4) continue;
    rows.push_back({s * sim::kSec + ns, len, info});
  }
  // Every frame the MAC put on the wire, at its time and length.
  std::size_t matched = 0;
  for (const auto& [at, len] : sent) {
    for (const Row& r : rows) {
      if (r.at == at && r.len == len) {
        ++matched;
        break;
      }
    }
  }
  EXPECT_EQ(matched, sent.size());
  ASSERT_GE(sent.size(), 5u);
  // What the LAN answered comes in between: the DHCP exchange, the gateway's ARP reply, the
  // ping's reply, each after what it answers.
  const char* exchange[] = {"DHCP Discover", "DHCP Offer", "DHCP Request", "DHCP ACK", "Who has 192.168.1.1?",
                            "192.168.1.1 is at", "Echo (ping) request", "Echo (ping) reply"};
  std::size_t next = 0;
  sim::Time last = 0;
  for (const Row& r : rows) {
    EXPECT_GE(r.at, last);
    last = r.at;
    if (next < std::size(exchange) && r.info.find(exchange[next]) != std::string::npos) ++next;
  }
  EXPECT_EQ(next, std::size(exchange)) << out;
  EXPECT_EQ(rows.size(), sent.size() + board->part<sim::NetworkPart>().eth().counters().rx_frames);
}

TEST_F(TraceWire, CanUtilsReadTheFramesOfTheBusAtTheirEnds) {
  ASSERT_TRUE(bt_test::have_tool("log2long"));
  run(0.2);
  const auto& history = board->part<sim::CanPart>().bus().history();
  ASSERT_GE(history.size(), 2u);  // the board's frame and the peer's echo

  // log2long parses candump's log format with can-utils' own parser and prints it long-form.
  const std::string out = bt_test::command_output("log2long < " + path("can.log"));
  std::istringstream in(out);
  std::string line;
  std::size_t i = 0;
  while (std::getline(in, line)) {
    unsigned long long s = 0, us = 0;
    unsigned id = 0, dlc = 0;
    char iface[16] = {}, data[64] = {};
    const int n = std::sscanf(line.c_str(), "(%llu.%llu) %15s %x [%u] %63[0-9A-F ]", &s, &us, iface, &id, &dlc, data);
    ASSERT_GE(n, 5) << line;
    ASSERT_LT(i, history.size());
    const auto& r = history[i++];
    EXPECT_EQ(s * sim::kSec + us * sim::kUs, r.end / sim::kUs * sim::kUs) << line;
    EXPECT_EQ(std::string(iface), "can0");
    EXPECT_EQ(id, r.frame.id);
    ASSERT_EQ(dlc, r.frame.dlc);
    std::istringstream bytes(data);
    for (unsigned k = 0; k < dlc; ++k) {
      unsigned b = 0;
      bytes >> std::hex >> b;
      EXPECT_EQ(b, r.frame.data[k]) << line;
    }
  }
  EXPECT_EQ(i, history.size());
}

// ---------------------------------------------------------------- I2C, MDIO, interrupts

// A transfer as text: "S" a START, a byte in hex with "+" acknowledged or "-" not, "P" a STOP.
std::string wire_text(std::span<const dev::I2cSymbol> symbols) {
  std::string out;
  for (const auto& s : symbols) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X%c ", s.byte, s.ack ? '+' : '-');
    out += s.kind == dev::I2cSymbol::Kind::Start ? "S " : s.kind == dev::I2cSymbol::Kind::Stop ? "P" : b;
  }
  return out;
}

// sigrok's I2C decoder on one bus of pins.vcd, sampled at 10 MHz: each transfer in wire_text's form.
std::vector<std::string> sigrok_i2c(const std::string& vcd, const std::string& scl, const std::string& sda) {
  const std::string out = bt_test::command_output(
      "sigrok-cli -I vcd:downsample=100 -i " + vcd + " -C " + scl + "," + sda + " -P i2c:scl=" + scl + ":sda=" + sda +
      " -A i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write 2>&1");
  std::vector<std::string> transfers;
  std::string cur, pending;  // a byte waits for its acknowledge bit
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string what = line.substr(colon + 2);
    unsigned v = 0;
    if (what == "Start" || what == "Start repeat") {
      cur += "S ";
    } else if (what == "Stop") {
      transfers.push_back(cur + "P");
      cur.clear();
    } else if (what == "ACK" || what == "NACK") {
      cur += pending + (what == "ACK" ? "+ " : "- ");
    } else if (std::sscanf(what.c_str(), "Address write: %x", &v) == 1 || std::sscanf(what.c_str(), "Address read: %x", &v) == 1) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", (v << 1 | (what.find("read") != std::string::npos ? 1u : 0u)) & 0xFFu);
      pending = b;
    } else if (std::sscanf(what.c_str(), "Data write: %x", &v) == 1 || std::sscanf(what.c_str(), "Data read: %x", &v) == 1) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
      pending = b;
    }
  }
  return transfers;
}

TEST_F(TraceWire, SigrokDecodesTheI2cTransfersOfBothBusesToTheBytesOnTheWires) {
  ASSERT_TRUE(bt_test::have_tool("sigrok-cli"));
  std::map<std::string, std::vector<std::string>> sent;
  for (const char* name : {"I2C1", "I2C3"}) {
    auto& bus = board->devices().get<dev::I2cBus>(name);
    auto traced = bus.on_wire;
    bus.on_wire = [&sent, name, traced](std::span<const dev::I2cSymbol> s) {
      sent[name].push_back(wire_text(s));
      traced(s);
    };
  }
  run(3.0);

  const auto i2c1 = sigrok_i2c(path("pins.vcd"), "i2c1_scl_pb8", "i2c1_sda_pb9");
  const auto i2c3 = sigrok_i2c(path("pins.vcd"), "i2c3_scl_ph7", "i2c3_sda_ph8");
  EXPECT_EQ(i2c1, sent["I2C1"]);
  EXPECT_EQ(i2c3, sent["I2C3"]);
  auto has = [](const std::vector<std::string>& transfers, const std::string& prefix) {
    for (const auto& t : transfers) {
      if (t.rfind(prefix, 0) == 0) return t;
    }
    return std::string("(none)");
  };
  // The codec's revision and ID (registers 62 and 63 read 0x07F and 0x01A), one of its set-up
  // writes (0x030 into register 52).
  EXPECT_EQ(has(i2c1, "S 34+ 7C+ S 35+"), "S 34+ 7C+ S 35+ 00+ 7F- P");
  EXPECT_EQ(has(i2c1, "S 34+ 7E+ S 35+"), "S 34+ 7E+ S 35+ 00+ 1A- P");
  EXPECT_EQ(has(i2c1, "S 34+ 68+"), "S 34+ 68+ 30+ P");
  // The camera's chip ID, 0x5640 at 0x300A and 0x300B, a byte each.
  EXPECT_EQ(has(i2c3, "S 78+ 30+ 0A+ S 79+"), "S 78+ 30+ 0A+ S 79+ 56- P");
  EXPECT_EQ(has(i2c3, "S 78+ 30+ 0B+ S 79+"), "S 78+ 30+ 0B+ S 79+ 40- P");
  // A touch report: the pointer 0x10, then 16 bytes read, the last refused by the controller.
  const std::string touch = has(i2c3, "S 82+ 10+ S 83+");
  EXPECT_EQ(touch.size(), std::string("S 82+ 10+ S 83+ ").size() + 16 * 4 + 1) << touch;
}

TEST_F(TraceWire, SigrokDecodesTheManagementFramesToThePhyRegisters) {
  ASSERT_TRUE(bt_test::have_tool("sigrok-cli"));
  auto& eth = board->part<sim::NetworkPart>().eth();
  std::vector<std::string> frames;
  auto traced = eth.on_mdio;
  eth.on_mdio = [&frames, traced](const dev::EthMac::MdioFrame& f) {
    char b[64];
    std::snprintf(b, sizeof b, "%s %04X PHYAD: %02u REGAD: %02u", f.read ? "READ: " : "WRITE:", f.data, f.phy, f.reg);
    frames.push_back(b);
    traced(f);
  };
  run(0.5);

  const std::string out = bt_test::command_output("sigrok-cli -I vcd:downsample=20 -i " + path("pins.vcd") +
                                                  " -C eth_mdc_pc1,eth_mdio_pa2 -P mdio:mdc=eth_mdc_pc1:mdio=eth_mdio_pa2"
                                                  " -A mdio=decode 2>&1");
  std::vector<std::string> decoded;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("mdio-1: ");
    if (at != std::string::npos) decoded.push_back(line.substr(at + 8));
  }
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ(decoded, frames) << out.substr(0, 2000);
  // The driver finds its PHY by its identifier and turns auto-negotiation on.
  auto seen = [&](const std::string& f) { return std::find(decoded.begin(), decoded.end(), f) != decoded.end(); };
  EXPECT_TRUE(seen("READ:  0022 PHYAD: 00 REGAD: 02")) << out.substr(0, 2000);
}

// Each interrupt line of pins.vcd rises once for every entry of its handler.
TEST_F(TraceWire, TheInterruptLinesRiseOnceForEveryHandlerEntry) {
  run(2.0);
  std::ifstream vcd(path("pins.vcd"));
  std::map<std::string, std::string> code_of;  // irq name -> identifier
  std::map<std::string, int> rises;            // identifier -> rising edges
  std::string line;
  while (std::getline(vcd, line)) {
    char code[8] = {}, name[64] = {};
    if (std::sscanf(line.c_str(), "$var wire 1 %7s %63s $end", code, name) == 2) {
      if (std::string(name).rfind("irq_", 0) == 0) code_of[name] = code;
    } else if (line.size() >= 2 && line[0] == '1') {
      ++rises[line.substr(1)];
    }
  }
  const auto& record = board->part<sim::CorePart>().irqs();
  std::vector<int> lines = hal::program_irq_lines();
  lines.push_back(sim::kSysTickIrq);
  ASSERT_EQ(code_of.size(), lines.size());
  int busy = 0;
  for (int irqn : lines) {
    std::string name = hal::irq_name(irqn);
    name = name.substr(0, name.size() - 5);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(code_of.count("irq_" + name), 1u) << name;
    EXPECT_EQ(static_cast<std::uint64_t>(rises[code_of["irq_" + name]]), record.line(irqn).count) << name;
    busy += record.line(irqn).count > 0;
  }
  EXPECT_GE(busy, 6) << "the time base, the tick, USART6, FDCAN1, ETH and the touch line ran";
}

// usb.pcap read by tshark's usbmon and mass-storage dissectors: each port's enumeration with its
// descriptors, then the Bulk-Only command and status wrappers of the SCSI commands the host
// library sends, INQUIRY and READ CAPACITY among them, on buses 1 (USB1) and 2 (USB2).
TEST_F(TraceWire, TsharkReadsTheUsbTransfersOfBothPortsWithTheirDescriptorsAndScsiCommands) {
  ASSERT_TRUE(bt_test::have_tool("tshark"));
  run(6.0);
  const std::string pcap = path("usb.pcap");
  auto rows = [&](const std::string& filter, const std::string& fields) {
    std::vector<std::string> out;
    std::istringstream in(bt_test::command_output("tshark -r " + pcap + " -Y '" + filter + "' -T fields -E separator=/s " +
                                                  fields + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  for (const char* bus : {"1", "2"}) {
    SCOPED_TRACE(std::string("bus ") + bus);
    const std::string on_bus = std::string("usb.bus_id == ") + bus;
    // Device (1), configuration (2) and string (3) descriptors came back to the host.
    const auto descriptors = rows(on_bus + " && usb.urb_type == 67 && usb.bDescriptorType", "-e usb.bDescriptorType");  // 'C'

    for (const char* type : {"0x01", "0x02", "0x03"}) {
      bool found = false;
      for (const auto& d : descriptors) found = found || d.find(type) != std::string::npos;
      EXPECT_TRUE(found) << "descriptor type " << type << " in:\n" << ::testing::PrintToString(descriptors);
    }
    EXPECT_FALSE(rows(on_bus + " && usbms.dCBWSignature == 0x43425355 && scsi_sbc.opcode == 0x12", "-e frame.number").empty())
        << "INQUIRY";
    EXPECT_FALSE(rows(on_bus + " && usbms.dCBWSignature == 0x43425355 && scsi_sbc.opcode == 0x25", "-e frame.number").empty())
        << "READ CAPACITY (10)";
    EXPECT_FALSE(rows(on_bus + " && usbms.dCSWSignature == 0x53425355 && usbms.dCSWStatus == 0", "-e frame.number").empty())
        << "a command status wrapper, passed";
    // Every submission has its completion.
    EXPECT_EQ(rows(on_bus + " && usb.urb_type == 83", "-e usb.urb_id").size(),  // 'S'
              rows(on_bus + " && usb.urb_type == 67", "-e usb.urb_id").size());
  }
}

}  // namespace
