#include "parts/core.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <memory>
#include <span>
#include <vector>
#include <stdexcept>

#include "board/board.h"
#include "board/trace_wires.h"
#include "hal_startup.h"
#include "probe/probe.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"

namespace sim {

namespace {

// The SDRAM's address lines by their pin names, in the device model's numbering.
constexpr const char* kAddressLines[dev::Sdram::kAddressLines] = {"A0", "A1", "A2",  "A3",  "A4",  "A5",  "A6", "A7",
                                                                  "A8", "A9", "A10", "A11", "A12", "BA0", "BA1"};

int address_line(const std::string& name) {
  for (int i = 0; i < dev::Sdram::kAddressLines; ++i) {
    if (name == kAddressLines[i]) return i;
  }
  return -1;
}

void read_sdram(scenario::Reader& r, BoardConfig& config) {
  auto& cfg = config.get<CorePart::Config>().sdram;
  const auto fault =
      r.choice("fault", {"none", "absent", "stuck-bit", "bad-word", "address-stuck", "address-short", "refresh-loss"});
  if (fault == "absent") cfg.kind = dev::Sdram::Fault::Absent;
  if (fault == "stuck-bit") cfg.kind = dev::Sdram::Fault::StuckBit;
  if (fault == "bad-word") cfg.kind = dev::Sdram::Fault::BadWord;
  if (fault == "address-stuck") cfg.kind = dev::Sdram::Fault::AddressStuck;
  if (fault == "address-short") cfg.kind = dev::Sdram::Fault::AddressShort;
  if (fault == "refresh-loss") cfg.kind = dev::Sdram::Fault::RefreshLoss;
  // How long an unopened row of a refresh-loss device keeps its data.
  cfg.hold = 100 * kMs;
  if (auto ms = scenario::bounded<double>(r, "hold_ms", 0.1, 60000.0, "0.1 to 60000 ms")) {
    cfg.hold = static_cast<Time>(*ms * 1e6);
  }
  if (auto line = r.scalar<std::string>("line")) {
    cfg.line = address_line(*line);
    if (cfg.line < 0) r.fail(r.get("line"), "sdram.line", "must be an address line, A0 to A12, BA0 or BA1");
  }
  if (YAML::Node lines = r.get("lines")) {
    // Two row and column lines: a bank line shorted to one of them would open rows in one bank
    // and read them in another, which this model does not follow.
    const auto a_line = [](const YAML::Node& n) { return n.IsScalar() ? address_line(n.Scalar()) : -1; };
    if (!lines.IsSequence() || lines.size() != 2 || a_line(lines[0]) < 0 || a_line(lines[0]) >= dev::Sdram::kBa0 ||
        a_line(lines[1]) < 0 || a_line(lines[1]) >= dev::Sdram::kBa0 || a_line(lines[0]) == a_line(lines[1])) {
      r.fail(lines, "sdram.lines", "must be two different address lines of A0 to A12, e.g. [A3, A4]");
    }
    cfg.line = a_line(lines[0]);
    cfg.other_line = a_line(lines[1]);
  }
  if (cfg.kind == dev::Sdram::Fault::AddressShort && cfg.line == cfg.other_line) {
    r.fail(r.get("fault"), "sdram.fault", "address-short needs `lines`, the two lines shorted together");
  }
  if (auto a = r.scalar<unsigned long long>("address")) {
    const auto base = static_cast<unsigned long long>(dev::Sdram::kBase);
    if (*a < base || *a >= base + dev::Sdram::kSize || *a % 2 != 0) {
      r.fail(r.get("address"), "sdram.address", "must be an even address of the device, 0xC0000000 to 0xC1FFFFFE");
    }
    cfg.word_offset = static_cast<std::size_t>(*a - base);
  }
  if (auto bit = r.scalar<int>("bit")) {
    if (*bit < 0 || *bit > 15) r.fail(r.get("bit"), "sdram.bit", "must be 0 to 15 (the 16 data lines)");
    cfg.bit = *bit;
  }
  if (auto stuck = r.choice("stuck", {"low", "high"})) cfg.stuck_high = *stuck == "high";
  if (auto v = r.scalar<unsigned long long>("bus_value")) {
    if (*v > 0xFFFFFFFFull) r.fail(r.get("bus_value"), "sdram.bus_value", "must fit 32 bits");
    cfg.absent_value = static_cast<std::uint32_t>(*v);
  }
}

void read_qspi(scenario::Reader& r, BoardConfig& config) {
  if (auto refuse = r.scalar<bool>("refuse_mapping")) config.get<CorePart::Config>().qspi_refuse = *refuse;
}

// `clocks`: one value of the clock set-up replaced, as a build with a wrong clock constant would
// write it. Each PLL takes m, n, p, q and r; `fdcan` names the FDCAN kernel clock.
void read_clocks(scenario::Reader& r, BoardConfig& config) {
  auto& o = config.get<CorePart::Config>().clocks;
  const char* plls[] = {"pll1", "pll2", "pll3"};
  for (std::size_t i = 0; i < 3; ++i) {
    YAML::Node node = r.get(plls[i]);
    if (!node) continue;
    scenario::Reader pll(node, r.file(), r.key(plls[i]));
    auto field = [&pll](const char* k) -> std::optional<std::uint32_t> {
      // Any value a build can write into the set-up structure; the chip judges it.
      if (auto v = scenario::bounded<int>(pll, k, 0, 65535, "0 to 65535")) return static_cast<std::uint32_t>(*v);
      return std::nullopt;
    };
    auto& f = o.pll[i];
    f.m = field("m");
    f.n = field("n");
    f.p = field("p");
    f.q = field("q");
    f.r = field("r");
    pll.finish();
  }
  if (auto src = r.choice("fdcan", {"hse", "pll1q", "pll2q"})) {
    o.fdcan_source = *src == "hse" ? 0u : *src == "pll1q" ? 1u : 2u;
  }
  if (auto ws = scenario::bounded<int>(r, "flash_latency", 0, 7, "0 to 7 wait states")) {
    o.flash_latency = static_cast<std::uint32_t>(*ws);
  }
  if (auto v = scenario::bounded<int>(r, "voltage_scale", 0, 3, "0 to 3")) o.voltage_scale = static_cast<std::uint32_t>(*v);
  if (auto d = scenario::bounded<int>(r, "usart6_kernel_divider", 1, 256, "1 to 256")) {
    o.usart6_kernel_divider = static_cast<std::uint32_t>(*d);
  }
}

// The command's board carries what the programmer wrote into the flash.
void configure_core(const CommandValues&, BoardConfig& config) {
  const std::span<const unsigned char> image = probe::flash_image();
  if (!image.empty()) config.get<CorePart::Config>().qspi_image.assign(image.begin(), image.end());
}

// The I2C buses at bit level in pins.vcd: SCL and SDA of each, from the symbols of every transfer
// and the bus clock its controller's timing register gives. A transfer is drawn from the moment
// the controller starts it, but not before the bus has been free for one SCL low period after the
// previous STOP: a read with a repeated START takes a little longer on these wires than the time
// the controller is charged, and the next transfer then follows it.
void trace_i2c(Board& board, TraceWires& wires) {
  struct Bus {
    const char* name;
    const char* scl;
    const char* sda;
  };
  const Bus buses[] = {{"I2C1", "i2c1_scl_pb8", "i2c1_sda_pb9"}, {"I2C3", "i2c3_scl_ph7", "i2c3_sda_ph8"}};
  int place = 83;
  for (const Bus& b : buses) {
    auto& bus = board.devices().get<dev::I2cBus>(b.name);
    auto scl = wires.line(place++, b.scl, true);
    auto sda = wires.line(place++, b.sda, true);
    auto free_at = std::make_shared<Time>(0);
    bus.on_wire = [&bus, &cpu = board.cpu(), scl, sda, free_at](std::span<const dev::I2cSymbol> symbols) {
      std::vector<dev::I2cEdge> edges;
      const dev::I2cTiming timing = bus.timing();
      *free_at = dev::i2c_edges(symbols, timing, std::max(cpu.now(), *free_at), edges) + timing.low;
      for (const dev::I2cEdge& e : edges) (e.scl ? scl : sda)(e.at, e.high);
    };
    wires.on_detach([&bus] { bus.on_wire = nullptr; });
  }
}

// A line per interrupt that the program (or the kernel, SysTick) has a handler for, high while the
// handler runs: "irq_" and the device header's name, "irq_tim15".
void trace_irqs(Board& board, TraceWires& wires) {
  std::vector<int> lines = hal::program_irq_lines();
  lines.insert(lines.begin(), kSysTickIrq);
  auto levels = std::make_shared<std::vector<TraceWires::Level>>(kNumIrqs + 16);
  int place = 90;
  for (const int irqn : lines) {
    std::string name = hal::irq_name(irqn);
    name.erase(name.size() - std::string_view("_IRQn").size());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (*levels)[static_cast<std::size_t>(irqn + 16)] = wires.line(place++, "irq_" + name, false);
  }
  IrqRecord& record = board.part<CorePart>().irqs();
  record.on_change = [levels](int irqn, Time at, bool running) {
    if (const auto& level = (*levels)[static_cast<std::size_t>(irqn + 16)]) level(at, running);
  };
  wires.on_detach([&record] { record.on_change = nullptr; });
}

void trace_core(Board& board, TraceWires& wires) {
  trace_i2c(board, wires);
  trace_irqs(board, wires);
}

// The set-up routines of the clocks, the memories and the I2C masters. HAL_FMC_MspInit runs once,
// from HAL_SDRAM_MspInit, and the compiler folds it into its caller; the driver layer knows its one
// call by the clock it selects.
const PartRegistrar registrar({.name = "core",
                               .order = 100,
                               .sections = {{"sdram", read_sdram}, {"qspi", read_qspi}, {"clocks", read_clocks}},
                               .build = build_part<CorePart>,
                               .command = {.configure = configure_core},
                               .fail = {.setup = {"SystemClock_Config", "PeriphCommonClock_Config", "MX_FMC_Init",
                                                  "MX_I2C3_Init", "MX_QUADSPI_Init", "MX_I2C1_Init", "MX_LPTIM1_Init",
                                                  "QSPI_Flash_Map", "HAL_I2C_MspInit", "HAL_LPTIM_MspInit",
                                                  "HAL_QSPI_MspInit", "HAL_FMC_MspInit"},
                                        .setup_unchecked = {"MPU_Config", "HAL_MspInit", "HAL_SDRAM_MspInit"}},
                               .trace = trace_core});

}  // namespace

// 0x60000000-0xDFFFFFFF holds nothing but the QSPI flash and the SDRAM: the program's region 0
// forbids the rest (and on this board no device answers there). The gaps are kept mapped without
// access, so that a board access there faults wherever the host would otherwise have put memory
// of its own; a host that cannot spare the address space (a memory checker) leaves them unmapped,
// which faults alike.
void CorePart::reserve_external_space() {
  struct Gap {
    std::uintptr_t from, to;
  };
  const Gap gaps[] = {{0x60000000u, dev::Qspi::kBase},
                      {dev::Qspi::kBase + dev::Qspi::kSize, dev::Sdram::kBase},
                      {dev::Sdram::kBase + dev::Sdram::kSize, 0xE0000000u}};
  for (const Gap& g : gaps) {
    try {
      guards_.push_back(std::make_unique<MemoryWindow>(g.from, g.to - g.from));
    } catch (const std::runtime_error&) {
    }
  }
}

void IrqRecord::entered(int irqn, Time at) {
  Line& l = lines_[static_cast<std::size_t>(irqn + 16)];
  ++l.count;
  l.entered_at = at;
  if (on_change) on_change(irqn, at, true);
}

void IrqRecord::returned(int irqn, Time at) {
  Line& l = lines_[static_cast<std::size_t>(irqn + 16)];
  l.longest = std::max(l.longest, at - l.entered_at);
  if (on_change) on_change(irqn, at, false);
}

void CorePart::power_on() {
  for (int irqn = -16; irqn < kNumIrqs; ++irqn) cpu_.interrupts().observe(irqn, &irqs_);
}

CorePart::CorePart(Board& board) : cpu_(board.cpu()), tim15_(board.cpu().events(), board.cpu().irq(TIM15_IRQn)) {
  const Config& config = board.config().get<Config>();
  rcc_.overrides = config.clocks;
  sdram_ = std::make_unique<dev::Sdram>(board.cpu().events(), config.sdram);
  qspi_ = std::make_unique<dev::Qspi>(config.qspi_image, config.qspi_refuse);
  reserve_external_space();
  dev::Devices& devices = board.devices();
  devices.add("RCC", &rcc_);
  devices.add("MPU", &mpu_);
  devices.add("CACHE", &cache_);
  devices.add("TIM15", &tim15_);
  devices.add("I2C1", &i2c1_);
  devices.add("I2C3", &i2c3_);
  devices.add("SDRAM", sdram_.get());
  devices.add("QUADSPI", qspi_.get());
}

}  // namespace sim
