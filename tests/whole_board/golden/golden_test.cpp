// Runs each file of scenarios/ as a user would and compares what it produced with the kept copy.
// kept.txt says which files and which report sections each scenario keeps; with
// BT_GOLDEN_REFRESH=1 in the environment the test writes those and removes the rest instead (see
// tools/refresh-golden.sh).
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_board.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, with no error; run_scenario uses this to
// tell that no report was written. Binary mode keeps the PNG and any carriage returns byte for
// byte.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Only the exact value 1 switches to writing; unset, empty or any other value leaves the test
// comparing.
bool refreshing() {
  const char* v = std::getenv("BT_GOLDEN_REFRESH");
  return v != nullptr && std::string(v) == "1";
}

std::vector<std::string> scenario_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(BT_SCENARIOS_DIR)) {
    if (e.path().extension() == ".yaml") names.push_back(e.path().stem().string());
  }
  // directory_iterator gives no fixed order. Sorting makes the test order stable, and the
  // binary_search in the GoldenTable test depends on it.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- kept.txt -------------------------------------------------------------------------------

const std::set<std::string> kOutputFiles = {"console.txt", "exit_status", "junit.xml", "report.json", "screen.png"};

// One pattern line of kept.txt. `parts` stays empty for both `all` and `-`; only the `all` flag
// tells them apart.
struct Row {
  int line = 0;
  std::string pattern;
  bool all = false;
  std::vector<std::string> parts;  // file names and report sections, besides the base
};

// The parsed kept.txt. Rows stay in file order because the first match decides. A faulty row may
// still be stored next to its error, so the tables are used only once `errors` is found empty.
struct KeepTable {
  std::vector<std::string> base;
  std::vector<Row> rows;
  std::vector<std::string> errors;  // "kept.txt:LINE: what is wrong"
};

// What one scenario keeps: the files of expected/<scenario>/, and the report's sections when it
// is not kept whole.
struct Kept {
  // Points into the KeepTable's rows, so that table must outlive this object and must not grow
  // meanwhile.
  const Row* row = nullptr;
  std::set<std::string> files;
  bool whole_report = false;
  std::vector<std::string> sections;
};

// A dot never matches, so a mistyped file name such as `screen.pgn` is turned down instead of
// passing for a section, while `rows` and `screen/ping` are accepted.
bool is_section(const std::string& token) {
  static const std::regex section("[a-z_][a-z0-9_]*(/[A-Za-z0-9_]+)*");
  return std::regex_match(token, section);
}

KeepTable read_keep_table(const std::string& text) {
  KeepTable t;
  std::istringstream in(text);
  std::string line;
  bool have_base = false;
  for (int n = 1; std::getline(in, line); ++n) {
    // Without a '#', find gives npos and substr keeps the whole line. Blank and comment-only lines
    // are skipped below but still counted in n, so errors carry the real line number.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const auto error = [&](const std::string& what) {
      t.errors.push_back("kept.txt:" + std::to_string(n) + ": " + what);
    };
    std::vector<std::string> parts(w.begin() + 1, w.end());
    // Leaving the row here also guarantees that parts.front() further down has an element to read.
    if (parts.empty()) {
      error("`" + w[0] + "` keeps nothing: write `-` for the base alone");
      continue;
    }
    for (const auto& p : parts) {
      // `all` also fits the section pattern, so it has to be recognised as a special word before
      // that check.
      const bool word = p == "all" || p == "-";
      if (word && (parts.size() > 1 || w[0] == "base")) error("`" + p + "` stands alone in a row of its own");
      if (!word && kOutputFiles.count(p) == 0 && !is_section(p)) error("`" + p + "` is neither a file nor a report section");
      // report.json is a known output file and passes the check above. If let through, kept_for
      // would add the file without any section and the kept report would be an empty object.
      if (p == "report.json") error("name report sections, not report.json");
    }
    // The base row may stand anywhere in the file, since it is joined to the other rows only in
    // kept_for, after the whole table is read.
    if (w[0] == "base") {
      if (have_base) error("a second base");
      have_base = true;
      t.base = parts;
      continue;
    }
    Row r;
    r.line = n;
    r.pattern = w[0];
    // Looking at the first word is enough: `all` or `-` next to other words has already been
    // reported as an error.
    r.all = parts.front() == "all";
    if (parts.front() != "all" && parts.front() != "-") r.parts = parts;
    t.rows.push_back(r);
  }
  if (!have_base) t.errors.push_back("kept.txt: no base row");
  return t;
}

