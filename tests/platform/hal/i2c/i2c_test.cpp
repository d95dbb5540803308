// I2C buses through the driver layer's polled calls, on a bare simulated CPU: what each target sees
// on the wire, acknowledges refused at the address and at a data byte, register targets, time-outs
// in board time and a handle held by another context.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/gpio.h"
#include "devices/i2c.h"
#include "devices/touch.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace {

using sim::kMs;
using sim::kUs;

// Acknowledges what it is not told to refuse, sends the bytes it is given and writes down what it
// saw: "S" a START with W, "Sr" with R, "-" a refused byte, "<" a byte it sent, "P" the end.
class Recorder : public dev::I2cTarget {
 public:
  bool busy = false;     // refuses its address
  int refuse_at = -1;    // index of the written byte it refuses
  std::vector<std::uint8_t> to_send;
  std::string seen;

  bool start(bool read) override {
    seen += read ? "Sr " : "S ";
    written_ = 0;
    return !busy;
  }
  bool write_byte(std::uint8_t b) override {
    const bool ack = written_++ != refuse_at;
    seen += hex(b) + (ack ? " " : "- ");
    return ack;
  }
  std::uint8_t read_byte() override {
    const std::uint8_t b = sent_ < to_send.size() ? to_send[sent_++] : 0xFF;
    seen += "<" + hex(b) + " ";
    return b;
  }
  void stop() override { seen += "P"; }

 private:
  static std::string hex(std::uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", b);
    return s;
  }
  int written_ = 0;
  std::size_t sent_ = 0;
};

// A sensor with 16-bit register addresses over a plain map of registers.
class Registers : public dev::I2cRegisterTarget {
 public:
  explicit Registers(int address_bytes) : I2cRegisterTarget(address_bytes) {}
  std::map<std::uint16_t, std::uint8_t> regs;

 protected:
  std::uint8_t read_register(std::uint16_t reg) override { return regs[reg]; }
  bool write_register(std::uint16_t reg, std::uint8_t value) override {
    regs[reg] = value;
    return true;
  }
};

// I2C1 and I2C3 bound for the driver layer, handles initialised as the board does.
class I2c : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  dev::I2cBus i2c1, i2c3;
  dev::Devices devices;
  I2C_HandleTypeDef h1{}, h3{};

  void SetUp() override {
    sim::bind_cpu(&cpu);
    devices.add("I2C1", &i2c1);
    devices.add("I2C3", &i2c3);
    dev::bind_devices(&devices);
    h1.Instance = I2C1;
    h3.Instance = I2C3;
    ASSERT_EQ(HAL_I2C_Init(&h1), HAL_OK);
    ASSERT_EQ(HAL_I2C_Init(&h3), HAL_OK);
  }
  void TearDown() override {
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
  // Board time that `call` takes.
  sim::Time timed(const std::function<void()>& call) {
    const sim::Time t0 = cpu.now();
    call();
    return cpu.now() - t0;
  }
};

// ---------------------------------------------------------------- one target, every kind of call

using Call = std::function<HAL_StatusTypeDef(I2C_HandleTypeDef*, std::uint8_t* buf)>;

struct CallCase {
  const char* name;
  Call call;
  bool busy;
  int refuse_at;
  HAL_StatusTypeDef status;
  std::uint32_t error;
  sim::Time took;    // at 100 kbit/s: 10 us a bit, 9 bits a byte, 2 for START and STOP
  const char* seen;  // by the target at 0x1A
  std::vector<std::uint8_t> read;  // what the caller got
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class I2cCalls : public I2c, public ::testing::WithParamInterface<CallCase> {};

TEST_P(I2cCalls, TargetSeesTheFramesAndTheCallerTheStatusAndTime) {
  const CallCase& c = GetParam();
  Recorder target;
  target.busy = c.busy;
  target.refuse_at = c.refuse_at;
  target.to_send = {0x00, 0x1A, 0x7F};
  i2c1.attach(0x1A, &target);
  std::uint8_t buf[16] = {};
  HAL_StatusTypeDef status = HAL_OK;
  EXPECT_EQ(timed([&] { status = c.call(&h1, buf); }), c.took);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(h1.ErrorCode, c.error);
  EXPECT_EQ(target.seen, c.seen);
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + c.read.size()), c.read);
  EXPECT_EQ(h1.State, HAL_I2C_STATE_READY);
  EXPECT_EQ(h1.Lock, HAL_UNLOCKED);
}

