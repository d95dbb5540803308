/*
 * Turns YAML text into a Scenario. load_file reads the whole file and passes it to load_text,
 * which parses the YAML and hands the root to parse(). That reads "run" and "setup" itself and
 * offers every other section to the registered board parts, which write into the shared
 * BoardConfig. Keys left out keep the defaults of Scenario.
 */
#include "scenario/scenario.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <sstream>

namespace scenario {

namespace {

// Set-up routines whose driver calls are made to fail: shared by every part's drivers.
void read_setup(Reader& top, Scenario& s) {
  // A missing section leaves the set of failing routines as it was.
  YAML::Node n = top.get("setup");
  if (!n) return;
  Reader r(n, top.file(), "setup");
  YAML::Node fail = r.get("fail");
  if (fail) {
    if (!fail.IsSequence()) r.fail(fail, "setup.fail", "expected a list of set-up routine names");
    for (const auto& f : fail) {
      if (!f.IsScalar()) r.fail(f, "setup.fail", "expected a set-up routine's name, not a list or a mapping");
      const std::string name = f.as<std::string>();
      // rfind with position 0 is a prefix test, so "MX_GPIO_Init" passes while "my_MX_GPIO_Init"
      // does not.
      const bool known = name.rfind("MX_", 0) == 0 || name == "SystemClock_Config" ||
                         name == "PeriphCommonClock_Config" || name.rfind("HAL_", 0) == 0;
      if (!known) r.fail(f, "setup.fail", "'" + name + "' is not a set-up routine (MX_..., SystemClock_Config, HAL_..._MspInit)");
      s.board.failing_setup.insert(name);
    }
  }
  r.finish();
}

// One top-level Reader serves all sections, and its finish() has to come last, after every part
// has asked for its keys.
Scenario parse(const YAML::Node& root, const std::string& name) {
  Scenario s;
  Reader top(root, name, "");
  YAML::Node run = top.get("run");
  if (run) {
    Reader r(run, name, "run");
    if (auto until = r.scalar<double>("until")) {
      // Zero is refused, 86400 (one day) is accepted. The node is fetched again so that the error
      // can point at it.
      if (*until <= 0.0 || *until > 86400.0) r.fail(r.get("until"), "run.until", "must be between 0 and 86400 seconds");
      s.until_s = *until;
    }
    r.finish();
  }
  read_setup(top, s);
  // Every other section belongs to a part of the board, which reads it.
  for (const sim::PartInfo& part : sim::registered_parts()) {
    for (const sim::ScenarioSection& section : part.sections) {
      // Sections are looked up in the order the parts are registered, not in file order.
      YAML::Node n = top.get(section.key);
      if (!n) continue;
      Reader r(n, name, section.key);
      section.read(r, s.board);
      r.finish();
    }
  }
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
  try {
    return parse(root, name);
  } catch (const YAML::Exception& e) {
    // A shape no section's reader checked for is still the file's fault, not the command's.
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
}

// The path doubles as the name shown in error messages.
Scenario load_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error(path + ": cannot read the scenario file");
  std::stringstream ss;
  ss << in.rdbuf();
  return load_text(ss.str(), path);
}

}  // namespace scenario