// Read once per process, so every test sees the same Row addresses; Kept::row and the set of
// deciding rows rely on that.
const KeepTable& keep_table() {
  static const KeepTable t = read_keep_table(read_all(BT_GOLDEN_RULES));
  return t;
}

// The first row whose pattern matches the name.
const Row* row_for(const KeepTable& t, const std::string& name) {
  // fnmatch returns 0 on a match. A specific row such as `a-one` must stand above `a-*`, or it is
  // never reached.
  for (const auto& r : t.rows) {
    if (fnmatch(r.pattern.c_str(), name.c_str(), 0) == 0) return &r;
  }
  return nullptr;
}

// Works out what a scenario keeps: nothing when no row matches, everything for `all`, otherwise
// the base plus the row's own parts. With base `console.txt rows` and row `screen.png`, the files
// are console.txt, report.json and screen.png, and the only section is `rows`.
std::optional<Kept> kept_for(const KeepTable& t, const std::string& name) {
  const Row* row = row_for(t, name);
  if (row == nullptr) return std::nullopt;
  Kept k;
  k.row = row;
  if (row->all) {
    k.files = kOutputFiles;
    k.whole_report = true;
    return k;
  }
  std::vector<std::string> parts = t.base;
  parts.insert(parts.end(), row->parts.begin(), row->parts.end());
  for (const auto& p : parts) {
    if (kOutputFiles.count(p) != 0) {
      k.files.insert(p);
    } else {
      // Any section brings in report.json; the set absorbs the repeats when there are several.
      k.files.insert("report.json");
      k.sections.push_back(p);
    }
  }
  return k;
}

// ---- one run --------------------------------------------------------------------------------

struct Outputs {
  int exit_code = -1;
  std::map<std::string, std::string> files;  // every output file, the report as kept whole
  nlohmann::json report;                     // without its wall time; null when none was written
};

// One space of indent puts each value on its own line, and nlohmann::json sorts object keys, so
// equal reports give equal text whatever order they were written in.
std::string kept_json(const nlohmann::json& j) { return j.dump(1) + "\n"; }

// Runs boardtest on one scenario in a fresh temporary directory and loads all its outputs into
// memory, so the directory can go before the comparison starts.
Outputs run_scenario(const std::string& name) {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/bt-golden-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path scenario = fs::path(BT_SCENARIOS_DIR) / (name + ".yaml");
  const std::vector<std::string> args = {"--scenario", scenario.string(),
                                         "--report", (dir / "report.json").string(),
                                         "--junit", (dir / "junit.xml").string(),
                                         "--screenshot", (dir / "screen.png").string(),
                                         "--quiet"};
  Outputs o;
  o.exit_code = bt_test::exec_boardtest(args, dir / "stdout", dir / "stderr");
  o.files["console.txt"] = read_all(dir / "stdout");
  o.files["exit_status"] = std::to_string(o.exit_code) + "\n";
  o.files["junit.xml"] = read_all(dir / "junit.xml");
  o.files["screen.png"] = read_all(dir / "screen.png");
  const std::string json = read_all(dir / "report.json");
  o.files["report.json"] = "";
  // Without a report, `report` stays null: report_part then lists each section as missing, and the
  // check for `expect` fails.
  if (!json.empty()) {
    o.report = nlohmann::json::parse(json);
    // The time a run takes varies, so keeping it would make equal runs differ.
    o.report.erase("wall_time_ms");
    o.files["report.json"] = kept_json(o.report);
  }
  // Statuses 0 and 1 both count as a finished run and are compared through exit_status. For
  // others, stderr is quoted here because the directory is deleted next; the failure is not fatal,
  // so that clean-up still happens.
  if (o.exit_code != 0 && o.exit_code != 1) {
    ADD_FAILURE() << name << ": exit status " << o.exit_code << "\n" << read_all(dir / "stderr");
  }
  fs::remove_all(dir);
  return o;
}

