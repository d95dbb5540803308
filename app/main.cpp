// boardtest: runs the board test program on the simulated board.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include <unistd.h>

#include "board/board.h"
#include "board/screen.h"
#include "parts/audio.h"
#include "parts/camera.h"
#include "parts/core.h"
#include "parts/network.h"
#include "parts/operator.h"
#include "parts/storage.h"
#include "report/board_config_section.h"
#include "report/expect.h"
#include "parts/usb.h"
#include "report/report.h"
#include "scenario/scenario.h"
#include "options.h"
#include "outputs.h"
#include "tap.h"
#include "trace/recorder.h"
#include "window.h"
#include "world/lan.h"
#include "world/sdcard.h"

// The QSPI flash image built with the program (glyph bitmaps and logo), when this build has one.
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace {

struct Options {
  std::string scenario;
  double until = -1;
  double pins_at = -1;
  std::string until_text;
  std::string report;
  std::string junit;
  std::string screenshot;
  std::string console;
  std::string sd_image;
  std::string audio_out;
  std::string net = "sim";
  std::string ping_target;
  std::string trace;
  bool realtime = false;
  bool window = false;
  std::string record;
  bool quiet = false;
};

}  // namespace

int main(int argc, char** argv) {
  // The host running out of memory is no verdict about the board, and an exception cannot leave a
  // board thread: whoever asks, say so and stop with the usage error status.
  std::set_new_handler([] {
    static const char msg[] = "boardtest: the host has no memory left for the board (is the address space limited?)\n";
    (void)!write(2, msg, sizeof msg - 1);
    std::_Exit(2);
  });
  const auto wall_start = std::chrono::steady_clock::now();
  Options o;
  CLI::App app{"Runs the Corvane-STM32H757 board test program on the simulated board.\n"
               "stdout carries the board's console; the simulator speaks on stderr."};
  app.add_option("--scenario", o.scenario, "scenario file (YAML); none: the bench")->check(CLI::ExistingFile);
  app.add_option("--until", o.until_text, "board time to run, in seconds (default 20, or the scenario's)");
  app.add_option("--report", o.report, "write the JSON report here");
  app.add_option("--pins-at", o.pins_at, "take the report's pins at this board time, in seconds (default: the end)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--junit", o.junit, "write a JUnit file here (one test case per row)");
  app.add_option("--screenshot", o.screenshot, "write what the panel shows at the end (PNG)");
  app.add_option("--console", o.console, "also write the console bytes to this file");
  app.add_option("--sd-image", o.sd_image, "card image in the SD slot, or 'none' (overrides the scenario)");
  app.add_option("--audio-out", o.audio_out, "record the codec's headphone output into this WAV file");
  app.add_option("--net", o.net, "network: sim (the simulated LAN) or tap:IFNAME");
  app.add_option("--ping-target", o.ping_target, "address the Ethernet test pings (A.B.C.D)");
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
    std::cerr << "boardtest: " << e.what() << "\n";
    return 2;
  }
  try {
    if (!o.until_text.empty()) o.until = boardtest::until_seconds(o.until_text);
  } catch (const boardtest::UsageError& e) {
    std::cerr << "boardtest: " << e.what() << "\n";
    return 2;
  }

  if (!o.record.empty() && !o.window) {
    std::cerr << "boardtest: --record saves what the operator does at the window: give --window too\n";
    return 2;
  }
  if (o.net != "sim" && o.net.rfind("tap:", 0) != 0) {
    std::cerr << "boardtest: --net must be 'sim' or 'tap:IFNAME'\n";
    return 2;
  }
  if (o.net.rfind("tap:", 0) == 0 && o.ping_target.empty()) {
    std::cerr << "boardtest: --net tap sends real traffic: give the address to ping with --ping-target\n";
    return 2;
  }
  world::Ipv4 target{};
  if (!o.ping_target.empty() && !world::parse_ipv4(o.ping_target, target)) {
    std::cerr << "boardtest: --ping-target must be an IPv4 address A.B.C.D: four decimal numbers 0 to 255 "
                 "without leading zeros\n";
    return 2;
  }

  scenario::Scenario sc;
  try {
    if (!o.scenario.empty()) sc = scenario::load_file(o.scenario);
  } catch (const scenario::Error& e) {
    std::cerr << "boardtest: scenario error: " << e.what() << "\n";
    return 2;
  }
  if (o.until > 0) sc.until_s = o.until;
  auto& net = sc.board.get<sim::NetworkPart::Config>();
  if (!o.ping_target.empty()) net.ping_target = o.ping_target;
  const bool tap = o.net.rfind("tap:", 0) == 0;
  // A real network runs on the wall clock: the TAP frontend paces board time itself.
  if (tap) net.simulated = false;
  // The SD slot: --sd-image overrides the scenario; a card without an image is the bench card.
  auto& sd = sc.board.get<sim::StoragePart::Config>();
  // The headphones: --audio-out overrides the scenario's audio.sink.
  auto& audio = sc.board.get<sim::AudioPart::Config>();
  if (!o.audio_out.empty()) audio.sink = o.audio_out;
  if (o.sd_image == "none") {
    sd.present = false;
  } else if (!o.sd_image.empty()) {
    sd.present = true;
    sd.image = o.sd_image;
  }
