// boardtest: runs the board test program on the simulated board.
//
// The command names no part of the board: each part adds its own options, configures its share
// of the board from them, names the files its run reads and writes, starts what its options ask
// for beside the board and closes what it wrote (board/part.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "board/board.h"
#include "board/screen.h"
#include "options.h"
#include "outputs.h"
#include "report/board_config_section.h"
#include "report/expect.h"
#include "report/report.h"
#include "scenario/scenario.h"
#include "trace/recorder.h"
#include "window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string scenario;
  double until = -1;
  double pins_at = -1;
  std::string pins_at_text;
  std::string until_text;
  std::string report;
  std::string junit;
  std::string screenshot;
  std::string console;
  std::string trace;
  bool realtime = false;
  bool window = false;
  std::string record;
  bool quiet = false;
  // The parts' options that were given.
  sim::CommandValues given;
};

int usage_error(const std::string& message) {
  std::cerr << "boardtest: " << message << "\n";
  return 2;
}

// The parts' options in the order --help lists them.
std::vector<const sim::CommandOption*> part_options() {
  std::vector<const sim::CommandOption*> options;
  for (const sim::PartInfo& part : sim::registered_parts()) {
    for (const sim::CommandOption& option : part.command.options) options.push_back(&option);
  }
  std::stable_sort(options.begin(), options.end(), [](auto* a, auto* b) { return a->place < b->place; });
  return options;
}

// The command line into `o`, with the checks made before anything is read. Returns the exit
// status when the command ends here (help, or a usage error).
std::optional<int> parse_command_line(int argc, char** argv, Options& o) {
  CLI::App app{"Runs the Corvane-STM32H757 board test program on the simulated board.\n"
               "stdout carries the board's console; the simulator speaks on stderr."};
  app.add_option("--scenario", o.scenario, "scenario file (YAML); none: the bench")->check(CLI::ExistingFile);
  app.add_option("--until", o.until_text, "board time to run, in seconds (default 20, or the scenario's)");
  app.add_option("--report", o.report, "write the JSON report here");
  app.add_option("--pins-at", o.pins_at_text, "take the report's pins at this board time, in seconds (default: the end)");
  app.add_option("--junit", o.junit, "write a JUnit file here (one test case per row)");
  app.add_option("--screenshot", o.screenshot, "write what the panel shows at the end (PNG)");
  app.add_option("--console", o.console, "also write the console bytes to this file");
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, CLI::Option*>> parts;
  for (const sim::CommandOption* p : part_options()) parts.emplace_back(p->name, app.add_option(p->name, values[p->name], p->help));
  app.add_option("--trace", o.trace,
                 "write the run's wires into this directory: pins.vcd, eth.pcap, can.log (candump), "
                 "rs485.log, events.log, leds.log")
      ->type_name("DIR");
  app.add_flag("--realtime", o.realtime, "pace board time to the wall clock");
  app.add_flag("--window", o.window, "show the panel in a window, in real time");
  app.add_option("--record", o.record,
                 "with --window: save what the operator does as a scenario that replays the session");
  app.add_flag("--quiet", o.quiet, "no results table on stderr at the end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  // An option given an empty value names nothing: it is refused, never taken as not given.
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_type_size() == 0 || option->count() == 0) continue;
    for (const std::string& v : option->results()) {
      if (v.empty()) return usage_error(option->get_name() + ": empty value (name what it is for)");
    }
  }
  for (const auto& [name, option] : parts) {
    if (option->count() > 0) o.given[name] = values[name];
  }
  try {
    if (!o.until_text.empty()) o.until = boardtest::until_seconds(o.until_text);
    if (!o.pins_at_text.empty()) o.pins_at = boardtest::board_seconds("--pins-at", o.pins_at_text, true);
  } catch (const boardtest::UsageError& e) {
    return usage_error(e.what());
  }
  if (!o.record.empty() && !o.window) {
    return usage_error("--record saves what the operator does at the window: give --window too");
  }
  try {
    for (const sim::PartInfo& part : sim::registered_parts()) {
      if (part.command.check != nullptr) part.command.check(o.given);
    }
  } catch (const sim::CommandError& e) {
    return usage_error(e.what());
  }
  return std::nullopt;
}

// The scenario, with what the command line overrides in it and what every part configures for
// this build. Returns the exit status when the command ends here.
std::optional<int> configure(const Options& o, scenario::Scenario& sc) {
  try {
    if (!o.scenario.empty()) sc = scenario::load_file(o.scenario);
  } catch (const scenario::Error& e) {
    return usage_error("scenario error: " + std::string(e.what()));
  }
  if (o.until > 0) sc.until_s = o.until;
  // Pins taken after the end would be the end's: the time must lie within the run.
  if (o.pins_at > sc.until_s && !o.window) {
    std::ostringstream msg;
    msg << "--pins-at: " << o.pins_at_text << " s is after the run's end (" << sc.until_s << " s)";
    return usage_error(msg.str());
  }
  try {
    for (const sim::PartInfo& part : sim::registered_parts()) {
      if (part.command.configure != nullptr) part.command.configure(o.given, sc.board);
    }
  } catch (const sim::CommandError& e) {
    return usage_error(e.what());
  }
  return std::nullopt;
}

