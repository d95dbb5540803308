// The scenario's `expect:` section as the reader takes it: a section it cannot read is a scenario
// error named by file, line and key, before any board starts.
#include <gtest/gtest.h>

#include <string>

#include "scenario/scenario.h"

namespace {

struct BadSection {
  const char* section;  // an `expect:` section that cannot be read
  const char* message;
};
void PrintTo(const BadSection& b, std::ostream* os) { *os << b.section; }

class BadExpectSection : public ::testing::TestWithParam<BadSection> {};

TEST_P(BadExpectSection, IsAScenarioErrorWithFileLineAndKey) {
  try {
    scenario::load_text(std::string("expect:\n") + GetParam().section + "\n", "s.yaml");
    FAIL() << "accepted";
  } catch (const scenario::Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadExpectSection,
    ::testing::Values(
        BadSection{"  exit: 2", "s.yaml:2: key 'expect.exit': must be 0 (pass) or 1 (fail or halt)"},
        BadSection{"  halt: maybe", "s.yaml:2: key 'expect.halt': expected none, any or {kind, where}"},
        BadSection{"  halt: {kind: crash}",
                   "s.yaml:2: key 'expect.halt.kind': unknown value 'crash' (expected one of: Error_Handler, fault, "
                   "kernel assert, library assert)"},
        // Row labels are those of the results table, without the dots.
        BadSection{"  rows: {USB3: OK}", "s.yaml:2: key 'expect.rows.USB3': unknown key"},
        BadSection{"  rows: {SD: PASSED}",
                   "s.yaml:2: key 'expect.rows.SD': unknown value 'PASSED' (expected one of: OK, FAILED, IN PROGRESS, "
                   "N/A)"},
        BadSection{"  console: {has: SD mount FAILED}", "s.yaml:2: key 'expect.console.has': expected a list of texts"},
        BadSection{"  console: {has: ['']}", "s.yaml:2: key 'expect.console.has[0]': expected a text that is not empty"},
        BadSection{"  screen: {shows: [x]}", "s.yaml:2: key 'expect.screen.shows': unknown key"},
        BadSection{"  rows: [SD]", "s.yaml:2: key 'expect.rows': expected a mapping"},
        BadSection{"  leds: {LED A.0: on}",
                   "s.yaml:2: key 'expect.leds.LED A.0': unknown value 'on' (expected one of: blinking, lit, dark)"},
        BadSection{"  leds: [LED A.0]", "s.yaml:2: key 'expect.leds': expected {LED name: blinking, lit or dark}"}));

}  // namespace
