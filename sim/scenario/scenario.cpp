#include "scenario/scenario.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <set>
#include <sstream>

namespace scenario {

namespace {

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
    try {
      return v.as<T>();
    } catch (const YAML::Exception&) {
      fail(v, key(k), "cannot read '" + v.Scalar() + "' as " + type_name<T>());
    }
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

  // Call after reading: any key not read is unknown.
  void finish() const {
    if (!node_ || !node_.IsMap()) return;
    for (const auto& kv : node_) {
      const std::string k = kv.first.as<std::string>();
      if (known_.count(k) == 0) fail(kv.first, key(k), "unknown key");
    }
  }

  const std::string& file() const { return file_; }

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

void read_fixture(Reader& top, Scenario& s) {
  YAML::Node fixture = top.get("fixture");
  if (!fixture) return;
  Reader r(fixture, top.file(), "fixture");
  YAML::Node faults = r.get("faults");
  if (faults) {
    if (!faults.IsSequence()) r.fail(faults, "fixture.faults", "expected a list");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      const std::string path = "fixture.faults[" + std::to_string(i) + "]";
      Reader f(faults[i], top.file(), path);
      world::PairFault pf;
      const auto pair = f.scalar<int>("pair");
      if (!pair) f.fail(faults[i], path + ".pair", "missing (0 to 14)");
      if (*pair < 0 || *pair > 14) f.fail(f.get("pair"), path + ".pair", "must be 0 to 14");
      pf.pair = *pair;
      const auto kind = f.choice("fault", {"open", "short-supply", "short-ground", "analog"});
      if (!kind) f.fail(faults[i], path + ".fault", "missing");
      if (*kind == "open") pf.kind = world::PairFault::Kind::Open;
      if (*kind == "short-supply") pf.kind = world::PairFault::Kind::ShortSupply;
      if (*kind == "short-ground") pf.kind = world::PairFault::Kind::ShortGround;
      if (*kind == "analog") {
        pf.kind = world::PairFault::Kind::Analog;
        // The held level as a voltage, or as the converter's 16-bit reading of it.
        const auto volts = f.scalar<double>("volts");
        const auto counts = f.scalar<int>("counts");
        if (volts.has_value() == counts.has_value()) {
          f.fail(faults[i], path + ".volts", "give either volts (0 to 3.3) or counts (0 to 65535)");
        }
        if (volts && (*volts < 0.0 || *volts > 3.3)) f.fail(f.get("volts"), path + ".volts", "must be 0 to 3.3");
        if (counts && (*counts < 0 || *counts > 65535)) f.fail(f.get("counts"), path + ".counts", "must be 0 to 65535");
        pf.volts = volts ? *volts : *counts * 3.3 / 65535.0;
      }
      f.finish();
      s.board.fixture_faults.push_back(pf);
    }
  }
  r.finish();
}

void read_sdram(Reader& top, Scenario& s) {
  YAML::Node n = top.get("sdram");
  if (!n) return;
  Reader r(n, top.file(), "sdram");
  const auto fault = r.choice("fault", {"none", "absent", "stuck-bit"});
  auto& cfg = s.board.sdram;
  if (fault == "absent") cfg.kind = dev::Sdram::Fault::Absent;
  if (fault == "stuck-bit") cfg.kind = dev::Sdram::Fault::StuckBit;
  if (auto bit = r.scalar<int>("bit")) {
    if (*bit < 0 || *bit > 15) r.fail(r.get("bit"), "sdram.bit", "must be 0 to 15 (the 16 data lines)");
    cfg.bit = *bit;
  }
  if (auto stuck = r.choice("stuck", {"low", "high"})) cfg.stuck_high = *stuck == "high";
  if (auto v = r.scalar<unsigned long long>("bus_value")) {
    if (*v > 0xFFFFFFFFull) r.fail(r.get("bus_value"), "sdram.bus_value", "must fit 32 bits");
    cfg.absent_value = static_cast<std::uint32_t>(*v);
  }
  r.finish();
}

void read_qspi(Reader& top, Scenario& s) {
  YAML::Node n = top.get("qspi");
  if (!n) return;
  Reader r(n, top.file(), "qspi");
  if (auto refuse = r.scalar<bool>("refuse_mapping")) s.board.qspi_refuse = *refuse;
  r.finish();
}

void read_setup(Reader& top, Scenario& s) {
  YAML::Node n = top.get("setup");
  if (!n) return;
  Reader r(n, top.file(), "setup");
  YAML::Node fail = r.get("fail");
  if (fail) {
    if (!fail.IsSequence()) r.fail(fail, "setup.fail", "expected a list of set-up routine names");
    for (const auto& f : fail) {
      const std::string name = f.as<std::string>();
      const bool known = name.rfind("MX_", 0) == 0 || name == "SystemClock_Config" ||
                         name == "PeriphCommonClock_Config" || name.rfind("HAL_", 0) == 0;
      if (!known) r.fail(f, "setup.fail", "'" + name + "' is not a set-up routine (MX_..., SystemClock_Config, HAL_..._MspInit)");
      s.board.failing_setup.insert(name);
    }
  }
  r.finish();
}

Scenario parse(const YAML::Node& root, const std::string& name) {
  Scenario s;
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
  read_fixture(top, s);
  read_sdram(top, s);
  read_qspi(top, s);
  read_setup(top, s);
  top.finish();
  return s;
}

}  // namespace

Scenario load_text(const std::string& text, const std::string& name) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  return parse(root, name);
}

Scenario load_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error(path + ": cannot read the scenario file");
  std::stringstream ss;
  ss << in.rdbuf();
  return load_text(ss.str(), path);
}

}  // namespace scenario
