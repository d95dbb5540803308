/*
 * Turns what the board's parts report while it runs into a VCD of pin levels, packet captures and
 * text logs. Construction goes in two steps: the parts first offer their lines and files, which
 * are noted in a shared state, and start() then makes the files and declares the signals. From
 * then on the parts' callbacks feed the writers directly. Those callbacks hold the state weakly,
 * so one called after the recorder is gone does nothing. finish() ends the recording; the
 * detachers then unhook it from the board.
 */
#include "trace/recorder.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <system_error>

#include "board/part.h"
#include "board/trace_wires.h"
#include "report/report.h"
#include "formats/pcap.h"
#include "formats/text.h"
#include "formats/vcd.h"

namespace trace {

namespace {

// The recorder's own file among the parts' files: the GUI queue belongs to the board program.
constexpr int kEventsPlace = 40;

// Indices of `items` ordered by their places, ties in the order they came.
template <class T>
std::vector<std::size_t> by_place(const std::vector<T>& items) {
  // Sorts indices, not items, so that positions already captured by callbacks stay valid: places
  // 40, 10, 40 give the order 1, 0, 2.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return items[a].place < items[b].place; });
  return order;
}

}  // namespace

struct Recorder::State {
  explicit State(const std::filesystem::path& d) : dir(d) {}

  struct Line {
    int place;
    std::string name;
    bool level;
    // Stays -1 until start() declares the signal; level changes reported before that are dropped.
    int signal = -1;
  };
  struct File {
    int place;
    std::string name;
    std::string start;  // written when the file is made
    bool frames;        // a packet capture
    std::uint32_t link_type;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<Pcap> pcap;
  };

  std::filesystem::path dir;
  // Made in start(), once every file is known and checked.
  std::unique_ptr<Sink> pins_file;
  std::unique_ptr<Vcd> vcd;
  std::vector<Line> lines;  // in the order offered
  std::vector<File> files;
  std::vector<std::size_t> file_order;  // by place, once made
  // Finishers run once, in finish(), while the files are still open. Detachers run on destruction,
  // or when construction fails.
  std::vector<std::function<void()>> finishers, detachers;
  bool open = true;

  // Makes every file in their order (the first that cannot be made throws, with nothing written
  // in those made before it), then starts them and pins.vcd.
  void start(const Recorder::CheckFiles& check) {
    file_order = by_place(files);
    if (check) {
      std::vector<std::string> paths = {(dir / "pins.vcd").string()};
      for (std::size_t i : file_order) paths.push_back((dir / files[i].name).string());
      check(paths);
    }
    pins_file = std::make_unique<Sink>((dir / "pins.vcd").string());
    vcd = std::make_unique<Vcd>(*pins_file);
    // Every sink is opened before any header or start text goes out, so a failure here leaves the
    // earlier files empty.
    for (std::size_t i : file_order) files[i].sink = std::make_unique<Sink>((dir / files[i].name).string());
    for (std::size_t i : file_order) {
      File& f = files[i];
      if (f.frames) f.pcap = std::make_unique<Pcap>(*f.sink, f.link_type);
      f.sink->write(f.start);
    }
    // Signals are declared in place order but stored in the slot of the offer, where the line's
    // callback looks. A VCD lists its signals ahead of the changes, so all are added before
    // start().
    for (std::size_t i : by_place(lines)) lines[i].signal = vcd->add(lines[i].name, lines[i].level);
    vcd->start();
  }
};

namespace {

// Exists only during the recorder's constructor. What it hands out refers to the state by weak
// pointer and index, since a pointer to an element would dangle once the vector grows.
class Wires : public sim::TraceWires {
 public:
  Wires(sim::Board& board, const std::shared_ptr<Recorder::State>& state) : TraceWires(board), state_(state) {}

