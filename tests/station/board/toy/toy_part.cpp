// A toy device, as a new device would come: a lamp with a brightness level and a script file,
// declared by its part alone. Nothing outside this folder names it.
#include <string>

#include "board/board.h"
#include "board/trace_wires.h"
#include "scenario/reader.h"

namespace toy {

class ToyPart : public sim::Part {
 public:
  struct Config {
    int level = 0;
    std::string script;  // read by the toy (a file the run reads)
  };
  explicit ToyPart(sim::Board&) {}
};

namespace {

void read_toy(scenario::Reader& r, sim::BoardConfig& config) {
  auto& c = config.get<ToyPart::Config>();
  if (auto level = scenario::bounded<int>(r, "level", 0, 9, "0 to 9")) c.level = *level;
  if (auto script = r.scalar<std::string>("script")) c.script = r.beside(*script);
}

void check_toy(const sim::CommandValues& given) {
  const std::string level = sim::given_or(given, "--toy-level", "0");
  if (level.size() != 1 || level[0] < '0' || level[0] > '9') throw sim::CommandError("--toy-level must be 0 to 9");
}

void configure_toy(const sim::CommandValues& given, sim::BoardConfig& config) {
  if (auto v = given.find("--toy-level"); v != given.end()) config.get<ToyPart::Config>().level = std::stoi(v->second);
}

void toy_inputs(sim::BoardConfig& config, std::vector<std::string>& files) {
  files.push_back(config.get<ToyPart::Config>().script);
}

void trace_toy(sim::Board& board, sim::TraceWires& wires) {
  const int level = board.config().get<ToyPart::Config>().level;
  wires.line(200, "toy_lamp", level > 0);
  wires.text(60, "toy.log", "level " + std::to_string(level) + "\n");
}

const sim::PartRegistrar registrar(
    {.name = "toy",
     .order = 950,
     .sections = {{"toy", read_toy}},
     .build = sim::build_part<ToyPart>,
     .command = {.options = {{"--toy-level", "the toy lamp's level (0 to 9)", 50}},
                 .check = check_toy,
                 .configure = configure_toy,
                 .inputs = toy_inputs},
     .fail = {.setup = {"MX_TOY_Init"}, .calls = {{"HAL_TOY_Poke", {{"toyTask", {"toyTask"}}}}}},
     .trace = trace_toy});

}  // namespace

}  // namespace toy