#ifdef BT_SD_BENCH_IMAGE
  if (sd.present && sd.image.empty()) sd.image = BT_SD_BENCH_IMAGE;
#endif
  std::error_code no_status;  // a name too long or a directory that cannot be searched: not readable
  if (sd.present &&
      (!std::filesystem::is_regular_file(sd.image, no_status) || !std::ifstream(sd.image, std::ios::binary))) {
    std::cerr << "boardtest: cannot read the SD card image " << (sd.image.empty() ? "(none built)" : sd.image) << "\n";
    return 2;
  }
  if (sd.present) {
    try {
      world::check_card_image(sd.image);
    } catch (const world::CardImageError& e) {
      std::cerr << "boardtest: " << e.what() << "\n";
      return 2;
    }
  }
  if (&bt_qspi_image_size != nullptr && bt_qspi_image != nullptr) {
    sc.board.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
  }

  // Every output is checked before the board starts, and none may be a file the run reads.
  std::vector<std::string> inputs = {o.scenario};
  if (sd.present) inputs.push_back(sd.image);
  inputs.push_back(audio.source_file);
  for (const auto& f : sc.board.get<sim::CameraPart::Config>().picture_files) inputs.push_back(f);
  for (const auto& port : sc.board.get<sim::UsbPart::Config>().ports) {
    if (!port.device) continue;
    for (const auto& unit : port.device->units) inputs.push_back(unit.image);
  }
  std::unique_ptr<boardtest::ConsoleSinks> console;
  try {
    boardtest::check_outputs({{"--report", o.report},
                              {"--junit", o.junit},
                              {"--screenshot", o.screenshot},
                              {"--console", o.console},
                              {o.audio_out.empty() ? "audio.sink" : "--audio-out", audio.sink},
                              {"--record", o.record}},
                             inputs);
    console = std::make_unique<boardtest::ConsoleSinks>(o.console);
  } catch (const boardtest::UsageError& e) {
    std::cerr << "boardtest: " << e.what() << "\n";
    return 2;
  }
  // A reader that goes away (`| head`) ends the console, not the run: its report is still written.
  std::signal(SIGPIPE, SIG_IGN);

  int code = 0;
  {
    // The board's memory windows are mapped here: an address space too small for them is a usage error.
    std::unique_ptr<sim::Board> built;
    try {
      built = std::make_unique<sim::Board>(sc.board);
    } catch (const std::exception& e) {
      std::cerr << "boardtest: cannot build the board: " << e.what() << "\n";
      return 2;
    }
    sim::Board& board = *built;
    board.on_console([&](std::uint8_t b) { console->put(b); });
    if (o.realtime) {
      const auto start = std::chrono::steady_clock::now();
      board.cpu().set_pacer([start](sim::Time t) {
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(t));
      });
    }
    std::unique_ptr<frontend::Tap> tap_device;
    if (tap) {
      try {
        tap_device =
            std::make_unique<frontend::Tap>(board.cpu(), board.part<sim::NetworkPart>().eth(), o.net.substr(4));
      } catch (const std::exception& e) {
        std::cerr << "boardtest: " << e.what() << "\n";
        return 2;
      }
    }
    // The window runs on the wall clock; without --until it runs until it is closed. It paces by
    // slices of 10 ms of board time, with the window's input and drawing between them, rather
    // than with a per-step pacer: the CPU model leaves the running thread at every step while a
    // pacer is set, which makes polling tasks many times slower than the wall clock.
    frontend::OperatorInput input(board);
    std::unique_ptr<frontend::Window> window;
    if (o.window) {
      try {
        window = std::make_unique<frontend::Window>(board, input);
      } catch (const std::exception& e) {
        std::cerr << "boardtest: " << e.what() << "\n";
        return 2;
      }
    }
    std::optional<report::PinsAt> pins_at;
    if (o.pins_at >= 0) pins_at.emplace(board, static_cast<sim::Time>(o.pins_at * 1e9));
    std::unique_ptr<trace::Recorder> recorder;
    if (!o.trace.empty()) {
      try {
        recorder = std::make_unique<trace::Recorder>(board, o.trace);
      } catch (const trace::Error& e) {
        std::cerr << "boardtest: " << e.what() << "\n";
        return 2;
      }
    }
    board.power_on();
    // Input recorded at the window goes in between the same 10 ms slices it was taken between.
    const auto& recorded = sc.board.get<sim::OperatorPart::Config>().recorded;
    std::size_t next_input = 0;
    if (window) {
      const sim::Time end = o.until > 0 ? static_cast<sim::Time>(o.until * 1e9) : 86400 * sim::kMs * 1000;
      const auto start = std::chrono::steady_clock::now();
      for (sim::Time t = 0; t < end && window->poll();) {
        next_input = input.replay_due(recorded, next_input);
        t = std::min(end, t + 10 * sim::kMs);
        board.run_until(t);
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(t));
      }
      window.reset();
    } else if (!recorded.empty()) {
      const sim::Time end = static_cast<sim::Time>(sc.until_s * 1e9);
      for (sim::Time t = 0; t < end;) {
        next_input = input.replay_due(recorded, next_input);
        t = std::min(end, t + 10 * sim::kMs);
        board.run_until(t);
      }
    } else {
      board.run_until(static_cast<sim::Time>(sc.until_s * 1e9));
    }
    // Each failed write is named; the others are still made, and the run ends with exit 2.
    std::vector<std::string> failed = console->finish();
    if (recorder) {
      if (const std::string error = recorder->finish(); !error.empty()) failed.push_back("trace: " + error);
    }
    if (!o.record.empty()) {
      std::string text;
      if (!o.scenario.empty()) {
        std::ifstream in(o.scenario, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      if (!boardtest::write_file(o.record, input.as_scenario(text, board.cpu().now()))) {
        failed.push_back("--record: cannot write " + o.record);
      }
    }
    if (!o.screenshot.empty() &&
        !sim::screen::write_png(o.screenshot, sim::screen::panel_rgb(board), sim::screen::kWidth, sim::screen::kHeight)) {
      failed.push_back("--screenshot: cannot write " + o.screenshot);
    }
    if (auto* sink = board.part<sim::AudioPart>().sink(); sink != nullptr && !sink->close()) {
      failed.push_back("cannot write the WAV file " + audio.sink);
    }

    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    report::Run run = report::build(board, wall_ms);
    if (pins_at && pins_at->taken()) run.json["pins"] = *pins_at->taken();
    // A tap the scenario asked for and the operator could not make is the scenario's fault, not
    // the board's: say so even with --quiet.
    for (const auto& t : board.part<sim::OperatorPart>().op().missed_taps()) {
      std::cerr << "boardtest: the tap on " << t.what << " at " << t.at_ms << " ms did not land: " << t.why << "\n";
    }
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
      failed.push_back("--report: cannot write " + o.report);
    }
    if (!o.junit.empty() && !boardtest::write_file(o.junit, report::junit(run))) {
      failed.push_back("--junit: cannot write " + o.junit);
    }
    if (!o.quiet) {
      std::cerr << report::table_text(run);
      if (const auto& h = board.cpu().halt_info()) {
        std::cerr << "board halted: " << sim::halt_kind_name(h->kind) << " in " << h->where << " at "
                  << static_cast<double>(h->at) / 1e6 << " ms\n";
      }
    }
    code = verdict;
    for (const std::string& f : failed) std::cerr << "boardtest: " << f << "\n";
    if (!failed.empty()) code = 2;
  }
  return code;
}
