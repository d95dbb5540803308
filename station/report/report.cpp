/*
 * Gathers the state of the board at the end of a run into one Run and renders it as JSON, JUnit
 * XML or plain text. build() decodes the recorded queue messages, derives the rows from the
 * verdicts among them, lets add_screen() put the drawn rows in their place, and then fills the
 * JSON section by section. exit_code(), junit() and table_text() only read the Run, so all of them
 * judge the same rows.
 */
#include "report/report.h"

#include <cmath>
#include <sstream>

#include "parts/gpio.h"
#include "parts/operator.h"
#include "probe/probe.h"
#include "report/board_config_section.h"
#include "report/screen_section.h"

#include "bt_lwip_budget.h"

namespace report {

namespace {

// Board time is in nanoseconds: it is rounded to whole microseconds and given in milliseconds, so
// 1234567 becomes 1.235.
double ms(sim::Time t) { return std::round(static_cast<double>(t) / 1000.0) / 1000.0; }

// The TCP/IP stack's heap and pools, and the Ethernet driver's receive pool: size, high-water
// mark and refused allocations (sizes in bytes for the heap, in elements for a pool).
void add_network_memory(nlohmann::json& memory) {
  const std::size_t n = bt_lwip_budget_count();
  for (std::size_t i = 0; i < n; ++i) {
    bt_lwip_budget_t b{};
    if (bt_lwip_budget_get(i, &b) == 0) continue;
    nlohmann::json entry = {{"size", b.capacity}, {"high_water", b.high_water}, {"failures", b.failures}};
    // Entry 0 is the heap, counted in bytes, so it gets no element size. The others go under their
    // own names; unnamed ones would share the key "pool", the last one winning.
    if (i == 0) {
      memory["lwip_heap"] = entry;
    } else {
      entry["element_size"] = b.unit_size;
      memory["lwip_pools"][b.name != nullptr ? b.name : "pool"] = entry;
    }
  }
  // The Ethernet driver's receive pool, in builds with the board program.
  if (const memp_desc* rx = bt_lwip_pool_named("RX_POOL")) {
    bt_lwip_budget_t b{};
    bt_lwip_pool_budget(rx, &b);
    memory["eth_rx_pool"] = {{"size", b.capacity},     {"element_size", b.unit_size},
                             {"high_water", b.high_water}, {"failures", b.failures}};
  }
}

const char* result_text(std::uint32_t r) {
  switch (r) {
    case 0: return "OK";
    case 1: return "FAILED";
    case 2: return "IN PROGRESS";
    case 3: return "N/A";
    // An unknown code counts as a failure, so a damaged message cannot turn a row to OK.
    default: return "FAILED";
  }
}

// ISO-8859-1: every console byte becomes one character, so nothing a peer sends is lost.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // 0xE9 becomes 0xC3 0xA9: the top two bits go into the first byte, the low six into the
      // second. By default the JSON library throws when it writes a string that is not valid
      // UTF-8, which raw bytes from 0x80 up could cause.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

const char* event_type_name(std::uint8_t type) { return probe::kind_name(type); }

std::optional<GuiEvent> gui_event(const sim::QueueRecord& p) {
  const auto m = probe::decode(p);
  if (!m) return std::nullopt;
  return GuiEvent{ms(p.at), m->kind, m->words, p.dropped};
}

std::vector<GuiEvent> gui_events(const sim::Board& board) {
  std::vector<GuiEvent> out;
  for (const auto& p : board.queue_puts()) {
    if (auto e = gui_event(p)) out.push_back(*e);
  }
  return out;
}

std::vector<Row> rows_from_events(const std::vector<GuiEvent>& events) {
  const int n = probe::row_count();
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) rows.push_back({i, probe::row_label(i) + "IN PROGRESS", "IN PROGRESS", std::nullopt});
  std::vector<bool> decided(n, false);
  for (const GuiEvent& e : events) {
    if (e.dropped || !probe::is_verdict(e.type)) continue;
    const std::uint32_t index = e.data[0] & 0xFFu;
    // The range test must come before decided[index] is read. The first verdict wins: OK and then
    // FAILED for row 3 leaves it OK. Only the low byte counts, so 0x103 is row 3 as well.
    if (index >= static_cast<std::uint32_t>(n) || decided[index]) continue;
    decided[index] = true;
    const char* r = result_text(e.data[1] & 0xFFu);
    rows[index].result = r;
    rows[index].text = probe::row_label(static_cast<int>(index)) + r;
    rows[index].at_ms = e.at_ms;
  }
  return rows;
}

int Run::exit_code() const {
  // A halt fails the run even when every row is OK. A row text other than OK and N/A fails it too;
  // no rows and no halt is a pass.
  if (halted) return 1;
  for (const Row& r : rows) {
    if (r.result != "OK" && r.result != "N/A") return 1;
  }
  return 0;
}

Run build(sim::Board& board, double wall_ms) {
  using nlohmann::json;
  Run run;
  const auto events = gui_events(board);
  // The rows from the first verdict of each row, which the board keeps however long the run.
  std::vector<GuiEvent> verdicts;
  for (const auto& p : board.verdict_puts()) {
    if (auto e = gui_event(p)) verdicts.push_back(*e);
  }
  // The rows from the events come first: add_screen() swaps them for the drawn ones only when the
  // GUI has built its table, and otherwise these stay.
  run.rows = rows_from_events(verdicts);
  nlohmann::json j;
  add_screen(board, verdicts, run.rows, j);
  run.table_drawn = j["screen"]["drawn"]["table"].get<bool>();
  // `drawn` is there whether or not a screen exists, but `why` only when the table was not drawn,
  // hence the test before reading it.
  if (!run.table_drawn) run.not_drawn_why = j["screen"]["drawn"]["why"].get<std::string>();
  j["board_time_ms"] = ms(board.cpu().now());
  j["wall_time_ms"] = std::round(wall_ms * 1000.0) / 1000.0;
  const auto& halt = board.cpu().halt_info();
  if (halt.has_value()) {
    j["halt"] = {{"kind", sim::halt_kind_name(halt->kind)}, {"where", halt->where}, {"at_ms", ms(halt->at)}};
    run.halted = true;
  } else {
    // Written as null, not left out, because check_expect() looks the key up and tests it for
    // null.
    j["halt"] = nullptr;
  }
  json ev = json::array();
  for (const GuiEvent& e : events) {
    ev.push_back({{"at_ms", e.at_ms},
                  {"type", event_type_name(e.type)},
                  {"data", {e.data[0], e.data[1], e.data[2], e.data[3]}},
                  {"dropped", e.dropped}});
  }
  j["events"] = ev;
  // A long run keeps the first and last events: say how many there were and how many are left
  // out between the two (only then, so that a shorter run's report keeps its shape).
  const auto& puts = board.queue_puts();
  if (puts.omitted() > 0) {
    j["events_total"] = puts.total();
    j["events_omitted"] = puts.omitted();
  }
  json rows = json::array();
  for (const Row& r : run.rows) {
    rows.push_back({{"index", r.index}, {"text", r.text}, {"result", r.result},
                    {"at_ms", r.at_ms ? json(*r.at_ms) : json(nullptr)}});
  }
  j["rows"] = rows;
  json leds = json::array();
  for (const auto& t : board.part<sim::GpioPart>().leds().traces()) {
    json changes = json::array();
    // Each change becomes a [time, level] pair, which led_behaviour() reads by position.
    for (const auto& [at, lit] : t.changes) changes.push_back({ms(at), lit});
    json led = {{"name", t.name}, {"pin", t.pin}, {"changes", changes}};
    if (t.changes.omitted() > 0) {
      led["changes_total"] = t.changes.total();
      led["changes_omitted"] = t.changes.omitted();
      led["shortest_interval_ms"] = ms(t.shortest);
      led["longest_interval_ms"] = ms(t.longest);
    }
    leds.push_back(led);
  }
  j["leds"] = leds;
  j["console"] = latin1_to_utf8(board.console());
  // This assignment replaces the whole `memory` object, so it must come before the calls that add
  // their keys to it.
  j["memory"] = {{"kernel_heap", {{"size", board.kernel().heap().size()},
                                  {"high_water", board.kernel().heap().high_water()}}}};
  add_network_memory(j["memory"]);
  add_widget_memory(j["memory"]);
  j["memory"]["map"] = memory_map(board);
  j["memory"]["mpu"] = mpu_section(board);
  j["clocks"] = clocks_section(board);
  j["pins"] = pins_section(board);
  j["interrupts"] = interrupts_section(board);
  // Only when there are any, so that a report of a run without such taps keeps its shape.
  const auto& missed = board.part<sim::OperatorPart>().op().missed_taps();
  if (!missed.empty()) {
    json m = json::array();
    for (const auto& t : missed) {
      m.push_back({{"at_ms", std::round(t.at_ms * 1000.0) / 1000.0}, {"tap", t.what}, {"why", t.why}});
    }
    j["missed_taps"] = m;
  }
  run.json = std::move(j);
  return run;
}

std::string junit(const Run& run) {
  std::ostringstream x;
  int failures = 0, errors = 0, skipped = 0;
  for (const Row& r : run.rows) {
    // Each comparison adds 0 or 1: for 11 rows with one FAILED and two N/A, failures is 1 and
    // skipped is 2.
    failures += r.result == "FAILED";
    errors += r.result == "IN PROGRESS";
    skipped += r.result == "N/A";
  }
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x << "<testsuite name=\"boardtest\" tests=\"" << run.rows.size() << "\" failures=\"" << failures
    << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\">\n";
  // The verdicts can read OK on a screen that stayed black: say whether the table was drawn.
  x << "  <properties><property name=\"screen.table_drawn\" value=\"" << (run.table_drawn ? "true" : "false")
    << "\"/></properties>\n";
  for (const Row& r : run.rows) {
    // The first 12 characters are the label with its dots: "SDRAM.......OK" is cut to
    // "SDRAM.......", and the loop then leaves "SDRAM".
    std::string name = r.text.substr(0, 12);
    while (!name.empty() && name.back() == '.') name.pop_back();
    x << "  <testcase classname=\"board\" name=\"" << name << "\">";
    if (r.result == "FAILED") x << "<failure message=\"" << r.text << "\"/>";
    if (r.result == "IN PROGRESS") x << "<error message=\"no verdict: " << r.text << "\"/>";
    if (r.result == "N/A") x << "<skipped/>";
    x << "</testcase>\n";
  }
  if (!run.table_drawn) x << "  <system-err>the results table was not drawn: " << run.not_drawn_why << "</system-err>\n";
  x << "</testsuite>\n";
  return x.str();
}

// Each row ends with a newline, the last one included; a run without rows gives an empty string.
std::string table_text(const Run& run) {
  std::string out;
  for (const Row& r : run.rows) out += r.text + "\n";
  return out;
}

}  // namespace report