// What the run reads and writes: every output is checked before the board starts, and none may be
// a file the run reads or another output.
struct Files {
  std::vector<std::string> inputs;
  std::vector<boardtest::Output> outputs;
};

// Gathers and checks the run's files; throws UsageError.
void check_outputs(const Options& o, scenario::Scenario& sc, Files& files) {
  files.inputs = {o.scenario};
  files.inputs.insert(files.inputs.end(), sc.inputs.begin(), sc.inputs.end());
  std::vector<sim::OutputFile> written;
  for (const sim::PartInfo& part : sim::registered_parts()) {
    if (part.command.inputs != nullptr) part.command.inputs(sc.board, files.inputs);
    if (part.command.outputs != nullptr) part.command.outputs(o.given, sc.board, written);
  }
  files.outputs = {{"--report", o.report}, {"--junit", o.junit}, {"--screenshot", o.screenshot}, {"--console", o.console}};
  for (sim::OutputFile& f : written) {
    // A scenario key names it (an option starts with "--").
    const bool from_scenario = f.option.rfind("--", 0) != 0;
    files.outputs.push_back({std::move(f.option), std::move(f.path), f.replaces, from_scenario});
  }
  files.outputs.push_back({"--record", o.record});
  boardtest::check_outputs(files.outputs, files.inputs);
}

// What a run holds beside the board, in the order it is set up (and taken down in reverse).
struct Session {
  std::vector<sim::RunResource> parts;  // what the parts started for their options
  std::unique_ptr<frontend::OperatorInput> input;
  std::unique_ptr<frontend::Window> window;
  std::optional<report::PinsAt> pins_at;
  std::unique_ptr<trace::Recorder> recorder;
};

// Sets up around the built board what the options ask for. Returns the exit status when one of
// them cannot be had.
std::optional<int> start_session(const Options& o, const Files& files, sim::Board& board, Session& s) {
  if (o.realtime) {
    const auto start = Clock::now();
    board.cpu().set_pacer([start](sim::Time t) { std::this_thread::sleep_until(start + std::chrono::nanoseconds(t)); });
  }
  try {
    for (const sim::PartInfo& part : sim::registered_parts()) {
      if (part.command.start != nullptr) s.parts.push_back(part.command.start(board, o.given));
    }
    // The window runs on the wall clock; without --until it runs until it is closed. It paces by
    // slices of 10 ms of board time, with the window's input and drawing between them, rather
    // than with a per-step pacer: the CPU model leaves the running thread at every step while a
    // pacer is set, which makes polling tasks many times slower than the wall clock.
    s.input = std::make_unique<frontend::OperatorInput>(board);
    if (o.window) s.window = std::make_unique<frontend::Window>(board, *s.input);
  } catch (const std::exception& e) {
    return usage_error(e.what());
  }
  if (o.pins_at >= 0) s.pins_at.emplace(board, static_cast<sim::Time>(o.pins_at * 1e9));
  if (!o.trace.empty()) {
    try {
      // The trace's files are outputs like the others: none may be an input or another output.
      s.recorder = std::make_unique<trace::Recorder>(board, o.trace, [&files](const std::vector<std::string>& traced) {
        std::vector<boardtest::Output> all = files.outputs;
        for (const std::string& f : traced) all.push_back({"--trace", f});
        boardtest::check_outputs(all, files.inputs);
      });
    } catch (const trace::Error& e) {
      return usage_error(e.what());
    } catch (const boardtest::UsageError& e) {
      return usage_error(e.what());
    }
  }
  return std::nullopt;
}

// Runs the powered board to its end. Input recorded at the window goes in between the same 10 ms
// slices it was taken between.
void run(const Options& o, double until_s, sim::Board& board, Session& s) {
  std::size_t next_input = 0;
  if (s.window) {
    const sim::Time end = o.until > 0 ? static_cast<sim::Time>(o.until * 1e9) : 86400 * sim::kMs * 1000;
    const auto start = Clock::now();
    for (sim::Time t = 0; t < end && s.window->poll();) {
      next_input = s.input->replay_due(next_input);
      t = std::min(end, t + 10 * sim::kMs);
      board.run_until(t);
      std::this_thread::sleep_until(start + std::chrono::nanoseconds(t));
    }
    s.window.reset();
  } else if (!s.input->scenario_input().empty()) {
    const sim::Time end = static_cast<sim::Time>(until_s * 1e9);
    for (sim::Time t = 0; t < end;) {
      next_input = s.input->replay_due(next_input);
      t = std::min(end, t + 10 * sim::kMs);
      board.run_until(t);
    }
  } else {
    board.run_until(static_cast<sim::Time>(until_s * 1e9));
  }
}

