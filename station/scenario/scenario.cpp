#include "scenario/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <optional>
#include <set>
#include <vector>

namespace scenario {

namespace {

// The set-up routines of the parts' drivers: those that `setup.fail` can make fail, and those
// that make no driver call whose failure they check.
struct SetupRoutines {
  std::set<std::string> failable, unchecked;
};
const SetupRoutines& setup_routines() {
  static const SetupRoutines routines = [] {
    SetupRoutines r;
    for (const sim::PartInfo& part : sim::registered_parts()) {
      r.failable.insert(part.fail.setup.begin(), part.fail.setup.end());
      r.unchecked.insert(part.fail.setup_unchecked.begin(), part.fail.setup_unchecked.end());
    }
    return r;
  }();
  return routines;
}

// Set-up routines whose driver calls are made to fail: shared by every part's drivers.
void read_setup(Reader& top, Scenario& s) {
  YAML::Node n = top.get("setup");
  if (!n) return;
  Reader r(n, top.file(), "setup");
  YAML::Node fail = r.get("fail");
  if (fail) {
    if (!fail.IsSequence()) r.fail(fail, "setup.fail", "expected a list of set-up routine names");
    for (const auto& f : fail) {
      if (!f.IsScalar()) r.fail(f, "setup.fail", "expected a set-up routine's name, not a list or a mapping");
      const std::string name = f.Scalar();
      if (setup_routines().unchecked.count(name) != 0) {
        r.fail(f, "setup.fail", "'" + name + "' makes no driver call whose failure it checks");
      }
      if (setup_routines().failable.count(name) == 0) {
        r.fail(f, "setup.fail",
               "'" + name + "' is not a set-up routine that can fail (SystemClock_Config, PeriphCommonClock_Config, "
               "MX_..._Init, QSPI_Flash_Map, HAL_..._MspInit)");
      }
      s.board.failing_setup.insert(name);
    }
  }
  r.finish();
}

// The driver calls the running tasks make and look at (or whose failure they show), as the parts
// declare them: for each, the board functions that make it and the names the fault handler may
// give each of them.
using Callers = std::map<std::string, std::set<std::string>>;
const std::map<std::string, Callers>& runtime_calls() {
  static const std::map<std::string, Callers> calls = [] {
    std::map<std::string, Callers> all;
    for (const sim::PartInfo& part : sim::registered_parts()) {
      for (const sim::DriverCall& c : part.fail.calls) {
        for (const auto& [routine, names] : c.made_in) all[c.call][routine].insert(names.begin(), names.end());
      }
    }
    return all;
  }();
  return calls;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Driver calls of the running tasks made to fail: {call, in, from_ms, times}.
void read_driver(Reader& top, Scenario& s) {
  YAML::Node n = top.get("driver");
  if (!n) return;
  Reader r(n, top.file(), "driver");
  scenario::read_list(r, "fail", [&](Reader& e, const YAML::Node& at) {
    dev::Devices::FailingCall f;
    auto call = e.scalar<std::string>("call");
    if (!call) e.fail(at, e.key("call"), "missing (a driver call such as HAL_FDCAN_Start)");
    const auto known = runtime_calls().find(*call);
    if (known == runtime_calls().end()) {
      std::vector<std::string> names;
      for (const auto& [name, callers] : runtime_calls()) names.push_back(name);
      e.fail(e.get("call"), e.key("call"), "'" + *call + "' is not a driver call the running tasks make: " + joined(names));
    }
    f.call = *call;
    if (auto in = e.scalar<std::string>("in")) {
      const auto routine = known->second.find(*in);
      if (routine == known->second.end()) {
        std::vector<std::string> names;
        for (const auto& [name, symbols] : known->second) names.push_back(name);
        e.fail(e.get("in"), e.key("in"), "'" + *in + "' does not make " + *call + " (made by: " + joined(names) + ")");
      }
      f.callers = routine->second;
    } else {
      for (const auto& [name, symbols] : known->second) f.callers.insert(symbols.begin(), symbols.end());
    }
    if (auto ms = bounded<double>(e, "from_ms", 0.0, 86400000.0, "0 to 86400000")) {
      f.from = static_cast<std::uint64_t>(std::llround(*ms * 1e6));
    }
    if (auto t = bounded<std::int64_t>(e, "times", 1, 1000000000, "1 or more (leave it out: every call)")) {
      f.times = static_cast<std::uint32_t>(*t);
    }
    s.board.failing_calls.push_back(f);
  });
  r.finish();
}

std::string at_line(const std::string& file, const YAML::Mark& m) {
  return file + ":" + std::to_string(m.line >= 0 ? m.line + 1 : 0) + ": ";
}
std::string at_line(const std::string& file, const YAML::Node& n) { return at_line(file, n.Mark()); }

// Where the text's second document starts, if it has one. yaml-cpp's LoadAll is not used: a ','
// outside any collection makes it return empty documents without end.
std::optional<YAML::Mark> second_document(const std::string& text) {
  struct Starts : YAML::EventHandler {
    std::optional<YAML::Mark> last;
    void OnDocumentStart(const YAML::Mark& m) override { last = m; }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
  } starts;
  std::istringstream in(text);
  YAML::Parser parser(in);
  if (!parser.HandleNextDocument(starts)) return std::nullopt;
  starts.last.reset();
  if (!parser.HandleNextDocument(starts)) return std::nullopt;
  return starts.last ? starts.last : YAML::Mark();
}

// Values a file may stand for: aliases repeat a value without repeating its text, and a few
// lines of nested aliases would otherwise stand for more values than memory holds.
constexpr std::size_t kMaxValues = 1000000;

// yaml-cpp keeps the first of two equal keys and drops the second unseen: every mapping of the
// file is checked here, before a section reads it.
void check_keys(const YAML::Node& n, const std::string& path, const std::string& file, std::size_t& values) {
  if (++values > kMaxValues) {
    throw Error(at_line(file, n) + "more than " + std::to_string(kMaxValues) + " values (aliases repeat them)");
  }
  if (n.IsMap()) {
    std::set<std::string> seen;
    for (const auto& kv : n) {
      if (!kv.first.IsScalar()) continue;  // the section's reader names it
      const std::string key = path.empty() ? kv.first.Scalar() : path + "." + kv.first.Scalar();
      if (!seen.insert(kv.first.Scalar()).second) throw Error(at_line(file, kv.first) + "key '" + key + "': given twice");
      check_keys(kv.second, key, file, values);
    }
  } else if (n.IsSequence()) {
    std::size_t i = 0;
    for (const auto& item : n) check_keys(item, path + "[" + std::to_string(i++) + "]", file, values);
  }
}

Scenario parse(const YAML::Node& root, const std::string& name) {
  Scenario s;
  NamedFiles files;
  struct Gathering {
    explicit Gathering(NamedFiles* f) { named_files() = f; }
    ~Gathering() { named_files() = nullptr; }
  } gathering(&files);
  Reader top(root, name, "");
  YAML::Node run = top.get("run");
  if (run) {
    Reader r(run, name, "run");
    if (auto until = r.scalar<double>("until")) {
      if (*until <= 0.0 || *until > 86400.0) r.fail(r.get("until"), "run.until", "must be between 0 and 86400 seconds");
      s.until_s = *until;
    }
    r.finish();
  }
  read_setup(top, s);
  read_driver(top, s);
  if (YAML::Node e = top.get("expect")) {
    Reader r(e, name, "expect");
    s.expect = read_expect(r);
    r.finish();
  }
  // Every other section belongs to a part of the board, which reads it.
  for (const sim::PartInfo& part : sim::registered_parts()) {
    for (const sim::ScenarioSection& section : part.sections) {
      YAML::Node n = top.get(section.key);
      if (!n) continue;
      Reader r(n, name, section.key);
      section.read(r, s.board);
      r.finish();
    }
  }
  top.finish();
  s.inputs = std::move(files.read);
  s.relative_files = std::move(files.relative);
  return s;
}

}  // namespace

Scenario load_text(const std::string& text, const std::string& name) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
    // One scenario per file: a second document would be read by nobody.
    if (const auto second = second_document(text)) {
      throw Error(at_line(name, *second) + "a second YAML document: a scenario file holds one");
    }
  } catch (const YAML::ParserException& e) {
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  try {
    std::size_t values = 0;
    check_keys(root, "", name, values);
    return parse(root, name);
  } catch (const YAML::Exception& e) {
    // A shape no section's reader checked for is still the file's fault, not the command's.
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
}

Scenario load_file(const std::string& path) {
  // Non-blocking, so that opening a FIFO with no writer returns at once and is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error(path + ": cannot read the scenario file");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw Error(path + ": not a regular file (a scenario is read whole before the board starts)");
  }
  const std::string too_large =
      path + ": larger than " + std::to_string(kMaxFileBytes / 1024) + " KiB, the most a scenario file may hold";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) throw Error(too_large);
  // The file may grow while it is read: never read more than the limit.
  std::string text(kMaxFileBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(path + ": cannot read the scenario file");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxFileBytes) throw Error(too_large);
  text.resize(got);
  return load_text(text, path);
}

}  // namespace scenario
