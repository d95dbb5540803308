// The USART model on a bare simulated CPU: its transmit data register and shift register under
// the driver's polled transmit, and its receive data register with the overrun rule, also when
// interrupt handlers hold the CPU while characters come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "devices/rcc.h"
#include "devices/serial.h"
#include "devices/uart.h"
#include "sim/cpu.h"
#include "stm32h7xx_hal.h"

namespace {

constexpr int kUartIrq = 71;
constexpr int kSlowIrq = 40;  // another peripheral's handler, more urgent than the USART's

const std::vector<std::uint8_t> kPing = {'1', '2', ' ', '3', '4', ' ', '5', '6', '\n', 0};

dev::UartFraming framing_8n1(std::uint32_t baud) {
  dev::UartFraming f;
  f.baud = baud;
  return f;
}

// A receiver on a line: the characters it reads and when each one's start bit fell.
class Listener {
 public:
  Listener(sim::Cpu& cpu, const dev::CharFormat& f) : rx_(cpu.events(), [] { return true; }), format_(f) {
    rx_.set_format(f);
    rx_.enable(true);
    rx_.on_char = [this](const dev::SerialRx::Char& c) { chars_.push_back(c); };
  }
  void changed(bool high, sim::Time at) { rx_.line_changed(high, at); }
  const std::vector<dev::SerialRx::Char>& chars() const { return chars_; }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    for (const auto& c : chars_) out.push_back(c.byte);
    return out;
  }
  // The stop bit is sampled in its middle, 9.5 bits after the start bit (8N1).
  std::vector<sim::Time> starts() const {
    std::vector<sim::Time> out;
    for (const auto& c : chars_) out.push_back(c.at - static_cast<sim::Time>(std::llround(9.5e9 / format_.baud)));
    return out;
  }

 private:
  dev::SerialRx rx_;
  dev::CharFormat format_;
  std::vector<dev::SerialRx::Char> chars_;
};

// ---------------------------------------------------------------- transmitter, driven directly

// What a polling driver would read at a given moment, and what it writes then.
struct TxStep {
  double at_frames;  // board time in character times from the first write
  int write = -1;    // a byte to write to TDR after reading the flags, or -1
  bool txe, tc;      // the flags read before the write
};

// Plays `steps` from `t0` on (reading the flags, then writing) until `end`, and checks each read.
void play(sim::Cpu& cpu, dev::Uart& uart, sim::Time t0, const std::vector<TxStep>& steps, sim::Time end,
          const std::function<void(const TxStep&)>& also = {}) {
  const sim::Time frame = uart.frame_time();
  std::vector<std::pair<bool, bool>> flags;
  for (const TxStep& s : steps) {
    cpu.at(t0 + static_cast<sim::Time>(s.at_frames * double(frame)), [&, s] {
      flags.emplace_back(uart.txe(), uart.tc());
      if (also) also(s);
      if (s.write >= 0) uart.write_tdr(static_cast<std::uint8_t>(s.write));
    });
  }
  cpu.run_until(end);
  ASSERT_EQ(flags.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(flags[i], std::make_pair(steps[i].txe, steps[i].tc)) << "at " << steps[i].at_frames << " frames";
  }
}

// A transmitter with a receiver on its line, and what left it when.
struct TxBench {
  explicit TxBench(std::uint32_t baud) {
    uart.configure(100'000'000, framing_8n1(baud));
    line = std::make_unique<Listener>(cpu, uart.char_format());
    uart.attach_tx([this](bool high, sim::Time at) { line->changed(high, at); });
    uart.on_transmit = [this](std::uint8_t b) { sent.emplace_back(cpu.now(), b); };
  }
  sim::Cpu cpu;
  dev::Uart uart{cpu.events(), "USART"};
  std::unique_ptr<Listener> line;
  std::vector<std::pair<sim::Time, std::uint8_t>> sent;
};