  Level line(int place, std::string name, bool level) override {
    state_->lines.push_back({place, std::move(name), level});
    return [weak = std::weak_ptr(state_), i = state_->lines.size() - 1, &cpu = board().cpu()](sim::Time at, bool high) {
      if (auto st = weak.lock(); st && st->open && st->lines[i].signal >= 0) st->vcd->change(st->lines[i].signal, at, high, cpu.now());
    };
  }
  Text text(int place, std::string file, std::string start) override {
    state_->files.push_back({place, std::move(file), std::move(start), false, 0, nullptr, nullptr});
    // Unlike lines and frames, text does not look at `open`: a finisher can still write its last
    // lines after finish() has cleared it.
    return [weak = std::weak_ptr(state_), i = state_->files.size() - 1](std::string_view text) {
      if (auto st = weak.lock(); st && st->files[i].sink) st->files[i].sink->write(text);
    };
  }
  Frames frames(int place, std::string file, std::uint32_t link_type) override {
    state_->files.push_back({place, std::move(file), {}, true, link_type, nullptr, nullptr});
    return [weak = std::weak_ptr(state_), i = state_->files.size() - 1](sim::Time at, const std::vector<std::uint8_t>& f) {
      if (auto st = weak.lock(); st && st->open && st->files[i].pcap) st->files[i].pcap->frame(at, f);
    };
  }
  void on_finish(std::function<void()> fn) override { state_->finishers.push_back(std::move(fn)); }
  void on_detach(std::function<void()> fn) override { state_->detachers.push_back(std::move(fn)); }

 private:
  std::shared_ptr<Recorder::State> state_;
};

}  // namespace

Recorder::Recorder(sim::Board& board, const std::filesystem::path& dir, const CheckFiles& check) : board_(board) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The directory itself decides, not `ec`: one that already exists is fine, while a plain file of
  // that name is refused.
  if (!std::filesystem::is_directory(dir)) {
    throw Error("cannot make the trace directory " + dir.string() + (ec ? ": " + ec.message() : ""));
  }
  state_ = std::make_shared<State>(dir);
  Wires wires(board, state_);
  try {
    for (const sim::PartInfo& part : sim::registered_parts()) {
      if (part.trace != nullptr) part.trace(board, wires);
    }
    // The records the report keeps only the ends of: every message of the GUI event queue.
    auto events = wires.text(kEventsPlace, "events.log", "# board time (ms), kind, data words, dropped\n");
    board.on_gui_put([events](const sim::QueueRecord& p) {
      const auto e = report::gui_event(p);
      if (!e) return;
      char line[128];
      std::snprintf(line, sizeof line, "%s %s %u %u %u %u%s\n", milliseconds(p.at).c_str(), report::event_type_name(e->type),
                    e->data[0], e->data[1], e->data[2], e->data[3], e->dropped ? " dropped" : "");
      events(line);
    });
    wires.on_detach([&board] { board.on_gui_put(nullptr); });
    state_->start(check);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the hooks already placed on the
    // board are removed here.
    for (const auto& undo : state_->detachers) undo();
    throw;
  }
}

// The board must outlive the recorder, as a detacher calls it. Write errors are discarded here; a
// caller who wants them calls finish() first.
Recorder::~Recorder() {
  finish();
  for (const auto& undo : state_->detachers) undo();
}

std::vector<std::string> Recorder::finish() {
  State& s = *state_;
  std::vector<std::string> errors;
  if (!s.pins_file) return errors;  // never started
  // A second call skips the closing and returns the errors again.
  if (s.open) {
    s.open = false;
    s.vcd->finish();
    for (const auto& fn : s.finishers) fn();
    s.pins_file->close();
    for (std::size_t i : s.file_order) s.files[i].sink->close();
  }
  if (!s.pins_file->error().empty()) errors.push_back(s.pins_file->error());
  for (std::size_t i : s.file_order) {
    if (!s.files[i].sink->error().empty()) errors.push_back(s.files[i].sink->error());
  }
  return errors;
}

}  // namespace trace