std::uint8_t kFrame[] = {0x6B, 0x30};  // 0x130 into codec register 53
std::uint8_t kThree[] = {0x01, 0x02, 0x03};
std::uint8_t kSixteen[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

Call transmit(std::uint16_t to, std::uint8_t* data, std::uint16_t n, std::uint32_t timeout = 10) {
  return [=](I2C_HandleTypeDef* h, std::uint8_t*) { return HAL_I2C_Master_Transmit(h, to, data, n, timeout); };
}
Call receive(std::uint16_t to, std::uint16_t n) {
  return [=](I2C_HandleTypeDef* h, std::uint8_t* buf) { return HAL_I2C_Master_Receive(h, to, buf, n, 10); };
}
Call mem_read(std::uint16_t reg, std::uint16_t size, std::uint32_t timeout = 10) {
  return [=](I2C_HandleTypeDef* h, std::uint8_t* buf) { return HAL_I2C_Mem_Read(h, 0x34, reg, size, buf, 2, timeout); };
}
Call mem_write(std::uint16_t reg, std::uint16_t size) {
  return [=](I2C_HandleTypeDef* h, std::uint8_t*) { return HAL_I2C_Mem_Write(h, 0x34, reg, size, kFrame, 2, 10); };
}

constexpr auto kOk = HAL_I2C_ERROR_NONE;
constexpr auto kAf = HAL_I2C_ERROR_AF;
constexpr auto k8 = I2C_MEMADD_SIZE_8BIT;
constexpr auto k16 = I2C_MEMADD_SIZE_16BIT;

INSTANTIATE_TEST_SUITE_P(
    Calls, I2cCalls,
    ::testing::Values(
        // A codec register write: address, two bytes, all acknowledged.
        CallCase{"transmit", transmit(0x34, kFrame, 2), false, -1, HAL_OK, kOk, 290 * kUs, "S 6B 30 P", {}},
        // Nobody at 0x1D: only the address byte goes out.
        CallCase{"absent", transmit(0x3A, kFrame, 2), false, -1, HAL_ERROR, kAf, 110 * kUs, "", {}},
        // The target refuses its address (busy).
        CallCase{"busy target", transmit(0x34, kFrame, 2), true, -1, HAL_ERROR, kAf, 110 * kUs, "S P", {}},
        // The second data byte refused: the third never goes out.
        CallCase{"refused byte", transmit(0x34, kThree, 3), false, 1, HAL_ERROR, kAf, 290 * kUs, "S 01 02- P", {}},
        // A read: the controller acknowledges what it takes.
        CallCase{"receive", receive(0x34, 3), false, -1, HAL_OK, kOk, 380 * kUs, "Sr <00 <1A <7F P", {0, 0x1A, 0x7F}},
        // A receive from nobody reads nothing.
        CallCase{"receive absent", receive(0x36, 3), false, -1, HAL_ERROR, kAf, 110 * kUs, "", {0, 0, 0}},
        // The codec's ID read: register byte 0x7E, repeated START, two bytes.
        CallCase{"memory read", mem_read(0x7E, k8), false, -1, HAL_OK, kOk, 470 * kUs, "S 7E Sr <00 <1A P", {0, 0x1A}},
        // A 16-bit register address goes out high byte first.
        CallCase{"memory read 16", mem_read(0x300A, k16), false, -1, HAL_OK, kOk, 560 * kUs, "S 30 0A Sr <00 <1A P",
                 {0, 0x1A}},
        // A register byte refused: no repeated START, nothing read.
        CallCase{"memory read refused", mem_read(0x300A, k16), false, 0, HAL_ERROR, kAf, 200 * kUs, "S 30- P", {0, 0}},
        CallCase{"memory write 16", mem_write(0x3008, k16), false, -1, HAL_OK, kOk, 470 * kUs, "S 30 08 6B 30 P", {}},
        // 17 bytes need 1.55 ms; in 1 ms the address and nine bytes fit, then the controller stops.
        CallCase{"time-out", transmit(0x34, kSixteen, 16, 1), false, -1, HAL_TIMEOUT, HAL_I2C_ERROR_TIMEOUT, 1 * kMs,
                 "S 00 01 02 03 04 05 06 07 08 P", {}},
        // A time-out shorter than the address byte: nothing goes out.
        CallCase{"time-out zero", mem_read(0x7E, k8, 0), false, -1, HAL_TIMEOUT, HAL_I2C_ERROR_TIMEOUT, 0, "",
                 {0, 0}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// ---------------------------------------------------------------- one bus, several targets

TEST_F(I2c, TargetsSharingABusAnswerOnlyAtTheirAddress) {
  Recorder codec_like;
  codec_like.to_send = {0x55};
  Registers sensor(2);
  sensor.regs = {{0x300A, 0x56}, {0x300B, 0x40}};
  i2c3.attach(0x1A, &codec_like);
  i2c3.attach(0x3C, &sensor);

  std::uint8_t id[2] = {};
  ASSERT_EQ(HAL_I2C_Mem_Read(&h3, 0x78, 0x300A, I2C_MEMADD_SIZE_16BIT, id, 2, 1000), HAL_OK);
  EXPECT_EQ(id[0], 0x56);
  EXPECT_EQ(id[1], 0x40);
  EXPECT_EQ(codec_like.seen, "");

  ASSERT_EQ(HAL_I2C_Master_Transmit(&h3, 0x34, kFrame, 2, 10), HAL_OK);
  EXPECT_EQ(codec_like.seen, "S 6B 30 P");
  EXPECT_EQ(sensor.regs.size(), 2u) << "the sensor took no part";

  // The other bus has neither.
  EXPECT_EQ(HAL_I2C_Master_Transmit(&h1, 0x34, kFrame, 2, 10), HAL_ERROR);
  EXPECT_EQ(h1.ErrorCode, HAL_I2C_ERROR_AF);
  EXPECT_EQ(codec_like.seen, "S 6B 30 P");
}

// ---------------------------------------------------------------- register targets

TEST_F(I2c, RegisterPointerIsSetByAWriteAndReadOnByLaterTransfers) {
  Registers sensor(2);
  i2c3.attach(0x3C, &sensor);
  std::uint8_t values[] = {0x11, 0x22, 0x33};
  ASSERT_EQ(HAL_I2C_Mem_Write(&h3, 0x78, 0x4300, I2C_MEMADD_SIZE_16BIT, values, 3, 1000), HAL_OK);
  EXPECT_EQ(sensor.regs, (std::map<std::uint16_t, std::uint8_t>{{0x4300, 0x11}, {0x4301, 0x22}, {0x4302, 0x33}}));

  // A write of the pointer alone, then plain reads that go on from it.
  std::uint8_t pointer[] = {0x43, 0x01};
  std::uint8_t got[2] = {};
  ASSERT_EQ(HAL_I2C_Master_Transmit(&h3, 0x78, pointer, 2, 1000), HAL_OK);
  ASSERT_EQ(HAL_I2C_Master_Receive(&h3, 0x78, got, 1, 1000), HAL_OK);
  ASSERT_EQ(HAL_I2C_Master_Receive(&h3, 0x78, got + 1, 1, 1000), HAL_OK);
  EXPECT_EQ(got[0], 0x22);
  EXPECT_EQ(got[1], 0x33);
}

TEST_F(I2c, AnEightBitRegisterPointerWrapsWithinItsRegisters) {
  Registers chip(1);
  i2c1.attach(0x1A, &chip);
  std::uint8_t values[] = {0xA1, 0xA2};
  ASSERT_EQ(HAL_I2C_Mem_Write(&h1, 0x34, 0xFF, I2C_MEMADD_SIZE_8BIT, values, 2, 10), HAL_OK);
  EXPECT_EQ(chip.regs, (std::map<std::uint16_t, std::uint8_t>{{0xFF, 0xA1}, {0x00, 0xA2}}));
}

// The panel's touch controller: silent at its address while held in reset, then a report whose
// bytes 2 to 5 carry the point with the event flag and touch id in the upper nibbles.
// The controller on I2C3 with its interrupt on PB10 and its reset line PH6 driven low.
class Touch : public I2c {
 protected:
  static constexpr dev::PinId kIrqPin{1, 10}, kResetPin{7, 6};
  dev::Gpio gpio;
  std::unique_ptr<dev::TouchController> touch;

  void attach(const dev::TouchConfig& config) {
    gpio.set_port_clock(7, true);
    dev::PinConfig out;
    out.mode = dev::PinMode::Output;
    gpio.configure(kResetPin, out);
    gpio.write(kResetPin, false);
    touch = std::make_unique<dev::TouchController>(cpu.events(), gpio, kIrqPin, kResetPin, config);
    i2c3.attach(dev::TouchController::kAddress, touch.get());
  }
  void out_of_reset() { gpio.write(kResetPin, true); }
};

TEST_F(Touch, TouchControllerAnswersOutOfResetWithItsReport) {
  attach({});
  touch->press(564, 300);

  std::uint8_t report[16];
  EXPECT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, report, 16, 100), HAL_ERROR);
  EXPECT_EQ(h3.ErrorCode, HAL_I2C_ERROR_AF);

  out_of_reset();
  EXPECT_EQ(timed([&] { EXPECT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, report, 16, 100), HAL_OK); }),
            1730 * kUs);
  const std::vector<std::uint8_t> expected = {1, 0, 0x34, 0x82, 0x2C, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(report, report + 16), expected);

  // Read from inside the report: the pointer starts where it is told.
  std::uint8_t point[4];
  ASSERT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x12, I2C_MEMADD_SIZE_8BIT, point, 4, 100), HAL_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(point, point + 4), (std::vector<std::uint8_t>{0x34, 0x82, 0x2C, 0x11}));
}

