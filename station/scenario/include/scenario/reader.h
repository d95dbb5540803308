// Reading a scenario file's mappings: each section of the file is read by the part of the board it
// configures, with the same checks and the same messages ("FILE:LINE: key 'K': what is wrong").
#pragma once

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sim/input_file.h"

namespace scenario {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files a scenario names, gathered while it is read (load_text gathers them): each file read
// is an input of the run, which no output may be.
struct NamedFiles {
  std::vector<std::string> read;
  // Names given relative to the scenario's folder: the full key and the path it names.
  std::vector<std::pair<std::string, std::string>> relative;
  // What the files read take in memory, together.
  std::uint64_t bytes = 0;
};

// The most memory the files a scenario names may take once read (samples, pixels), together: as
// much as the largest WAV source alone. A short scenario that names a large picture many times
// is refused at the name that passes it.
inline constexpr std::uint64_t kMaxInputBytes = 512ull << 20;
inline NamedFiles*& named_files() {
  thread_local NamedFiles* files = nullptr;
  return files;
}

// A mapping whose keys are checked: every key must be one this reader knows.
class Reader {
 public:
  Reader(const YAML::Node& node, std::string file, std::string path)
      : node_(node), file_(std::move(file)), path_(std::move(path)) {
    if (node_ && !node_.IsNull() && !node_.IsMap()) fail(node_, path_, "expected a mapping");
  }

  [[noreturn]] void fail(const YAML::Node& at, const std::string& key, const std::string& what) const {
    std::ostringstream msg;
    msg << file_ << ":" << (at.Mark().line >= 0 ? at.Mark().line + 1 : 0) << ": key '" << key << "': " << what;
    throw Error(msg.str());
  }

  std::string key(const std::string& k) const { return path_.empty() ? k : path_ + "." + k; }

  YAML::Node get(const std::string& k) {
    known_.insert(k);
    if (!node_ || !node_.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    const YAML::Node& map = node_;  // reading a const node never adds the key
    return map[k];
  }

  template <typename T>
  std::optional<T> scalar(const std::string& k) {
    YAML::Node v = get(k);
    if (!v) return std::nullopt;
    if (!v.IsScalar()) fail(v, key(k), "expected a single value");
    std::optional<T> out;
    try {
      out = v.as<T>();
    } catch (const YAML::Exception&) {
      fail(v, key(k), "cannot read '" + v.Scalar() + "' as " + type_name<T>());
    }
    // .nan compares false with every bound and .inf overflows board time: no range check would see them.
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(*out)) fail(v, key(k), "'" + v.Scalar() + "' is not a finite number");
    }
    return out;
  }

  std::optional<std::string> choice(const std::string& k, std::initializer_list<const char*> allowed) {
    auto v = scalar<std::string>(k);
    if (!v) return v;
    std::string list;
    for (const char* a : allowed) {
      if (*v == a) return v;
      list += list.empty() ? a : std::string(", ") + a;
    }
    fail(get(k), key(k), "unknown value '" + *v + "' (expected one of: " + list + ")");
  }

  // Keys that another key of this mapping leaves without effect (`because` says which, and how):
  // each one given is refused rather than read and never used.
  void refuse_voided(std::initializer_list<const char*> keys, const std::string& because) {
    for (const char* k : keys) {
      if (YAML::Node v = get(k)) fail(v, key(k), "has no effect " + because);
    }
  }
  // The same for `k` given with one of `values`.
  void refuse_voided(const char* k, std::initializer_list<const char*> values, const std::string& because) {
    YAML::Node v = get(k);
    if (!v || !v.IsScalar()) return;
    for (const char* value : values) {
      if (v.Scalar() == value) fail(v, key(k), "'" + v.Scalar() + "' has no effect " + because);
    }
  }

  // Call after reading: any key not read is unknown.
  void finish() const {
    if (!node_ || !node_.IsMap()) return;
    for (const auto& kv : node_) {
      // A complex key (`? [a, b]`) names nothing this reader knows.
      if (!kv.first.IsScalar()) fail(kv.first, key("?"), "a key must be a name, not a list or a mapping");
      const std::string k = kv.first.Scalar();
      if (known_.count(k) == 0) fail(kv.first, key(k), "unknown key");
    }
  }

  const std::string& file() const { return file_; }

  // A file the scenario names: a relative path is taken from the scenario file's folder.
  std::string beside(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::path(file_).parent_path() / p;
    return p.string();
  }

  // A file the run reads, named under `k` (or by the item `at` of the list under `k`): taken from
  // the scenario file's folder and refused unless it is a regular file. Its type is looked up
  // without opening it, so that a FIFO is named here rather than waited on before the board starts.
  std::optional<std::string> input_file(const std::string& k) {
    YAML::Node v = get(k);
    if (!v) return std::nullopt;
    return input_file_at(v, key(k));
  }
  std::string input_file_at(const YAML::Node& at, const std::string& full_key) const {
    if (!at.IsScalar()) fail(at, full_key, "expected a file name");
    if (at.Scalar().empty()) fail(at, full_key, "empty: expected a file name");
    const std::string path = beside(at.Scalar());
    if (const std::string why = sim::not_a_regular_file(path); !why.empty()) fail(at, full_key, why);
    if (NamedFiles* files = named_files()) {
      files->read.push_back(path);
      if (std::filesystem::path(at.Scalar()).is_relative()) files->relative.emplace_back(full_key, path);
    }
    return path;
  }

