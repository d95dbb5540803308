// The board is assembled from parts, one per subsystem (memories and clocks, GPIO and fixture,
// serial lines, CAN, network, storage, display and touch, the operator, ...). A part builds the
// models of its subsystem and the world around them, wires them (pins, interrupt numbers from the
// driver layer's IRQn_Type), owns its configuration and reads its own sections of the scenario
// file. It registers itself from its own unit with a PartRegistrar: no central list names it.
//
// Next to its scenario sections a part declares what else it adds to the station, so that the
// command, the scenario reader and the trace recorder name no part:
//   - `command`: its command-line options, the files its configuration reads and writes (checked
//     against each other before the board starts), what it starts for a run and closes after it;
//   - `fail`: the calls of its drivers that a scenario may make fail;
//   - `trace`: the wires it offers to `--trace DIR` (see board/trace_wires.h).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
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

// The values of the command-line options given for this run, by option name ("--net"). An
// option that was not given is not in it; one given empty is.
using CommandValues = std::map<std::string, std::string, std::less<>>;

// The value given for `option`, or `otherwise` when it was not given.
inline std::string given_or(const CommandValues& given, const std::string& option, std::string otherwise = {}) {
  const auto v = given.find(option);
  return v != given.end() ? v->second : otherwise;
}

// A command-line option of a part (it takes one value).
struct CommandOption {
  const char* name;  // "--sd-image"
  const char* help;
  // Where --help lists it among the parts' options (lowest first).
  int place;
};

// A value, a combination of values or a configured file the command refuses: the message says
// what is wrong (the command prefixes its name) and the command exits with the usage status.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the run writes, with the option or scenario key that named it ("--audio-out").
struct OutputFile {
  std::string option;
  std::string path;
  // For a file the scenario names: whether an existing file is one this output may replace, by
  // its first bytes (nullptr: none but an empty one). A scenario read from elsewhere may not
  // overwrite a file of another kind (another scenario, a card image).
  bool (*replaces)(const std::string& head) = nullptr;
};

// What a part holds for one run of the command (a frontend it opened for one of its options).
using RunResource = std::shared_ptr<void>;

// What the command says at the end of a run, beside the report (each line after its name).
struct RunEnd {
  // Writes that failed: the run ends with the usage status.
  std::vector<std::string> failed;
  // What the run could not do as the scenario asked, said even when the command is quiet.
  std::vector<std::string> notes;
};

// A part's share of the command. Every step is optional; the command calls each in build order.
struct PartCommand {
  std::vector<CommandOption> options;
  // Before the scenario is read: refuses values (and combinations of them) with CommandError.
  void (*check)(const CommandValues& given) = nullptr;
  // After the scenario is read: what the options override in the configuration, the defaults of
  // this build, and the checks of what the configuration names (throws CommandError).
  void (*configure)(const CommandValues& given, BoardConfig& config) = nullptr;
  // The files the configured run reads: no output may be one of them.
  void (*inputs)(BoardConfig& config, std::vector<std::string>& files) = nullptr;
  // The files the configured run writes, checked before the board starts.
  void (*outputs)(const CommandValues& given, BoardConfig& config, std::vector<OutputFile>& files) = nullptr;
  // Once the board is built, before it powers on: what the options ask for beside the board (throws
  // std::exception with the message when it cannot).
  RunResource (*start)(Board& board, const CommandValues& given) = nullptr;
  // After the run: closes what the part wrote and names each write that failed.
  void (*finish)(Board& board, RunEnd& end) = nullptr;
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
  // The parts whose models this one looks up while it is built: each has a lower order.
  std::vector<const char*> uses = {};
  PartCommand command = {};
  PartFailures fail = {};
  // Offers the part's wires to a trace of the board (see board/trace_wires.h).
  void (*trace)(Board& board, TraceWires& wires) = nullptr;
};

// Every registered part, in build order.
const std::vector<PartInfo>& registered_parts();

// A static object of this type in a part's unit puts the part in the table. Two parts reading the
// same scenario section, or adding the same command-line option, stop the host at start.
class PartRegistrar {
 public:
  explicit PartRegistrar(PartInfo info);
};

template <class P>
std::unique_ptr<Part> build_part(Board& board) {
  return std::make_unique<P>(board);
}

}  // namespace sim