// A controller whose I2C interface hangs at its fail time: it still signals the touch, but its
// report reads end at the register byte, not acknowledged (the address and that byte on the wire).
TEST_F(Touch, TouchControllerThatRefusesReadsNacksTheRegisterByteFromItsFailTime) {
  dev::TouchConfig config;
  config.refuses_reads = true;
  config.fails_at = 50 * kMs;
  attach(config);
  out_of_reset();
  touch->press(564, 300);

  std::uint8_t report[16] = {};
  ASSERT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, report, 16, 100), HAL_OK);
  EXPECT_EQ(report[2], 0x34);

  cpu.run_until(50 * kMs);
  const std::uint64_t signalled = touch->interrupts();
  EXPECT_GT(signalled, 0u);
  std::uint8_t after[16] = {};
  EXPECT_EQ(timed([&] { EXPECT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, after, 16, 100), HAL_ERROR); }),
            200 * kUs);
  EXPECT_EQ(h3.ErrorCode, HAL_I2C_ERROR_AF);
  EXPECT_EQ(after[2], 0) << "nothing read";
  cpu.run_until(100 * kMs);
  EXPECT_GT(touch->interrupts(), signalled) << "it still signals";
}

// A controller that pulls its interrupt line low at its fail time and keeps it there: one falling
// edge, then none, while its reports still answer.
TEST_F(Touch, TouchControllerHoldingItsLineLowGivesOneEdgeThenNone) {
  dev::TouchConfig config;
  config.holds_line_low = true;
  config.fails_at = 50 * kMs;
  attach(config);
  out_of_reset();
  gpio.set_port_clock(kIrqPin.port, true);
  dev::PinConfig input;
  input.mode = dev::PinMode::Input;
  gpio.configure(kIrqPin, input);
  int falls = 0;
  bool level = gpio.read(kIrqPin);
  gpio.watch(kIrqPin, [&](bool high) {
    if (level && !high) ++falls;
    level = high;
  });
  cpu.run_until(40 * kMs);
  EXPECT_TRUE(gpio.read(kIrqPin)) << "idle high before";
  cpu.run_until(60 * kMs);
  EXPECT_FALSE(gpio.read(kIrqPin));
  EXPECT_EQ(falls, 1);
  touch->press(100, 200);
  cpu.run_until(200 * kMs);
  EXPECT_FALSE(gpio.read(kIrqPin));
  EXPECT_EQ(falls, 1) << "a touch makes no new edge";
  std::uint8_t report[16] = {};
  EXPECT_EQ(HAL_I2C_Mem_Read(&h3, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, report, 16, 100), HAL_OK);
  EXPECT_EQ(report[2], 100);
}

