/*
 * Turns the `expect` section of a scenario's YAML into an Expect in which each value carries the
 * file, line and key it was written at, so that a later mismatch can point there. read_expect()
 * opens a nested Reader for each mapping inside the section and calls its finish() once all its
 * keys have been asked for; the Reader it was given is left for the caller to finish. What is
 * absent stays empty and is not checked.
 */
#include "scenario/expect.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "board/screen.h"
#include "world/leds.h"

namespace scenario {

namespace {

Place place(const Reader& r, const YAML::Node& n, const std::string& key) {
  return {r.file(), n.Mark().line >= 0 ? n.Mark().line + 1 : 0, key};
}

// A list of texts, each kept with its own line.
std::vector<Expected<std::string>> texts(Reader& r, const std::string& k) {
  std::vector<Expected<std::string>> out;
  YAML::Node list = r.get(k);
  if (!list) return out;
  if (!list.IsSequence()) r.fail(list, r.key(k), "expected a list of texts");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string key = r.key(k) + "[" + std::to_string(i) + "]";
    // An empty text is found in any string, so `has` would hold for any console output and `lacks`
    // for none.
    if (!list[i].IsScalar() || list[i].Scalar().empty()) r.fail(list[i], key, "expected a text that is not empty");
    out.push_back({list[i].Scalar(), place(r, list[i], key)});
  }
  return out;
}

std::optional<Expected<std::string>> text(Reader& r, const std::string& k) {
  auto v = r.scalar<std::string>(k);
  if (!v) return std::nullopt;
  return Expected<std::string>{*v, place(r, r.get(k), r.key(k))};
}

void read_halt(Reader& r, Expect& e) {
  YAML::Node n = r.get("halt");
  if (!n) return;
  if (n.IsScalar()) {
    const std::string v = n.Scalar();
    if (v != "none" && v != "any") r.fail(n, r.key("halt"), "expected none, any or {kind, where}");
    e.halt = Expected<bool>{v == "any", place(r, n, r.key("halt"))};
    return;
  }
  Reader h(n, r.file(), r.key("halt"));
  // The mapping form implies a halt, even with neither key given. check_expect() reports a missing
  // halt through the keys that are given.
  e.halt = Expected<bool>{true, place(r, n, r.key("halt"))};
  if (auto kind = h.choice("kind", {"Error_Handler", "fault", "kernel assert", "library assert"})) {
    e.halt_kind = Expected<std::string>{*kind, place(h, h.get("kind"), h.key("kind"))};
  }
  e.halt_where = text(h, "where");
  h.finish();
}

void read_rows(Reader& r, Expect& e) {
  YAML::Node n = r.get("rows");
  if (!n) return;
  Reader rows(n, r.file(), r.key("rows"));
  // Asking label by label puts the rows in table order, whatever their order in the file. `{SD:
  // FAILED, others: OK}` gives one entry here and OK in other_rows.
  for (const std::string& label : row_labels()) {
    if (auto v = rows.choice(label, {"OK", "FAILED", "IN PROGRESS", "N/A"})) {
      e.rows.push_back({{label, *v}, place(rows, rows.get(label), rows.key(label))});
    }
  }
  if (auto v = rows.choice("others", {"OK", "FAILED", "IN PROGRESS", "N/A"})) {
    e.other_rows = Expected<std::string>{*v, place(rows, rows.get("others"), rows.key("others"))};
  }
  rows.finish();
}

// `name` under `key` must be one of `names` (the board has nothing else by that kind of name):
// an expectation that could never hold is refused before the run, not found false after it.
void one_of(Reader& r, const YAML::Node& at, const std::string& key, const std::string& name,
            const std::vector<std::string>& names, const std::string& kind) {
  // Built up while searching, but used only in the message when no name matches.
  std::string list;
  for (const std::string& n : names) {
    if (n == name) return;
    list += (list.empty() ? "" : ", ") + n;
  }
  r.fail(at, key, "the board has no " + kind + " named '" + name + "' (it has: " + list + ")");
}

// The LEDs by the names the report gives them.
void read_leds(Reader& r, Expect& e) {
  YAML::Node n = r.get("leds");
  if (!n) return;
  if (!n.IsMap()) r.fail(n, r.key("leds"), "expected {LED name: blinking, lit or dark}");
  Reader leds(n, r.file(), r.key("leds"));
  // Walks the names in the file, not the known ones, so that a misspelt LED is met and refused
  // with the list of valid names.
  for (const auto& kv : n) {
    const std::string name = kv.first.Scalar();
    one_of(leds, kv.first, leds.key(name), name, world::Leds::names(), "LED");
    if (auto v = leds.choice(name, {"blinking", "lit", "dark"})) {
      e.leds.push_back({{name, *v}, place(leds, leds.get(name), leds.key(name))});
    }
  }
  leds.finish();
}

}  // namespace

Expect read_expect(Reader& r) {
  Expect e;
  if (auto v = r.scalar<int>("exit")) {
    // exit_code() returns nothing but 0 and 1, so another value could never hold.
    if (*v != 0 && *v != 1) r.fail(r.get("exit"), r.key("exit"), "must be 0 (pass) or 1 (fail or halt)");
    e.exit = Expected<int>{*v, place(r, r.get("exit"), r.key("exit"))};
  }
  read_halt(r, e);
  read_rows(r, e);
  if (YAML::Node c = r.get("console")) {
    Reader console(c, r.file(), r.key("console"));
    e.console_has = texts(console, "has");
    e.console_lacks = texts(console, "lacks");
    console.finish();
  }
  if (YAML::Node s = r.get("screen")) {
    Reader screen(s, r.file(), r.key("screen"));
    e.tab = text(screen, "tab");
    if (e.tab) {
      // The report takes `screen.tab` from these same titles, so a name outside them is refused
      // here.
      one_of(screen, screen.get("tab"), screen.key("tab"), e.tab->value,
             {std::begin(sim::screen::kTabTitles), std::end(sim::screen::kTabTitles)}, "tab");
    }
    e.screen_has = texts(screen, "has");
    e.screen_lacks = texts(screen, "lacks");
    if (auto drawn = screen.scalar<bool>("drawn")) {
      // False is an expectation too: it asks that the table was not drawn. When the key is left
      // out, nothing is checked.
      e.screen_drawn = Expected<bool>{*drawn, place(screen, screen.get("drawn"), screen.key("drawn"))};
    }
    screen.finish();
  }
  read_leds(r, e);
  return e;
}

}  // namespace scenario
