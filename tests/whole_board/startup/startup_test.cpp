// The start-up of the board: console, first events, SDRAM, QSPI, GPIO fixture and set-up halts.
#include <gtest/gtest.h>

#include <string>

#include "refused.h"
#include "run_board.h"

using bt_test::BoardRun;
using bt_test::run_board;

namespace {

// Byte for byte what a start with nothing faulty prints, up to and including the QSPI line. Tests
// compare whole strings with it, so a changed word, dot or line end in the start-up output fails
// them. The fixture tests append their GPIO failure lines to it.
const std::string kGoodStart =
    "\r\nSDRAM testing\r\n"
    "SDRAM testing...0xAA...DONE\r\n"
    "SDRAM testing...0x55...DONE\r\n"
    "SDRAM testing...0x00...DONE\r\n"
    "Corvane-STM32H757\r\n"
    "QSPI Flash mapping OK\r\n";

// The console lines of the start-up, up to the tasks.
std::string startup_console(const BoardRun& r) {
  // The tasks print to the same console later, so the text is cut after the last start-up line to
  // keep the comparison exact. Without a QSPI line there is no place to cut, and the whole console
  // is returned so that a failing comparison shows everything.
  const auto end = r.console.find("QSPI Flash mapping");
  if (end == std::string::npos) return r.console;
  const auto eol = r.console.find('\n', end);
  std::string head = r.console.substr(0, eol + 1);
  // GPIO failure lines follow the QSPI line.
  std::string rest = r.console.substr(eol + 1);
  // rfind with position 0 only tests whether the rest begins with the phrase. The loop moves one
  // line at a time from rest to head and ends at the first line that is not a GPIO failure.
  while (rest.rfind("GPIO test failed", 0) == 0) {
    const auto nl = rest.find('\n');
    head += rest.substr(0, nl + 1);
    rest = rest.substr(nl + 1);
  }
  return head;
}

// Builds the part of an event that the tests compare: test_event(2, 0) gives type "Test" and data
// [2, 0, 0, 0]. The results used in this file are 0 for OK, 1 for FAILED and 3 for N/A, as the row
// texts checked next to them show.
nlohmann::json test_event(int row, int result) {
  return {{"type", "Test"}, {"data", {row, result, 0, 0}}};
}

// Compares type and data only, so the time of an event is free to change. The event must also have
// reached the queue: one marked as dropped fails here even if its contents are right.
void expect_event(const nlohmann::json& e, const nlohmann::json& want) {
  EXPECT_EQ(e.at("type"), want.at("type")) << e.dump();
  EXPECT_EQ(e.at("data"), want.at("data")) << e.dump();
  EXPECT_EQ(e.at("dropped"), false) << e.dump();
}

TEST(Startup, GoodStartConsoleAndTheFirstFourEvents) {
  const BoardRun r = run_board("", {"--until", "12"});
  // A null report has no members, and at() on it would throw. Stopping here prints the error
  // output of the run instead.
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("halt"), nullptr);
  EXPECT_EQ(startup_console(r), kGoodStart);
  const auto& ev = r.report.at("events");
  // The size is asserted before indexing, because ev[3] on a shorter constant array would be
  // undefined behaviour. The four verdicts are expected in exactly this order, before anything the
  // tasks post.
  ASSERT_GE(ev.size(), 4u);
  expect_event(ev[0], test_event(2, 0));  // SDRAM OK
  expect_event(ev[1], test_event(8, 0));  // GPIO OK
  expect_event(ev[2], test_event(10, 3)); // WiFi N/A
  expect_event(ev[3], test_event(9, 3));  // Bluetooth N/A
  EXPECT_EQ(bt_test::row(r, 2).at("text"), "SDRAM.......OK");
  EXPECT_EQ(bt_test::row(r, 9).at("text"), "Bluetooth...N/A");
  // The value given to --until is in board seconds, so 12 must come back as 12000 ms. A run that
  // ended early would show less.
  EXPECT_EQ(r.report.at("board_time_ms"), 12000.0);
  // The kernel heap holds the queues and the ten tasks' stacks.
  EXPECT_GT(r.report.at("memory").at("kernel_heap").at("high_water"), 18432);
}