// ---------------------------------------------------------------- a handle held by another context

HAL_StatusTypeDef g_irq_status = HAL_OK;
sim::Time g_irq_took = sim::kNever;
I2C_HandleTypeDef* g_irq_handle = nullptr;

// A touch interrupt that tries the bus while a thread's transfer holds it.
void bus_in_interrupt() {
  std::uint8_t buf[16];
  const sim::Time t0 = sim::cpu().now();
  g_irq_status = HAL_I2C_Mem_Read(g_irq_handle, 0x82, 0x10, I2C_MEMADD_SIZE_8BIT, buf, 16, 100);
  g_irq_took = sim::cpu().now() - t0;
}

TEST_F(I2c, AnInterruptFindingTheHandleHeldGetsBusyAndTheTransferGoesOn) {
  constexpr int kIrq = 40;  // EXTI15_10
  Registers sensor(2);
  sensor.regs = {{0x300A, 0x56}, {0x300B, 0x40}};
  i2c3.attach(0x3C, &sensor);
  g_irq_handle = &h3;
  cpu.set_vector(kIrq, &bus_in_interrupt);
  cpu.nvic_set_priority(kIrq, 5);
  cpu.nvic_enable(kIrq);

  HAL_StatusTypeDef status = HAL_ERROR;
  std::uint8_t id[2] = {};
  sim::Time took = 0;
  cpu.start_thread(cpu.create_thread("cameraTask", 24, [&] {
    took = timed([&] { status = HAL_I2C_Mem_Read(&h3, 0x78, 0x300A, I2C_MEMADD_SIZE_16BIT, id, 2, 1000); });
  }));
  cpu.after(200 * kUs, [&] { cpu.nvic_set_pending(kIrq); });  // mid-transfer (560 us)
  cpu.run_until(10 * kMs);

  EXPECT_EQ(g_irq_status, HAL_BUSY);
  EXPECT_EQ(g_irq_took, 0u);
  EXPECT_EQ(status, HAL_OK);
  EXPECT_EQ(id[0], 0x56);
  EXPECT_EQ(id[1], 0x40);
  EXPECT_EQ(took, 560 * kUs);
  EXPECT_EQ(h3.ErrorCode, HAL_I2C_ERROR_NONE) << "the refused call left the holder's state alone";
}

