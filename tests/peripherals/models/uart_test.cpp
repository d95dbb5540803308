// The USART model on a bare simulated CPU: its receive data register with the overrun rule, also
// when interrupt handlers hold the CPU while characters come and go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devices/serial.h"
#include "devices/uart.h"
#include "sim/cpu.h"

namespace {

constexpr int kUartIrq = 71;
constexpr int kSlowIrq = 40;  // another peripheral's handler, more urgent than the USART's

dev::UartFraming framing_8n1(std::uint32_t baud) {
  dev::UartFraming f;
  f.baud = baud;
  return f;
}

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
  dev::Uart uart{cpu, "USART6", kUartIrq};
  bool line = true;
  dev::SerialTx peer{cpu, [this](bool high, sim::Time at) {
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
