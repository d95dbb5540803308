// The board is assembled from parts, one per subsystem (memories and clocks, GPIO and fixture,
// serial lines, CAN, network, storage, display and touch, the operator, ...). A part builds the
// models of its subsystem and the world around them, wires them (pins, interrupt numbers from the
// driver layer's IRQn_Type), owns its configuration and reads its own sections of the scenario
// file. It registers itself from its own unit with a PartRegistrar: no central list names it.
//
// Next to its scenario sections a part declares what else it adds to the station, so that the
// scenario reader and the trace recorder name no part:
//   - `fail`: the calls of its drivers that a scenario may make fail;
//   - `trace`: the wires it offers to `--trace DIR` (see board/trace_wires.h).
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace scenario {
class Reader;
}

namespace sim {

class Board;
class BoardConfig;
class TraceWires;

class Part {
 public:
  virtual ~Part() = default;
  // At power-on, once the CPU, kernel and models are bound and before the reset handler runs.
  virtual void power_on() {}
};

// A top-level section of the scenario file and how the part reads it into its configuration
// (the reader is on the section; unknown keys are refused after `read`).
struct ScenarioSection {
  const char* key;
  void (*read)(scenario::Reader& section, BoardConfig& config);
};

// A driver call the running tasks make and look at, with the board functions that make it, each
// with the names the fault handler may give it (a static helper the compiler folds into its
// caller goes by the caller's name).
struct DriverCall {
  const char* call;
  std::vector<std::pair<const char*, std::vector<const char*>>> made_in;
};

// The calls of a part's drivers that a scenario may make fail.
struct PartFailures {
  // Set-up routines whose driver calls fail when `setup.fail` names them.
  std::vector<const char*> setup;
  // Set-up routines of the part that make no driver call whose failure they check.
  std::vector<const char*> setup_unchecked;
  // Driver calls of the running tasks that `driver.fail` may name (two parts may name one call).
  std::vector<DriverCall> calls;
};

struct PartInfo {
  const char* name;
  // Build order (then by name): a part may use what the parts before it built. Sections are read
  // in the same order.
  int order;
  std::vector<ScenarioSection> sections;
  std::unique_ptr<Part> (*build)(Board& board);
  PartFailures fail = {};
  // Offers the part's wires to a trace of the board (see board/trace_wires.h).
  void (*trace)(Board& board, TraceWires& wires) = nullptr;
};

// Every registered part, in build order.
const std::vector<PartInfo>& registered_parts();

// A static object of this type in a part's unit puts the part in the table. Two parts reading the
// same scenario section stop the host at start.
class PartRegistrar {
 public:
  explicit PartRegistrar(PartInfo info);
};

template <class P>
std::unique_ptr<Part> build_part(Board& board) {
  return std::make_unique<P>(board);
}

}  // namespace sim
