// boardtest: runs the board test program on the simulated board.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "board/board.h"
#include "board/screen.h"
#include "parts/audio.h"
#include "parts/core.h"
#include "parts/network.h"
#include "parts/operator.h"
#include "parts/storage.h"
#include "report/report.h"
#include "scenario/scenario.h"
#include "tap.h"
#include "trace/recorder.h"
#include "window.h"
#include "world/sdcard.h"

// The QSPI flash image built with the program (glyph bitmaps and logo), when this build has one.
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace {

struct Options {
  std::string scenario;
  double until = -1;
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
  bool quiet = false;
};

bool valid_ipv4(const std::string& s) {
  unsigned a, b, c, d;
  char tail;
  return std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 &&
         c < 256 && d < 256;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const auto wall_start = std::chrono::steady_clock::now();
  Options o;
  CLI::App app{"Runs the Corvane-STM32H757 board test program on the simulated board.\n"
               "stdout carries the board's console; the simulator speaks on stderr."};
  app.add_option("--scenario", o.scenario, "scenario file (YAML); none: the bench")->check(CLI::ExistingFile);
  app.add_option("--until", o.until, "board time to run, in seconds (default 20, or the scenario's)")
      ->check(CLI::PositiveNumber);
  app.add_option("--report", o.report, "write the JSON report here");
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
  app.add_flag("--quiet", o.quiet, "no results table on stderr at the end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "boardtest: " << e.what() << "\n";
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
  if (!o.ping_target.empty() && !valid_ipv4(o.ping_target)) {
    std::cerr << "boardtest: --ping-target must be an IPv4 address A.B.C.D\n";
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
  if (!o.audio_out.empty()) {
    auto& audio = sc.board.get<sim::AudioPart::Config>();
    audio.sink = o.audio_out;
    if (!std::ofstream(audio.sink, std::ios::binary | std::ios::app)) {
      std::cerr << "boardtest: cannot write " << audio.sink << "\n";
      return 2;
    }
  }
  if (o.sd_image == "none") {
    sd.present = false;
  } else if (!o.sd_image.empty()) {
    sd.present = true;
    sd.image = o.sd_image;
  }
#ifdef BT_SD_BENCH_IMAGE
  if (sd.present && sd.image.empty()) sd.image = BT_SD_BENCH_IMAGE;
#endif
  if (sd.present && (!std::filesystem::is_regular_file(sd.image) || !std::ifstream(sd.image, std::ios::binary))) {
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

  std::ofstream console_file;
  if (!o.console.empty()) {
    console_file.open(o.console, std::ios::binary);
    if (!console_file) {
      std::cerr << "boardtest: cannot write " << o.console << "\n";
      return 2;
    }
  }

  int code = 0;
  {
    sim::Board board(sc.board);
    board.on_console([&](std::uint8_t b) {
      std::fputc(b, stdout);
      if (b == '\n') std::fflush(stdout);
      if (console_file) console_file.put(static_cast<char>(b));
    });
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
    std::unique_ptr<frontend::Window> window;
    if (o.window) {
      try {
        window = std::make_unique<frontend::Window>(board);
      } catch (const std::exception& e) {
        std::cerr << "boardtest: " << e.what() << "\n";
        return 2;
      }
    }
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
    if (window) {
      const sim::Time end = o.until > 0 ? static_cast<sim::Time>(o.until * 1e9) : 86400 * sim::kMs * 1000;
      const auto start = std::chrono::steady_clock::now();
      for (sim::Time t = 0; t < end && window->poll();) {
        t = std::min(end, t + 10 * sim::kMs);
        board.run_until(t);
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(t));
      }
      window.reset();
    } else {
      board.run_until(static_cast<sim::Time>(sc.until_s * 1e9));
    }
    std::fflush(stdout);
    if (recorder) {
      if (const std::string error = recorder->finish(); !error.empty()) {
        std::cerr << "boardtest: trace: " << error << "\n";
        return 2;
      }
    }
    if (!o.screenshot.empty() &&
        !sim::screen::write_png(o.screenshot, sim::screen::panel_rgb(board), sim::screen::kWidth, sim::screen::kHeight)) {
      std::cerr << "boardtest: cannot write " << o.screenshot << "\n";
      return 2;
    }

    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    report::Run run = report::build(board, wall_ms);
    // A tap the scenario asked for and the operator could not make is the scenario's fault, not
    // the board's: say so even with --quiet.
    for (const auto& t : board.part<sim::OperatorPart>().op().missed_taps()) {
      std::cerr << "boardtest: the tap on " << t.what << " at " << t.at_ms << " ms did not land: " << t.why << "\n";
    }
    if (!o.report.empty() && !write_file(o.report, run.json.dump(2) + "\n")) {
      std::cerr << "boardtest: cannot write " << o.report << "\n";
      return 2;
    }
    if (!o.junit.empty() && !write_file(o.junit, report::junit(run))) {
      std::cerr << "boardtest: cannot write " << o.junit << "\n";
      return 2;
    }
    if (!o.quiet) {
      std::cerr << report::table_text(run);
      if (const auto& h = board.cpu().halt_info()) {
        std::cerr << "board halted: " << sim::halt_kind_name(h->kind) << " in " << h->where << " at "
                  << static_cast<double>(h->at) / 1e6 << " ms\n";
      }
    }
    code = run.exit_code();
  }
  return code;
}
