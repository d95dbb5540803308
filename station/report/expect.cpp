/*
 * Compares a finished run with the scenario's expectations and collects one text for each
 * mismatch. check_expect() takes the halt, console, tab and LEDs from the JSON that build()
 * filled, the results from run.rows, and the screen texts from the widgets themselves, so it must
 * run after build() and while the GUI still stands. An expectation the scenario left out is
 * skipped, and a mismatch does not stop the checks after it. add_expect() then stores the list in
 * the report.
 */
#include "report/expect.h"

#include <algorithm>
#include <set>

#include "board/widgets.h"
#include "lvgl.h"

namespace report {

namespace {

// Every text the GUI shows: labels, check boxes and table cells, on every tab.
std::vector<std::string> screen_texts() {
  std::vector<std::string> out;
  lv_obj_t* tv = sim::widgets::tabview();
  // Without a tab view the list stays empty, so every `has` text then counts as missing and every
  // `lacks` text holds.
  if (tv == nullptr) return out;
  sim::widgets::walk(tv, [&](lv_obj_t* o) {
    if (const char* t = sim::widgets::text_of(o)) out.emplace_back(t);
    if (lv_obj_check_type(o, &lv_table_class)) {
      for (std::uint32_t r = 0; r < lv_table_get_row_count(o); ++r) {
        for (std::uint32_t c = 0; c < lv_table_get_column_count(o); ++c) {
          if (const char* cell = lv_table_get_cell_value(o, r, c)) out.emplace_back(cell);
        }
      }
    }
    return true;
  });
  return out;
}

// Finds `what` anywhere inside one text, case included: "PING: OK" matches within a longer label,
// but not when its words are split over two widgets.
bool shown(const std::vector<std::string>& texts, const std::string& what) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(what) != std::string::npos; });
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What an LED did over the run's last 2 s, from its changes in the report: a change there is
// blinking (the LED task's slowest blink changes it every second), else its last level.
std::string led_behaviour(const nlohmann::json& led, double end_ms) {
  const nlohmann::json& changes = led["changes"];
  if (changes.empty()) return "dark";
  const nlohmann::json& last = changes.back();
  // With end_ms 10000, a last change at 8500 means blinking and one at 8000 does not. A lone
  // change is no blink, so an LED first lit at 9000 reads as lit.
  if (last[0].get<double>() > end_ms - 2000.0 && changes.size() > 1) return "blinking";
  return last[1].get<bool>() ? "lit" : "dark";
}

}  // namespace

std::vector<std::string> check_expect(const scenario::Expect& e, const Run& run) {
  std::vector<std::string> diff;
  auto differs = [&](const scenario::Place& at, const std::string& what) { diff.push_back(at.text() + ": " + what); };

  if (e.exit && run.exit_code() != e.exit->value) {
    differs(e.exit->at, "the board's exit status is " + std::to_string(run.exit_code()) + ", expected " +
                            std::to_string(e.exit->value));
  }
  const nlohmann::json& halt = run.json["halt"];
  const std::string halt_text =
      halt.is_null() ? "no halt" : halt["kind"].get<std::string>() + " in " + halt["where"].get<std::string>();
  // A halt of a stated kind or place is reported by those keys alone.
  const bool halt_detailed = e.halt_kind.has_value() || e.halt_where.has_value();
  // With `{kind: fault}` and no halt, the wanted true and the actual false differ, but the report
  // is left to the kind check below, which says "no halt, expected a halt by fault". `any` has no
  // such detail and is reported here.
  if (e.halt && e.halt->value != !halt.is_null() && !(halt_detailed && halt.is_null())) {
    differs(e.halt->at, e.halt->value ? "the board did not halt" : "the board halted: " + halt_text);
  }
  // The null test comes first because looking up a key in a null JSON value throws.
  if (e.halt_kind && (halt.is_null() || halt["kind"] != e.halt_kind->value)) {
    differs(e.halt_kind->at, halt_text + ", expected a halt by " + e.halt_kind->value);
  }
  if (e.halt_where && (halt.is_null() || halt["where"] != e.halt_where->value)) {
    differs(e.halt_where->at, halt_text + ", expected a halt in " + e.halt_where->value);
  }

  const auto& labels = scenario::row_labels();
  std::set<std::string> named;
  for (const auto& r : e.rows) {
    named.insert(r.value.first);
    // Labels and run.rows share the table's row order, so the label's position is the row's index;
    // the bound guards against a run with fewer rows.
    const auto i = static_cast<std::size_t>(std::find(labels.begin(), labels.end(), r.value.first) - labels.begin());
    if (i < run.rows.size() && run.rows[i].result != r.value.second) {
      differs(r.at, "the row shows " + quoted(run.rows[i].text) + ", expected " + r.value.second);
    }
  }
  if (e.other_rows) {
    const std::string& want = e.other_rows->value;
    for (std::size_t i = 0; i < labels.size() && i < run.rows.size(); ++i) {
      if (named.count(labels[i]) != 0) continue;
      const std::string& got = run.rows[i].result;
      // N/A passes for OK, as in exit_code(), but not the reverse: `others: N/A` reports a row
      // that shows OK.
      if (got != want && !(want == "OK" && got == "N/A")) {
        differs(e.other_rows->at, "the row shows " + quoted(run.rows[i].text) + ", expected " + want);
      }
    }
  }

  const std::string console = run.json["console"].get<std::string>();
  for (const auto& t : e.console_has) {
    if (console.find(t.value) == std::string::npos) differs(t.at, "the console never showed " + quoted(t.value));
  }
  for (const auto& t : e.console_lacks) {
    if (console.find(t.value) != std::string::npos) differs(t.at, "the console showed " + quoted(t.value));
  }

  if (e.tab) {
    // add_screen() leaves out `tab` when the GUI has built no results table; "(no screen)" then
    // takes the place of a title in the comparison.
    const auto screen = run.json.find("screen");
    const std::string tab =
        screen != run.json.end() && screen->contains("tab") ? (*screen)["tab"].get<std::string>() : "(no screen)";
    if (tab != e.tab->value) differs(e.tab->at, "the screen shows the tab " + quoted(tab));
  }
  if (!e.screen_has.empty() || !e.screen_lacks.empty()) {
    const std::vector<std::string> texts = screen_texts();
    for (const auto& t : e.screen_has) {
      if (!shown(texts, t.value)) differs(t.at, "no widget shows " + quoted(t.value));
    }
    for (const auto& t : e.screen_lacks) {
      if (shown(texts, t.value)) differs(t.at, "a widget shows " + quoted(t.value));
    }
  }
  if (e.screen_drawn && run.table_drawn != e.screen_drawn->value) {
    differs(e.screen_drawn->at, run.table_drawn ? "the panel showed the results table"
                                                : "the results table was not drawn: " + run.not_drawn_why);
  }
  for (const auto& l : e.leds) {
    const nlohmann::json* found = nullptr;
    for (const auto& led : run.json["leds"]) {
      if (led["name"] == l.value.first) found = &led;
    }
    if (found == nullptr) {
      differs(l.at, "the board has no LED named " + quoted(l.value.first));
      continue;
    }
    const std::string got = led_behaviour(*found, run.json["board_time_ms"].get<double>());
    if (got != l.value.second) differs(l.at, "the LED was " + got + ", expected " + l.value.second);
  }
  return diff;
}

void add_expect(Run& run, const std::vector<std::string>& differences) {
  // Replaces the result of an earlier call; an empty list gives `met` true.
  run.json["expect"] = {{"met", differences.empty()}, {"differences", differences}};
}

}  // namespace report