TEST(Startup, SdramFaultsFailTheRowAndTheStartGoesOn) {
  struct Case {
    const char* what;
    const char* scenario;
    const char* console;
  };
  // 0xAA is 10101010 and 0x55 is 01010101, so a stuck bit fails only in a pass that needs the
  // other level. Bit 0 stuck low agrees with 0xAA and is found by 0x55. The weak cell at
  // 0xC0000014 is 20 bytes in, which is word 5 of 4 bytes each; its bit 3 is already 1 in 0xAA and
  // should be 0 in 0x55. The console text ends at the first FAILED because no later pass runs.
  const Case cases[] = {
      {"bit 0 stuck low: the 0x55 pass fails, the 0x00 pass is skipped",
       "sdram: {fault: stuck-bit, bit: 0, stuck: low}\n",
       "\r\nSDRAM testing\r\nSDRAM testing...0xAA...DONE\r\nSDRAM testing...0x55...FAILED\r\n"},
      {"bit 7 stuck high: the 0xAA pass already fails",
       "sdram: {fault: stuck-bit, bit: 6, stuck: high}\n",
       "\r\nSDRAM testing\r\nSDRAM testing...0xAA...FAILED\r\n"},
      {"no device: writes are lost",
       "sdram: {fault: absent}\n",
       "\r\nSDRAM testing\r\nSDRAM testing...0xAA...FAILED\r\n"},
      {"one weak cell on the test's stride (word 5), bit 3 stuck high: 0x5555 reads 0x555D",
       "sdram: {fault: bad-word, address: 0xC0000014, bit: 3, stuck: high}\n",
       "\r\nSDRAM testing\r\nSDRAM testing...0xAA...DONE\r\nSDRAM testing...0x55...FAILED\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BoardRun r = run_board(c.scenario, {"--until", "1"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    EXPECT_EQ(r.report.at("halt"), nullptr);
    // The board name and the QSPI line must still follow the failed pass, which shows that a
    // memory fault does not stop the start-up.
    EXPECT_EQ(startup_console(r), std::string(c.console) + "Corvane-STM32H757\r\nQSPI Flash mapping OK\r\n");
    const auto& ev = r.report.at("events");
    ASSERT_GE(ev.size(), 4u);
    // Only the SDRAM row turns to result 1. The GPIO verdict after it stays 0, so one fault does
    // not spill into the next check.
    expect_event(ev[0], test_event(2, 1));
    expect_event(ev[1], test_event(8, 0));
    EXPECT_EQ(bt_test::row(r, 2).at("text"), "SDRAM.......FAILED");
    EXPECT_EQ(r.exit_code, 1);
  }
}

// A refused mapping has no row of its own in the events checked here; the console line is its
// report. The run must not halt, and the heap mark has the same lower bound as in the good start,
// since the tasks are still created.
TEST(Startup, RefusedQspiMappingIsReportedAndTheTasksStillStart) {
  const BoardRun r = run_board("qspi: {refuse_mapping: true}\n", {"--until", "1"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_EQ(r.report.at("halt"), nullptr);
  EXPECT_NE(r.console.find("Corvane-STM32H757\r\nQSPI Flash mapping FAILED\r\n"), std::string::npos);
  // The start-up verdicts, then the tasks' own events: the tasks ran.
  EXPECT_GT(r.report.at("events").size(), 4u);
  EXPECT_GT(r.report.at("memory").at("kernel_heap").at("high_water"), 18432);
}

TEST(Startup, FixtureFaultsGiveTheirGpioLines) {
  struct Case {
    const char* what;
    const char* fault;
    const char* lines;
  };
  // The number in brackets is the level of the failing step. A pin shorted to the supply reads
  // high and fails the low step (0); one shorted to ground, or with its wire broken, fails the
  // high step (1). Analog pads are judged by counts: below 500 is low, above 65000 is high, and
  // 500 to 65000 is neither, so both steps fail. Hence 499 gives one line, 500 and 65000 give two,
  // and 65001 gives one. 1.65 V falls inside the undefined band.
  const Case cases[] = {
      {"PI9-PB5 wire broken: pair 4 only", "{pair: 4, fault: open}",
       "GPIO test failed (1): PORTB.5 (PB5) - PORTI.9 (PI9)\r\n"},
      {"reading pin shorted to the supply", "{pair: 2, fault: short-supply}",
       "GPIO test failed (0): PORTI.8 (PI8) - PORTC.7 (PC7)\r\n"},
      {"reading pin shorted to ground", "{pair: 13, fault: short-ground}",
       "GPIO test failed (1): LCD.R0 (PI15) - LCD.R1 (PJ0)\r\n"},
      {"analog pad at half the supply", "{pair: 5, fault: analog, volts: 1.65}",
       "GPIO test failed (0): PC2_C (PC2_C) - UART7.CTS (PF9)\r\n"
       "GPIO test failed (1): PC2_C (PC2_C) - UART7.CTS (PF9)\r\n"},
      {"499 counts is low", "{pair: 7, fault: analog, counts: 499}",
       "GPIO test failed (1): PA0_C (PA0_C) - UART7.RXD (PF6)\r\n"},
      {"500 counts is undefined", "{pair: 7, fault: analog, counts: 500}",
       "GPIO test failed (0): PA0_C (PA0_C) - UART7.RXD (PF6)\r\n"
       "GPIO test failed (1): PA0_C (PA0_C) - UART7.RXD (PF6)\r\n"},
      {"65000 counts is undefined", "{pair: 8, fault: analog, counts: 65000}",
       "GPIO test failed (0): PA1_C (PA1_C) - UART7.TXD (PF7)\r\n"
       "GPIO test failed (1): PA1_C (PA1_C) - UART7.TXD (PF7)\r\n"},
      {"65001 counts is high", "{pair: 8, fault: analog, counts: 65001}",
       "GPIO test failed (0): PA1_C (PA1_C) - UART7.TXD (PF7)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set into a block-style list, so the line breaks and the indentation in this
    // string are part of the YAML.
    const BoardRun r = run_board(std::string("fixture:\n  faults:\n    - ") + c.fault + "\n", {"--until", "1"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    // The good start must come first in full: a fixture fault changes neither the SDRAM passes nor
    // the QSPI line, it only adds lines after them.
    EXPECT_EQ(startup_console(r), kGoodStart + c.lines);
    expect_event(r.report.at("events").at(1), test_event(8, 1));
    EXPECT_EQ(bt_test::row(r, 8).at("text"), "GPIO........FAILED");
  }
}

// Marks the limit of the memory test. Address 0xC0000004 is word 1, while the words read back are
// 0, 5, 10 and so on, so a bit stuck high there goes unseen and the row says OK. A change of
// stride in the memory test changes this expectation.
TEST(Startup, WeakCellBetweenTheWordsTheTestReadsIsNotCaught) {
  // The test reads every fifth word: word 1 is written by the zero pass but never read back.
  const BoardRun r = run_board("sdram: {fault: bad-word, address: 0xC0000004, bit: 3, stuck: high}\n", {"--until", "1"});
  ASSERT_FALSE(r.report.is_null()) << r.err;
  EXPECT_NE(startup_console(r).find("SDRAM testing...0x00...DONE\r\n"), std::string::npos);
  EXPECT_EQ(bt_test::row(r, 2).at("text"), "SDRAM.......OK");
}

TEST(Startup, StalledConverterIsNotReportedAndItsStaleReadingIsClassified) {
  struct Case {
    const char* converter;
    const char* lines;  // the data register still holds 0: every high step of its pads fails
  };
  // Each converter serves two pads. A register left at 0 is below 500 counts and classified as
  // low, so the low steps pass and only the two high steps print a line.
  const Case cases[] = {
      {"ADC1", "GPIO test failed (1): PA0_C (PA0_C) - UART7.RXD (PF6)\r\n"
               "GPIO test failed (1): PA1_C (PA1_C) - UART7.TXD (PF7)\r\n"},
      {"ADC3", "GPIO test failed (1): PC2_C (PC2_C) - UART7.CTS (PF9)\r\n"
               "GPIO test failed (1): PC3_C (PC3_C) - UART7.RTS (PF8)\r\n"},
  };
  // The healthy run gives the time of the same GPIO verdict without waiting. Subtracting it
  // removes the rest of the start-up, so that only the delay of the stalled converter is measured.
  const BoardRun healthy = run_board("", {"--until", "1"});
  const double healthy_verdict = bt_test::row(healthy, 8).at("at_ms");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.converter);
    const BoardRun r = run_board(std::string("fixture: {stalled_converters: [") + c.converter + "]}\n", {"--until", "1"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    // Nothing says the conversions timed out: only the classification of what the register held.
    EXPECT_EQ(startup_console(r), kGoodStart + c.lines);
    EXPECT_EQ(bt_test::row(r, 8).at("text"), "GPIO........FAILED");
    // Each of the converter's four conversions (low and high step of two pads) waits its 100 ms.
    const double late = bt_test::row(r, 8).at("at_ms").get<double>() - healthy_verdict;
    // Four waits of 100 ms make at least 400 ms; the upper limit leaves 20 ms for overhead and
    // would catch a fifth wait.
    EXPECT_GE(late, 400.0);
    EXPECT_LT(late, 420.0);
  }
}

TEST(Startup, FailingSetupStopsInErrorHandlerWithNothingMoreOnTheConsole) {
  struct Case {
    const char* routine;
  };
  // One routine each for the clock, the memory controller, the console's serial port and a
  // converter. The expectations are the same for all of them, wherever in the set-up the failing
  // routine stands.
  const Case cases[] = {{"SystemClock_Config"}, {"MX_FMC_Init"}, {"MX_USART6_UART_Init"}, {"MX_ADC1_Init"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const BoardRun r = run_board(std::string("setup:\n  fail: [") + c.routine + "]\n", {"--until", "2"});
    ASSERT_FALSE(r.report.is_null()) << r.err;
    // Asserted before the members are read, because at() on a null halt would throw instead of
    // failing the test clearly.
    ASSERT_NE(r.report.at("halt"), nullptr);
    EXPECT_EQ(r.report.at("halt").at("kind"), "Error_Handler");
    // The halt names the set-up routine that failed and not the common handler it ended in, so the
    // report tells the four cases apart.
    EXPECT_EQ(r.report.at("halt").at("where"), c.routine);
    // Every set-up step runs before the first console line.
    EXPECT_EQ(r.console, "");
    EXPECT_TRUE(r.report.at("events").empty());
    EXPECT_EQ(r.exit_code, 1);
  }
}

TEST(Startup, TwoRunsOfTheSameScenarioAreIdentical) {
  // A scenario with a fault, so that the failure lines and a failed verdict are part of what has
  // to repeat.
  const std::string scenario = "fixture:\n  faults:\n    - {pair: 4, fault: open}\n";
  BoardRun a = run_board(scenario, {"--until", "3"});
  BoardRun b = run_board(scenario, {"--until", "3"});
  ASSERT_FALSE(a.report.is_null());
  EXPECT_EQ(a.console, b.console);
  // Wall time is measured on the host and differs from run to run. Everything else in the report,
  // board times included, must match to the last character.
  a.report.erase("wall_time_ms");
  b.report.erase("wall_time_ms");
  EXPECT_EQ(a.report.dump(), b.report.dump());
}

TEST(Startup, ABadScenarioIsRefusedBeforeTheBoardStarts) {
  struct Case {
    const char* scenario;
    const char* message;
  };
  // Each message holds the line within the scenario, the full path of the key and the reason. List
  // entries are counted from 0, hence faults[0]. A missing key has no line, so the absent `lines`
  // is reported at the fault that needs it. In the talker case ten characters of 10 bits are 100
  // bits, and 10.41666667 ms is the time they take at 9600 bit/s. BA0 is refused in a short
  // because it is not a row or column line.
  const Case cases[] = {
      {"sdram:\n  fault: stuck\n", ":2: key 'sdram.fault': unknown value 'stuck'"},
      {"run:\n  until: 5\nfixtrue: {}\n", ":3: key 'fixtrue': unknown key"},
      {"fixture:\n  faults:\n    - {pair: 15, fault: open}\n", ":3: key 'fixture.faults[0].pair': must be 0 to 14"},
      {"run: {until: soon}\n", ":1: key 'run.until': cannot read 'soon' as a number"},
      // Shortcuts past the screen say so in their name; the old name is refused.
      {"operator:\n  pings: [{test: can, at_ms: 10}]\n", ":2: key 'operator.pings': unknown key"},
      // A section read by a part other than the first.
      {"sd:\n  fault: wet\n", ":2: key 'sd.fault': unknown value 'wet'"},
      // A stretch of time that ends before it begins.
      {"console:\n  stalled: {from_ms: 300, until_ms: 100}\n", ":2: key 'console.stalled.until_ms': must be later than from_ms"},
      // Bursts that would overlap, and a station that would start again before it has finished.
      {"rs485:\n  interference: {every_us: 500, width_us: 500}\n",
       ":2: key 'rs485.interference.width_us': must be shorter than every_us"},
      {"rs485:\n  talker: {text: \"0123456789\", every_ms: 5}\n",
       ":2: key 'rs485.talker.every_ms': must be 0 (once) or 10.41666667 to 86400000 ms (the message takes 10.41666667 ms "
       "on the line)"},
      // Address lines by their pin names; a short needs two different row and column lines.
      {"sdram:\n  fault: address-stuck\n  line: A13\n", ":3: key 'sdram.line': must be an address line"},
      {"sdram:\n  fault: address-short\n  lines: [A3, BA0]\n", ":3: key 'sdram.lines': must be two different"},
      {"sdram:\n  fault: address-short\n", ":2: key 'sdram.fault': address-short needs `lines`"},
      {"sd: {answers: -1}\n", ":1: key 'sd.answers': must be 0 to 1000000000"},
  };
  for (const Case& c : cases) bt_test::expect_refused(c.scenario, c.message);
}

}  // namespace