// ---------------------------------------------------------------- what the wires carry

using Kind = dev::I2cSymbol::Kind;

// "S" a START, "P" a STOP, a byte in hex with "+" (acknowledged) or "-" (not).
std::string wire_text(std::span<const dev::I2cSymbol> symbols) {
  std::string out;
  for (const auto& s : symbols) {
    if (s.kind == Kind::Start) out += "S ";
    if (s.kind == Kind::Stop) out += "P";
    if (s.kind == Kind::Byte) {
      char b[8];
      std::snprintf(b, sizeof b, "%02X%c ", s.byte, s.ack ? '+' : '-');
      out += b;
    }
  }
  return out;
}

TEST_F(I2c, TheWiresCarryEachTransferWithItsAcknowledgeBitsAndTheTimingRegister) {
  Registers sensor(2);
  sensor.regs = {{0x300A, 0x56}, {0x300B, 0x40}};
  i2c3.attach(0x3C, &sensor);
  std::vector<std::string> seen;
  i2c3.on_wire = [&](std::span<const dev::I2cSymbol> s) { seen.push_back(wire_text(s)); };
  std::uint8_t id[2] = {};
  ASSERT_EQ(HAL_I2C_Mem_Read(&h3, 0x78, 0x300A, I2C_MEMADD_SIZE_16BIT, id, 2, 1000), HAL_OK);
  std::uint8_t value = 0x82;
  ASSERT_EQ(HAL_I2C_Mem_Write(&h3, 0x78, 0x3008, I2C_MEMADD_SIZE_16BIT, &value, 1, 1000), HAL_OK);
  EXPECT_EQ(HAL_I2C_Master_Transmit(&h3, 0x34, &value, 1, 1000), HAL_ERROR);  // nobody at 0x1A
  // The controller refuses the last byte it reads; an address nobody answers ends at once.
  EXPECT_EQ(seen, (std::vector<std::string>{"S 78+ 30+ 0A+ S 79+ 56+ 40- P", "S 78+ 30+ 08+ 82+ P", "S 34- P"}));

  // The timing register as the program set it reaches the bus.
  I2C_HandleTypeDef h{};
  h.Instance = I2C1;
  h.Init.Timing = 0x10C0ECFF;
  ASSERT_EQ(HAL_I2C_Init(&h), HAL_OK);
  EXPECT_EQ(i2c1.timing_register(), 0x10C0ECFFu);
}