// The kept sections of the report, pretty-printed so that a difference reads as a line in a diff;
// the sections the report lacks go to `missing`.
std::string report_part(const nlohmann::json& report, const std::vector<std::string>& sections,
                        std::vector<std::string>& missing) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& s : sections) {
    const nlohmann::json::json_pointer at("/" + s);
    // The is_object test covers the null report of a run that wrote none.
    if (report.is_object() && report.contains(at)) {
      // Assigning through the pointer creates the parents on the way: `screen/ping` yields a
      // `screen` object holding `ping` alone, without its siblings.
      out[at] = report[at];
    } else {
      missing.push_back(s);
    }
  }
  return kept_json(out);
}

// ---- differences ----------------------------------------------------------------------------

std::string shown(std::string line) {
  std::string s;
  for (char c : line.substr(0, 200)) s += c == '\r' ? std::string("\\r") : std::string(1, c);
  return s;
}

// The first value where two reports differ, as a JSON pointer.
std::string first_json_difference(const nlohmann::json& a, const nlohmann::json& b, const std::string& at = "") {
  if (a.type() != b.type()) return at.empty() ? "/" : at;
  if (a.is_object()) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
      // Both objects iterate in sorted key order, so at the first mismatch the smaller key is the
      // one the other side lacks: with keys a, c against a, b, c this gives /b.
      if (i.key() != j.key()) return at + "/" + std::min(i.key(), j.key());
      if (*i != *j) return first_json_difference(*i, *j, at + "/" + i.key());
    }
    if (i != a.end()) return at + "/" + i.key();
    if (j != b.end()) return at + "/" + j.key();
    return at;
  }
  if (a.is_array()) {
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
      if (a[k] != b[k]) return first_json_difference(a[k], b[k], at + "/" + std::to_string(k));
    }
    // All shared elements are equal, so the arrays differ in length; the index is that of the
    // first extra element, /2 for sizes 2 and 3.
    return at + "/" + std::to_string(std::min(a.size(), b.size()));
  }
  return at.empty() ? "/" : at;
}

// Where two texts first differ: the line, as kept and as now.
std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (std::size_t n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    // getline drops the newline, so texts such as "a" and "a" plus a newline arrive here. Callers
    // pass only texts that differ.
    if (!ha && !hb) return "the same lines, a different end of the last one";
    // The two flags matter besides the text: when one side has ended and the other still has an
    // empty line, the strings alone could look equal.
    if (ha != hb || la != lb) {
      std::ostringstream s;
      s << "first difference at line " << n << "\n  kept: " << (ha ? shown(la) : "(end of file)")
        << "\n  now:  " << (hb ? shown(lb) : "(end of file)");
      return s.str();
    }
  }
}

// Adds the JSON path to the line difference, because a line of a pretty-printed report does not
// show which object it belongs to. Parsing without exceptions means a kept file that is not valid
// JSON still gets the line difference.
std::string report_difference(const std::string& want, const std::string& got) {
  std::string s = first_difference(want, got);
  const auto a = nlohmann::json::parse(want, nullptr, false);
  const auto b = nlohmann::json::parse(got, nullptr, false);
  if (!a.is_discarded() && !b.is_discarded()) s += "\n  at " + first_json_difference(a, b);
  return s;
}

// ---- the tests ------------------------------------------------------------------------------

std::string row_of(const Kept& k) {
  return "kept.txt:" + std::to_string(k.row->line) + " (" + k.row->pattern + ")";
}

class Golden : public ::testing::TestWithParam<std::string> {};

