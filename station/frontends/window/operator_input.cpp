/*
 * Turns operator actions into board events and keeps a list of them. Live input and replayed input
 * both pass through apply(), which records the action and schedules its effect on the CPU.
 * as_scenario() then writes the recorded list into a copy of the scenario text, in the form of a
 * scenario of its own.
 */
#include "operator_input.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <sstream>

#include "parts/display.h"
#include "parts/operator.h"

namespace frontend {

namespace {
// A quick click can come and go between two slices of board time: the finger stays on the glass
// long enough for the touch controller to report it.
constexpr sim::Time kMinHold = 40 * sim::kMs;
}  // namespace

void OperatorInput::apply(const world::RecordedInput& in) {
  using K = world::RecordedInput::Kind;
  // Recorded as it came in, before the minimum hold is applied; a replay works out the hold again.
  recorded_.push_back(in);
  sim::Cpu& cpu = board_.cpu();
  const sim::Time now = cpu.now();
  switch (in.kind) {
    case K::Down:
      pressed_at_ = now;
      cpu.at(now, [this, x = in.x, y = in.y] { board_.part<sim::DisplayPart>().touch().press(x, y); });
      break;
    case K::Move:
      cpu.at(now, [this, x = in.x, y = in.y] { board_.part<sim::DisplayPart>().touch().move(x, y); });
      break;
    case K::Lift:
      // A press at 100 ms lifted at 110 ms is released at 140 ms; one lifted at 200 ms is released
      // at once.
      cpu.at(std::max(now, pressed_at_ + kMinHold), [this] { board_.part<sim::DisplayPart>().touch().release(); });
      break;
    case K::Button:
      // For a button, x carries its number and y whether it is held.
      cpu.at(now, [this, b = in.x, held = in.y != 0] { board_.part<sim::OperatorPart>().op().hold(b, held); });
      break;
  }
}

// The list must be in time order, as the loop stops at the first entry not yet due. The caller
// passes the returned index back in next time, so no entry is applied twice.
std::size_t OperatorInput::replay_due(const std::vector<world::RecordedInput>& recorded, std::size_t next) {
  while (next < recorded.size() && recorded[next].at_ms * sim::kMs <= board_.cpu().now()) {
    world::RecordedInput in = recorded[next++];
    // Stamped with the present, so a new recording holds the time the action was really applied.
    in.at_ms = now_ms();
    apply(in);
  }
  return next;
}

const std::vector<world::RecordedInput>& OperatorInput::scenario_input() const {
  return board_.config().get<sim::OperatorPart::Config>().recorded;
}

namespace {

// The node a key names as the scenario reader gives it ("usb.usb1.units[0].image"), or an
// undefined node.
YAML::Node at_key(const YAML::Node& root, const std::string& key) {
  YAML::Node n;
  // reset() rebinds the handle. Plain assignment to a YAML::Node would overwrite the node it
  // refers to and so damage the tree while walking it.
  n.reset(root);
  std::size_t at = 0;
  while (at < key.size() && n) {
    if (key[at] == '.') ++at;
    if (key[at] == '[') {
      const std::size_t end = key.find(']', at);
      if (end == std::string::npos || !n.IsSequence()) return YAML::Node(YAML::NodeType::Undefined);
      const std::size_t index = std::stoul(key.substr(at + 1, end - at - 1));
      if (index >= n.size()) return YAML::Node(YAML::NodeType::Undefined);
      YAML::Node next = n[index];
      n.reset(next);
      at = end + 1;
      continue;
    }
    // A name runs up to the next dot or bracket: "units[0].image" yields units, then index 0, then
    // image.
    const std::size_t end = key.find_first_of(".[", at);
    const std::string name = key.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!n.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    YAML::Node next = n[name];
    n.reset(next);
    at = end == std::string::npos ? key.size() : end;
  }
  return n;
}

}  // namespace

// Text that is empty or not a map at the top gives way to an empty map, so the run and operator
// keys can always be added.
std::string OperatorInput::as_scenario(const std::string& scenario_text, sim::Time run_end,
                                       const std::vector<std::pair<std::string, std::string>>& renamed) const {
  YAML::Node root = scenario_text.empty() ? YAML::Node(YAML::NodeType::Map) : YAML::Load(scenario_text);
  if (!root.IsMap()) root = YAML::Node(YAML::NodeType::Map);
  for (const auto& [key, value] : renamed) {
    // Here assignment is wanted: n shares the node inside root, so the new value lands in the
    // tree. Keys that lead nowhere or to a map or list are passed over.
    if (YAML::Node n = at_key(root, key); n && n.IsScalar()) n = value;
  }
  // What the scenario expected of the board without this operator need not hold with them.
  root.remove("expect");
  // Nanoseconds to seconds: 12500000000 becomes 12.5.
  root["run"]["until"] = static_cast<double>(run_end) / 1e9;
  YAML::Node list(YAML::NodeType::Sequence);
  for (const world::RecordedInput& in : recorded_) {
    YAML::Node e(YAML::NodeType::Map);
    e.SetStyle(YAML::EmitterStyle::Flow);
    e["at_ms"] = in.at_ms;
    using K = world::RecordedInput::Kind;
    // The entry's remaining keys depend on this word: down and move carry a position, button its
    // number and state, lift nothing more.
    e["do"] = in.kind == K::Down ? "down" : in.kind == K::Move ? "move" : in.kind == K::Lift ? "lift" : "button";
    if (in.kind == K::Down || in.kind == K::Move) {
      e["x"] = in.x;
      e["y"] = in.y;
    } else if (in.kind == K::Button) {
      e["button"] = in.x;
      e["held"] = in.y != 0;
    }
    list.push_back(e);
  }
  root["operator"]["recorded"] = list;
  YAML::Emitter out;
  out << root;
  return "# Recorded at the window by boardtest --record: replays that session exactly.\n" + std::string(out.c_str()) +
         "\n";
}

}  // namespace frontend