TEST(I2cTiming, TheTimingRegisterGivesTheClockPeriodsInKernelClockTicks) {
  struct Case {
    std::uint32_t timingr, kernel_hz;
    sim::Time low, high, hold, setup;
  } cases[] = {
      // Standard mode at 100 MHz: a 20 ns tick, SCL low 5.12 us, high 4.74 us, setup 260 ns; a
      // hold of 0 ticks waits one kernel clock.
      {0x10C0ECFF, 100'000'000, 5120, 4740, 10, 260},
      // Fast mode at 100 MHz: a 10 ns tick, SDADEL 2.
      {0x00727CBB, 100'000'000, 1880, 1250, 30, 80},
      // The same register counts slower on a 64 MHz kernel clock.
      {0x10C0ECFF, 64'000'000, 8000, 7406, 16, 406},
  };
  for (const Case& c : cases) {
    const dev::I2cTiming t = dev::I2cTiming::from_register(c.timingr, c.kernel_hz);
    EXPECT_EQ(t.low, c.low) << std::hex << c.timingr;
    EXPECT_EQ(t.high, c.high) << std::hex << c.timingr;
    EXPECT_EQ(t.hold, c.hold) << std::hex << c.timingr;
    EXPECT_EQ(t.setup, c.setup) << std::hex << c.timingr;
  }
}

// The edges read back as a receiver would: START and STOP are SDA changes while SCL is high, a bit
// is SDA when SCL rises; SDA changes nowhere else, and each SCL level lasts its period.
TEST(I2cTiming, EdgesCarryStartBitsRepeatedStartAndStopAtTheRegistersPeriods) {
  const dev::I2cTiming t = dev::I2cTiming::from_register(0x10C0ECFF, 100'000'000);
  const std::vector<dev::I2cSymbol> symbols = {{Kind::Start}, {Kind::Byte, 0x78, true}, {Kind::Byte, 0x30, true},
                                               {Kind::Start}, {Kind::Byte, 0x79, true}, {Kind::Byte, 0x56, false},
                                               {Kind::Stop}};
  std::vector<dev::I2cEdge> edges;
  const sim::Time start = 1000 * kUs;
  const sim::Time end = dev::i2c_edges(symbols, t, start, edges);

  std::string read;  // S, P, and the bits as 0/1 in groups of nine
  bool scl = true, sda = true;
  int bit = -1;  // sampled as SCL rose (0 or 1); a bit once SCL falls again
  sim::Time scl_since = start;
  int bits = 0;
  for (const auto& e : edges) {
    ASSERT_GE(e.at, start);
    if (e.scl) {
      EXPECT_GE(e.at - scl_since, e.high ? t.low : t.high) << "SCL changed too soon at " << e.at;
      if (e.high) {
        bit = sda ? 1 : 0;
      } else if (bit >= 0) {
        read += bit == 1 ? '1' : '0';
        if (++bits % 9 == 0) read += ' ';
        bit = -1;
      }
      scl = e.high;
      scl_since = e.at;
    } else {
      if (scl) {
        read += e.high ? "P" : "S ";
        bit = -1;
      }
      sda = e.high;
    }
  }
  EXPECT_EQ(read, "S 011110000 001100000 S 011110010 010101101 P");
  EXPECT_TRUE(scl && sda) << "the bus is left idle";
  EXPECT_EQ(end, edges.back().at);
  // START, 36 clocks, the repeated START (SCL up, then a START), the STOP.
  EXPECT_EQ(end - start, t.high + 36 * (t.low + t.high) + (t.low + 2 * t.high) + (t.low + t.high));
}

}  // namespace
