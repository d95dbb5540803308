// Checking a scenario's expectations (its `expect:` section) against a finished run.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"
#include "scenario/expect.h"

namespace report {

// Each expectation that did not hold, as "FILE:LINE: expect.KEY: what the run showed". Screen
// texts are those of every label, check box and table cell of the GUI, on any tab.
std::vector<std::string> check_expect(const scenario::Expect& expect, const Run& run);

// Adds `expect: {met, differences}` to the report.
void add_expect(Run& run, const std::vector<std::string>& differences);

}  // namespace report