TEST(UartTransmitter, TdrWaitsBehindTheShiftRegisterAndTcWaitsForBoth) {
  TxBench b(9600);
  auto& [cpu, uart, line, sent] = b;
  const sim::Time frame = uart.frame_time();
  const sim::Time t0 = 1 * sim::kMs;
  const std::vector<TxStep> steps = {
      {0.0, 0x0F, true, true},     // idle: the byte goes straight into the shift register
      {0.0, 0xF0, true, false},    // TXE again at once; the second byte waits in TDR
      {0.0, -1, false, false},     // both held
      {0.99, -1, false, false},    // the first is still shifting
      {1.0, -1, true, false},      // its stop bits are out: the second moves on, TDR empty
      {1.5, 0x55, true, false},    // a third byte while the second shifts: it waits in TDR
      {1.99, -1, false, false},
      {2.0, -1, true, false},      // the third follows the second, nothing waits
      {2.99, -1, true, false},     // TC stays clear while the shift register is busy
      {3.0, -1, true, true},       // both registers empty: TC
  };
  play(cpu, uart, t0, steps, t0 + 4 * frame);
  // Each byte leaves at the end of its frame, and the next start bit follows without a gap.
  const std::vector<std::pair<sim::Time, std::uint8_t>> expected = {
      {t0 + frame, 0x0F}, {t0 + 2 * frame, 0xF0}, {t0 + 3 * frame, 0x55}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(line->bytes(), (std::vector<std::uint8_t>{0x0F, 0xF0, 0x55}));
  EXPECT_EQ(line->starts(), (std::vector<sim::Time>{t0, t0 + frame, t0 + 2 * frame}));
}

TEST(UartTransmitter, AHeldTransmitterFinishesTheCharacterOnTheLineAndStartsTheNextWhenReleased) {
  TxBench b(115200);
  auto& [cpu, uart, line, sent] = b;
  const sim::Time frame = uart.frame_time();
  const sim::Time t0 = 1 * sim::kMs;
  uart.hold_transmitter(t0 + frame / 2, t0 + 3 * frame);
  const std::vector<TxStep> steps = {
      {0.0, 0x0F, true, true},   // before the hold: straight into the shift register
      {0.6, 0xF0, true, false},  // held now: the second byte stays in TDR ...
      {1.0, -1, false, false},   // ... after the first has left
      {2.9, -1, false, false},
      {3.0, -1, true, false},    // released: it starts
      {4.0, -1, true, true},
  };
  sim::Time next_change = 0;
  play(cpu, uart, t0, steps, t0 + 5 * frame, [&](const TxStep& s) {
    if (s.at_frames == 1.0) next_change = uart.tx_next_change();
  });
  EXPECT_EQ(next_change, t0 + 3 * frame) << "a polling driver learns when TXE will come";
  EXPECT_EQ(sent, (std::vector<std::pair<sim::Time, std::uint8_t>>{{t0 + frame, 0x0F}, {t0 + 4 * frame, 0xF0}}));
  EXPECT_EQ(line->starts(), (std::vector<sim::Time>{t0, t0 + 3 * frame}));
}

// A writer that is late (an interrupt handler that spent the time, with the device events not
// yet run) finds the flags of that moment, and the character that waited in TDR started at the
// stop bits of the one before, not when someone looked.
TEST(UartTransmitter, FlagsAndTheNextStartFollowBoardTimeWhenTheEventsRunLate) {
  sim::Cpu cpu;
  dev::Uart uart(cpu.events(), "USART6");
  uart.configure(100'000'000, framing_8n1(9600));
  Listener line(cpu, uart.char_format());
  uart.attach_tx([&](bool high, sim::Time at) { line.changed(high, at); });
  const sim::Time frame = uart.frame_time();
  static std::function<void()> handler;
  bool txe_late = false, tc_late = true;
  handler = [&] {
    uart.write_tdr(0xA5);
    uart.write_tdr(0x3C);
    cpu.spend(frame + frame / 2);  // board time moves on; the events wait for the handler
    txe_late = uart.txe();
    tc_late = uart.tc();
    uart.write_tdr(0x99);
  };
  cpu.set_vector(kSlowIrq, [] { handler(); });
  cpu.nvic_set_priority(kSlowIrq, 2);
  cpu.nvic_enable(kSlowIrq);
  const sim::Time t0 = 1 * sim::kMs;
  cpu.at(t0, [&] { cpu.nvic_set_pending(kSlowIrq); });
  cpu.run_until(t0 + 5 * frame);
  EXPECT_TRUE(txe_late);
  EXPECT_FALSE(tc_late);
  EXPECT_EQ(line.bytes(), (std::vector<std::uint8_t>{0xA5, 0x3C, 0x99}));
  EXPECT_EQ(line.starts(), (std::vector<sim::Time>{t0, t0 + frame, t0 + 2 * frame}));
  for (const auto& c : line.chars()) EXPECT_FALSE(c.framing_error);
}

// ---------------------------------------------------------------- polled transmit in the driver

// USART6 bound for the driver layer, a receiver on its TX line, and a 1 ms kernel tick that
// rotates threads of equal priority.
class PolledTransmit : public ::testing::TestWithParam<int> {
 protected:
  sim::Cpu cpu;
  dev::Rcc rcc;
  dev::Uart usart6{cpu.events(), "USART6", cpu.irq(kUartIrq)};
  dev::Devices devices;
  std::unique_ptr<Listener> line;
  UART_HandleTypeDef h{};
  std::function<void()> tick;

  void SetUp() override {
    sim::bind_cpu(&cpu);
    devices.add("RCC", &rcc);
    devices.add("USART6", &usart6);
    dev::bind_devices(&devices);
    usart6.attach_tx([this](bool high, sim::Time at) { line->changed(high, at); });
    h.Instance = USART6;
    h.Init.BaudRate = 9600;
    h.Init.WordLength = UART_WORDLENGTH_8B;
    h.Init.StopBits = UART_STOPBITS_1;
    h.Init.Parity = UART_PARITY_NONE;
    h.Init.Mode = UART_MODE_TX_RX;
    ASSERT_EQ(HAL_UART_Init(&h), HAL_OK);
    line = std::make_unique<Listener>(cpu, usart6.char_format());
    tick = [this] {
      cpu.tick_time_slice();
      cpu.after(sim::kMs, tick);
    };
    cpu.at(sim::kMs, tick);
  }
  void TearDown() override {
    dev::bind_devices(nullptr);
    sim::bind_cpu(nullptr);
  }
};

// The transmitting thread shares its priority with this many threads that never stop polling.
TEST_P(PolledTransmit, TenBytesAt9600TakeTenCharacterTimesWhileTheWriterKeepsUp) {
  const int others = GetParam();
  const sim::Time frame = usart6.frame_time();
  sim::Time returned = 0;
  HAL_StatusTypeDef status = HAL_ERROR;
  sim::Thread* writer = cpu.create_thread("writer", 8, [&] {
    cpu.spend(1500 * sim::kUs);  // start mid-slice, between two ticks
    status = HAL_UART_Transmit(&h, kPing.data(), static_cast<uint16_t>(kPing.size()), 100);
    returned = cpu.now();
    for (;;) cpu.spend(sim::kMs);
  });
  cpu.start_thread(writer);
  for (int i = 0; i < others; ++i) {
    cpu.start_thread(cpu.create_thread("poller", 8, [&] {
      for (;;) cpu.spend(250 * sim::kNs);
    }));
  }
  cpu.run_until(50 * sim::kMs);
  ASSERT_EQ(status, HAL_OK);
  ASSERT_EQ(line->bytes(), kPing);
  const std::vector<sim::Time> start_bits = line->starts();
  const sim::Time last_stop_end = start_bits.back() + frame;
  const sim::Time on_the_line = last_stop_end - start_bits.front();
  if (others <= 1) {
    // Alone, or sliced out for a millisecond at a time with a full TDR and a character shifting
    // (up to 2.08 ms of line time): the line never waits, the characters follow without a gap.
    EXPECT_EQ(on_the_line, 10 * frame);
    for (std::size_t i = 1; i < start_bits.size(); ++i) EXPECT_EQ(start_bits[i] - start_bits[i - 1], frame) << i;
  } else {
    // Away for two milliseconds: the two registers run dry and the line idles until it is back.
    sim::Time longest = 0;
    for (std::size_t i = 1; i < start_bits.size(); ++i) longest = std::max(longest, start_bits[i] - start_bits[i - 1]);
    EXPECT_GT(longest, frame);
  }
  // The call returns when the last stop bit has left (TC), not before.
  EXPECT_GE(returned, last_stop_end);
  EXPECT_LT(returned, last_stop_end + sim::kUs + static_cast<sim::Time>(others) * sim::kMs);
}

INSTANTIATE_TEST_SUITE_P(Slicing, PolledTransmit,
                         ::testing::Values(0,    // the writer has the CPU to itself
                                           1,    // one busy thread: 1 ms slices each
                                           2),   // two busy threads: the writer is away 2 ms
                         [](const auto& info) { return std::to_string(info.param) + "OtherPollers"; });

// ---------------------------------------------------------------- receiver

// A peer sends two characters back to back into USART6's RX line; the USART's handler reads RDR
// after spending some time; another handler, more urgent, may hold the CPU for a while as well.
struct RxCase {
  const char* name;
  double slow_from_bits;   // when the other handler starts, in bit times from the first start bit
  double slow_for_bits;    // how long it holds the CPU (0: it never runs)
  double read_after_bits;  // what the USART's handler spends before it reads RDR
  std::vector<std::uint8_t> read;
  bool overrun;
};
void PrintTo(const RxCase& c, std::ostream* os) { *os << c.name; }

class UartReceiver : public ::testing::TestWithParam<RxCase> {
 protected:
  static inline UartReceiver* self = nullptr;
  sim::Cpu cpu;
  dev::Uart uart{cpu.events(), "USART6", cpu.irq(kUartIrq)};
  bool line = true;
  dev::SerialTx peer{cpu.events(), [this](bool high, sim::Time at) {
                       line = high;
                       uart.rx_line_changed(high, at);
                     }};
  sim::Time bit = 0;
  std::vector<std::uint8_t> read;
  bool overrun = false;

  void SetUp() override {
    self = this;
    sim::bind_cpu(&cpu);
    uart.attach_rx([this] { return line; });
    uart.configure(100'000'000, framing_8n1(9600));
    uart.set_rx_interrupts(true, true);
    bit = uart.char_format().bit_time();
    cpu.set_vector(kUartIrq, [] { self->usart_handler(); });
    cpu.nvic_set_priority(kUartIrq, 5);
    cpu.nvic_enable(kUartIrq);
    cpu.set_vector(kSlowIrq, [] { self->cpu.spend(self->time(self->GetParam().slow_for_bits)); });
    cpu.nvic_set_priority(kSlowIrq, 2);
    cpu.nvic_enable(kSlowIrq);
  }
  void TearDown() override {
    sim::bind_cpu(nullptr);
    self = nullptr;
  }
  sim::Time time(double bits) const { return static_cast<sim::Time>(bits * double(bit)); }

  void usart_handler() {
    cpu.spend(time(GetParam().read_after_bits));
    if (uart.flags().ore) {
      overrun = true;
      uart.clear_errors();
    }
    if (uart.flags().rxne) read.push_back(uart.read_rdr());
  }
};

TEST_P(UartReceiver, ValueIsFixedAtTheStopBitAndALateReadCanOnlyOverrun) {
  const RxCase& c = GetParam();
  const sim::Time t0 = 1 * sim::kMs;
  peer.send_all({0xA5, 0x3C}, uart.char_format(), t0, nullptr);
  if (c.slow_for_bits > 0) {
    cpu.at(t0 + time(c.slow_from_bits), [this] { cpu.nvic_set_pending(kSlowIrq); });
  }
  cpu.run_until(t0 + 40 * bit);
  EXPECT_EQ(read, c.read);
  EXPECT_EQ(overrun, c.overrun);
  EXPECT_EQ(uart.chars_received(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, UartReceiver,
    ::testing::Values(
        // Nobody holds the CPU; each character is read at once.
        RxCase{"onTime", 0, 0, 0, {0xA5, 0x3C}, false},
        // Each read comes most of a character late, still before the next stop bit.
        RxCase{"readLate", 0, 0, 8, {0xA5, 0x3C}, false},
        // Another handler holds the CPU across the first start bit and data bits: the character is
        // what the line carried at its sample times.
        RxCase{"slowHandlerOverStartBit", -0.2, 1.7, 0, {0xA5, 0x3C}, false},
        // The same across half of the first character and the start of the second.
        RxCase{"slowHandlerAcrossCharacters", 4.5, 9, 0, {0xA5, 0x3C}, false},
        // Both characters complete while the other handler holds the CPU: the second finds RDR
        // full and is lost; the first stays in RDR.
        RxCase{"slowHandlerOverBothStopBits", 2, 20, 0, {0xA5}, true},
        // The USART's own handler spends past the second stop bit before it reads the first
        // character: on the chip the second came while RXNE was still set.
        RxCase{"readAfterTheNextStopBit", 0, 0, 11, {0xA5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