// Runs one scenario, cuts its report down to the kept sections, then either rewrites the kept
// folder or checks the scenario's own expectations and compares folder and outputs in both
// directions. A faulty table or an unmatched name stops it before anything is run, written or
// removed.
TEST_P(Golden, ExpectationsHoldAndOutputsMatchTheKeptCopy) {
  const std::string name = GetParam();
  const KeepTable& table = keep_table();
  ASSERT_TRUE(table.errors.empty()) << ::testing::PrintToString(table.errors);
  const std::optional<Kept> kept = kept_for(table, name);
  ASSERT_TRUE(kept.has_value()) << "no row of kept.txt matches " << name << ": add one that says what it keeps";

  Outputs o = run_scenario(name);
  if (!kept->whole_report) {
    std::vector<std::string> missing;
    o.files["report.json"] = report_part(o.report, kept->sections, missing);
    EXPECT_TRUE(missing.empty()) << name << ": " << row_of(*kept) << " keeps report sections its report lacks: "
                                 << ::testing::PrintToString(missing);
  }
  const fs::path dir = fs::path(BT_GOLDEN_DIR) / name;
  // Refreshing returns before the expectations are checked, so the files are written even when the
  // scenario does not meet them.
  if (refreshing()) {
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(dir)) {
      if (kept->files.count(e.path().filename().string()) == 0) fs::remove_all(e.path());
    }
    for (const auto& f : kept->files) write_all(dir / f, o.files[f]);
    return;
  }
  // Every example states what the board does with it, and the board does it.
  ASSERT_TRUE(o.report.contains("expect")) << name << ".yaml has no expect: section (tools/draft-expect.py drafts one)";
  // Comparing with true, instead of converting, makes a value that is not a boolean fail the check
  // rather than throw.
  EXPECT_TRUE(o.report["expect"]["met"] == true) << name << ": " << o.report["expect"]["differences"].dump(1);

  ASSERT_TRUE(fs::is_directory(dir)) << "no kept outputs for " << name << ": run tools/refresh-golden.sh";
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    EXPECT_TRUE(kept->files.count(f) != 0) << name << "/" << f << " is kept, but " << row_of(*kept)
                                           << " no longer keeps it: run tools/refresh-golden.sh";
  }
  for (const auto& f : kept->files) {
    // Reported separately, since read_all would return an empty text and the message would look
    // like a difference in content.
    if (!fs::exists(dir / f)) {
      ADD_FAILURE() << name << "/" << f << " is missing (" << row_of(*kept) << "): run tools/refresh-golden.sh";
      continue;
    }
    const std::string want = read_all(dir / f);
    const std::string& got = o.files[f];
    if (want == got) continue;
    // Line differences mean nothing in a PNG, so only the sizes are given; they can be equal while
    // the bytes differ.
    if (f == "screen.png") {
      ADD_FAILURE() << name << ": the screenshot differs (" << want.size() << " bytes kept, " << got.size() << " now)";
    } else if (f == "report.json") {
      ADD_FAILURE() << name << "/" << f << ": " << report_difference(want, got);
    } else {
      ADD_FAILURE() << name << "/" << f << ": " << first_difference(want, got);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, ::testing::ValuesIn(scenario_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names. Two scenarios differing only in '-' against '_' would end up
                           // with the same name, which it rejects.
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// The table and the kept folders agree with the scenarios there are: no row that decides for no
// scenario (a pattern shadowed by an earlier one, or left behind), no folder without its scenario.
TEST(GoldenTable, EveryRowDecidesAndEveryKeptFolderHasItsScenario) {
  const KeepTable& table = keep_table();
  ASSERT_TRUE(table.errors.empty()) << ::testing::PrintToString(table.errors);
  const std::vector<std::string> names = scenario_names();
  std::set<const Row*> deciding;
  for (const auto& n : names) {
    const Row* r = row_for(table, n);
    EXPECT_NE(r, nullptr) << "no row of kept.txt matches " << n;
    // A null from an unmatched name does no harm here, as it equals no row's address below.
    deciding.insert(r);
  }
  for (const auto& r : table.rows) {
    // Rows are compared by address, so two rows with the same pattern count separately and the
    // second is reported as deciding nothing.
    EXPECT_TRUE(deciding.count(&r) != 0) << "kept.txt:" << r.line << ": " << r.pattern << " decides for no scenario";
  }
  if (refreshing()) return;
  for (const auto& e : fs::directory_iterator(BT_GOLDEN_DIR)) {
    const std::string f = e.path().filename().string();
    // A loose file directly in the folder fails as well, even if it carries a scenario's name.
    EXPECT_TRUE(e.is_directory() && std::binary_search(names.begin(), names.end(), f))
        << "expected/" << f << " is kept for no scenario: run tools/refresh-golden.sh";
  }
}

// The reader turns down a table it could not apply, and the first matching row decides.
TEST(GoldenTable, ReaderRefusesWhatItCannotKeepAndTheFirstRowDecides) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a-*  screen.pgn", "`screen.pgn` is neither"},
      {"a-*  all pins", "`all` stands alone"},
      {"a-*  - pins", "`-` stands alone"},
      {"a-*", "keeps nothing"},
      {"a-*  report.json", "name report sections"},
      {"base rows", "a second base"},
  };
  for (const auto& [line, why] : bad) {
    const KeepTable t = read_keep_table("base console.txt rows\n" + line + "\n");
    ASSERT_EQ(t.errors.size(), 1u) << line << ": " << ::testing::PrintToString(t.errors);
    EXPECT_EQ(t.errors[0].rfind("kept.txt:2: ", 0), 0u) << t.errors[0];
    EXPECT_NE(t.errors[0].find(why), std::string::npos) << t.errors[0];
  }
  EXPECT_FALSE(read_keep_table("a-* -\n").errors.empty()) << "a table without a base";

  const KeepTable t = read_keep_table(
      "base console.txt exit_status rows  # always\n"
      "a-one   all\n"
      "a-*     screen.png screen/ping\n"
      "b-*     -\n");
  ASSERT_TRUE(t.errors.empty()) << ::testing::PrintToString(t.errors);
  EXPECT_TRUE(kept_for(t, "a-one")->whole_report);
  // `a-two` passes over `a-one` and matches `a-*`: the base gives console.txt, exit_status and
  // `rows`, the row adds screen.png and `screen/ping`, and the two sections bring in report.json.
  const Kept a = *kept_for(t, "a-two");
  EXPECT_EQ(a.files, (std::set<std::string>{"console.txt", "exit_status", "report.json", "screen.png"}));
  EXPECT_EQ(a.sections, (std::vector<std::string>{"rows", "screen/ping"}));
  EXPECT_EQ(kept_for(t, "b-x")->sections, std::vector<std::string>{"rows"});
  EXPECT_FALSE(kept_for(t, "c-x").has_value());
}

// A kept section is the report's own value under its own keys; one the report lacks is named.
TEST(GoldenTable, ReportPartKeepsTheNamedSectionsOnly) {
  const auto report = nlohmann::json::parse(R"({"rows":[1],"pins":{"at_ms":1},"screen":{"ping":{"CAN":"x"},"tab":"t"}})");
  std::vector<std::string> missing;
  // `pins` and `screen/tab` are in the report but not asked for, so they must not appear;
  // `memory/eth_rx_pool` is asked for but absent, so it must be named as missing.
  const std::string part = report_part(report, {"rows", "screen/ping", "memory/eth_rx_pool"}, missing);
  EXPECT_EQ(nlohmann::json::parse(part), nlohmann::json::parse(R"({"rows":[1],"screen":{"ping":{"CAN":"x"}}})"));
  EXPECT_EQ(missing, std::vector<std::string>{"memory/eth_rx_pool"});
  EXPECT_EQ(first_json_difference(nlohmann::json::parse(R"({"a":[1,{"b":2}],"c":0})"),
                                  nlohmann::json::parse(R"({"a":[1,{"b":3}],"c":0})")),
            "/a/1/b");
}

}  // namespace