// Writes what the run leaves besides the report; each failed write is named, the others are
// still made.
sim::RunEnd finish_outputs(const Options& o, const std::vector<std::pair<std::string, std::string>>& relative_files,
                           sim::Board& board, Session& s, boardtest::ConsoleSinks& console) {
  sim::RunEnd end;
  end.failed = console.finish();
  if (s.recorder) {
    for (const std::string& error : s.recorder->finish()) end.failed.push_back("trace: " + error);
  }
  if (!o.record.empty()) {
    std::string text;
    if (!o.scenario.empty()) {
      std::ifstream in(o.scenario, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The scenario's relative file names, said from the folder the session is saved in.
    std::vector<std::pair<std::string, std::string>> renamed;
    const std::filesystem::path saved_in = std::filesystem::absolute(o.record).parent_path();
    for (const auto& [key, path] : relative_files) {
      const std::filesystem::path target = std::filesystem::absolute(path).lexically_normal();
      const std::filesystem::path from_saved = target.lexically_relative(saved_in);
      renamed.emplace_back(key, from_saved.empty() ? target.string() : from_saved.string());
    }
    if (!boardtest::write_file(o.record, s.input->as_scenario(text, board.cpu().now(), renamed))) {
      end.failed.push_back("--record: cannot write " + o.record);
    }
  }
  if (!o.screenshot.empty() &&
      !sim::screen::write_png(o.screenshot, sim::screen::panel_rgb(board), sim::screen::kWidth, sim::screen::kHeight)) {
    end.failed.push_back("--screenshot: cannot write " + o.screenshot);
  }
  for (const sim::PartInfo& part : sim::registered_parts()) {
    if (part.command.finish != nullptr) part.command.finish(board, end);
  }
  return end;
}

// The report, the JUnit file and the results table; the exit status.
int report_run(const Options& o, const scenario::Scenario& sc, sim::Board& board, const Session& s, sim::RunEnd& end,
               Clock::time_point wall_start) {
  const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_start).count();
  report::Run run = report::build(board, wall_ms);
  if (s.pins_at && s.pins_at->taken()) run.json["pins"] = *s.pins_at->taken();
  for (const std::string& note : end.notes) std::cerr << "boardtest: " << note << "\n";
  // A scenario that states what the board will do turns the run into a check of that: the exit
  // status then says whether every expectation held.
  int verdict = run.exit_code();
  if (sc.expect) {
    const std::vector<std::string> differences = report::check_expect(*sc.expect, run);
    report::add_expect(run, differences);
    for (const auto& d : differences) std::cerr << "boardtest: not as expected: " << d << "\n";
    if (differences.empty() && !o.quiet) std::cerr << "boardtest: every expectation of the scenario held\n";
    verdict = differences.empty() ? 0 : 1;
  }
  if (!o.report.empty() && !boardtest::write_file(o.report, run.json.dump(2) + "\n")) {
    end.failed.push_back("--report: cannot write " + o.report);
  }
  if (!o.junit.empty() && !boardtest::write_file(o.junit, report::junit(run))) {
    end.failed.push_back("--junit: cannot write " + o.junit);
  }
  if (!o.quiet) {
    std::cerr << report::table_text(run);
    if (const auto& h = board.cpu().halt_info()) {
      std::cerr << "board halted: " << sim::halt_kind_name(h->kind) << " in " << h->where << " at "
                << static_cast<double>(h->at) / 1e6 << " ms\n";
    }
  }
  for (const std::string& f : end.failed) std::cerr << "boardtest: " << f << "\n";
  return end.failed.empty() ? verdict : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The host running out of memory is no verdict about the board, and an exception cannot leave a
  // board thread: whoever asks, say so and stop with the usage error status.
  std::set_new_handler([] {
    static const char msg[] = "boardtest: the host has no memory left for the board (is the address space limited?)\n";
    (void)!write(2, msg, sizeof msg - 1);
    std::_Exit(2);
  });
  const auto wall_start = Clock::now();
  Options o;
  if (auto code = parse_command_line(argc, argv, o)) return *code;
  scenario::Scenario sc;
  if (auto code = configure(o, sc)) return *code;
  Files files;
  try {
    check_outputs(o, sc, files);
  } catch (const boardtest::UsageError& e) {
    return usage_error(e.what());
  }
  // A reader that goes away (`| head`) ends the console, not the run: its report is still written.
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) fails the write that passes it, which is named at the end.
  std::signal(SIGXFSZ, SIG_IGN);

  // The board's memory windows are mapped here: an address space too small for them is a usage error.
  std::unique_ptr<sim::Board> board;
  try {
    board = std::make_unique<sim::Board>(sc.board);
  } catch (const std::exception& e) {
    return usage_error("cannot build the board: " + std::string(e.what()));
  }
  Session session;
  if (auto code = start_session(o, files, *board, session)) return *code;
  // Every output has been checked (the trace's too): the files are made from here on.
  std::unique_ptr<boardtest::ConsoleSinks> console;
  try {
    console = std::make_unique<boardtest::ConsoleSinks>(o.console);
    board->on_console([&](std::uint8_t b) { console->put(b); });
    board->power_on();
  } catch (const std::exception& e) {
    return usage_error(e.what());
  }
  run(o, sc.until_s, *board, session);
  sim::RunEnd end = finish_outputs(o, sc.relative_files, *board, session, *console);
  return report_run(o, sc, *board, session, end, wall_start);
}