  // Counts `bytes` of memory that the file named at `at` takes once read against kMaxInputBytes.
  void charge(const YAML::Node& at, const std::string& full_key, std::uint64_t bytes) const {
    NamedFiles* files = named_files();
    if (files == nullptr) return;
    files->bytes += bytes;
    if (files->bytes > kMaxInputBytes) {
      fail(at, full_key, "the files this scenario reads would take more than " + std::to_string(kMaxInputBytes >> 20) +
                             " MiB of memory together (" + std::to_string(files->bytes >> 20) + " MiB with this one)");
    }
  }

  // A file the run writes, named under `k`: taken from the scenario file's folder. Reading the
  // scenario creates nothing: whether the file could be written is looked up (the command checks
  // every output again, against the inputs and the other outputs, before the board starts).
  std::optional<std::string> output_file(const std::string& k) {
    YAML::Node v = get(k);
    if (!v) return std::nullopt;
    if (!v.IsScalar()) fail(v, key(k), "expected a file name");
    if (v.Scalar().empty()) fail(v, key(k), "empty: expected a file name");
    const std::string path = beside(v.Scalar());
    if (const std::string why = sim::cannot_write(path); !why.empty()) fail(v, key(k), "cannot write " + path + ": " + why);
    if (NamedFiles* files = named_files(); files != nullptr && std::filesystem::path(v.Scalar()).is_relative()) {
      files->relative.emplace_back(key(k), path);
    }
    return path;
  }

 private:
  template <typename T>
  static const char* type_name() {
    if constexpr (std::is_same_v<T, double>) return "a number";
    if constexpr (std::is_same_v<T, int>) return "a whole number";
    if constexpr (std::is_same_v<T, bool>) return "true or false";
    return "text";
  }

  YAML::Node node_;
  std::string file_;
  std::string path_;
  std::set<std::string> known_;
};

// A number that must lie in [lo, hi]. The message says "must be `what`", and names the bound the
// value crossed when `what` does not ("0 or more" for a value past the upper bound).
template <typename T>
std::optional<T> bounded(Reader& r, const std::string& k, T lo, T hi, const std::string& what) {
  auto v = r.scalar<T>(k);
  if (v && (*v < lo || *v > hi)) {
    std::ostringstream bound;
    bound.precision(15);
    bound << (*v < lo ? lo : hi);
    std::string message = "must be " + what;
    if (what.find(bound.str()) == std::string::npos) message += (*v < lo ? "; at least " : "; at most ") + bound.str();
    r.fail(r.get(k), r.key(k), message);
  }
  return v;
}

// The shortest period at which the world may repeat anything at the board (a frame, a message, a
// burst on a line): each costs the host its events, and faster periods cost seconds of host time
// per board second. It also keeps every period whole and above 0 in nanoseconds of board time.
inline constexpr double kMinPeriodMs = 0.1;

// A period in milliseconds under `k`: 0 meaning `zero` ("none", "once"), or from `floor_ms` (at
// least kMinPeriodMs; more when one item takes longer than that on its wire, `floor_why`) to `hi_ms`.
inline std::optional<double> period_ms(Reader& r, const std::string& k, double hi_ms, const std::string& zero,
                                       double floor_ms = kMinPeriodMs, const std::string& floor_why = "") {
  auto v = r.scalar<double>(k);
  if (!v || *v == 0.0) return v;
  floor_ms = std::max(floor_ms, kMinPeriodMs);
  if (*v < floor_ms || *v > hi_ms) {
    std::ostringstream what;
    what.precision(10);
    what << "must be 0 (" << zero << ") or " << floor_ms << " to " << hi_ms << " ms"
         << (floor_why.empty() || floor_ms == kMinPeriodMs ? "" : " (" + floor_why + ")");
    r.fail(r.get(k), r.key(k), what.str());
  }
  return v;
}

// A stretch of board time, `{from_ms: 0, until_ms: N}` under `key` (nothing when the key is absent):
// `until_ms` must be given and later than `from_ms`.
struct Window {
  double from_ms = 0.0, until_ms = 0.0;
};
inline std::optional<Window> read_window(Reader& r, const std::string& key) {
  YAML::Node node = r.get(key);
  if (!node) return std::nullopt;
  Reader w(node, r.file(), r.key(key));
  Window out;
  if (auto v = bounded<double>(w, "from_ms", 0.0, 86400000.0, "0 or more")) out.from_ms = *v;
  auto until = bounded<double>(w, "until_ms", 0.0, 86400000.0, "0 or more");
  if (!until) w.fail(node, w.key("until_ms"), "missing (when the stretch ends)");
  if (*until <= out.from_ms) w.fail(w.get("until_ms"), w.key("until_ms"), "must be later than from_ms");
  out.until_ms = *until;
  w.finish();
  return out;
}

// A list under `key` whose items are mappings read by `item`.
template <typename F>
void read_list(Reader& r, const std::string& key, F item) {
  YAML::Node list = r.get(key);
  if (!list) return;
  if (!list.IsSequence()) r.fail(list, r.key(key), "expected a list");
  for (std::size_t i = 0; i < list.size(); ++i) {
    Reader e(list[i], r.file(), r.key(key) + "[" + std::to_string(i) + "]");
    item(e, list[i]);
    e.finish();
  }
}

}  // namespace scenario
