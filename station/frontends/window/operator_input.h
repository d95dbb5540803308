// The operator's hands on the board from outside the scenario's timeline: the window's mouse and
// keys, or input recorded from them. Each input reaches the board as an event at the board time it
// is given (between two slices of the run), and is kept, so that a session at the window can be
// saved as a scenario that replays it exactly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "world/operator.h"

namespace frontend {

class OperatorInput {
 public:
  explicit OperatorInput(sim::Board& board) : board_(board) {}

  void finger_down(int x, int y) { apply({world::RecordedInput::Kind::Down, now_ms(), x, y}); }
  void finger_move(int x, int y) { apply({world::RecordedInput::Kind::Move, now_ms(), x, y}); }
  void finger_lift() { apply({world::RecordedInput::Kind::Lift, now_ms(), 0, 0}); }
  void button(int index, bool held) { apply({world::RecordedInput::Kind::Button, now_ms(), index, held ? 1 : 0}); }

  // Gives the board what is due now from `recorded` (in order, from `next` on); returns the index of
  // the first input still to come.
  std::size_t replay_due(const std::vector<world::RecordedInput>& recorded, std::size_t next);
  // The same from what the board's scenario recorded at a window.
  std::size_t replay_due(std::size_t next) { return replay_due(scenario_input(), next); }
  // What the board's scenario recorded at a window (its operator.recorded), in order.
  const std::vector<world::RecordedInput>& scenario_input() const;

  const std::vector<world::RecordedInput>& recorded() const { return recorded_; }

  // `scenario_text` (the scenario the run read, or empty for the bench) with the run's length and
  // everything recorded in it: a scenario file that gives this run again. Throws YAML exceptions
  // only for text the scenario reader accepted, which cannot happen.
  // `renamed` gives new values to file names, by the key that names each ("camera.images[1]"):
  // names relative to the scenario's folder, said again from the folder the session is saved in.
  std::string as_scenario(const std::string& scenario_text, sim::Time run_end,
                          const std::vector<std::pair<std::string, std::string>>& renamed = {}) const;

 private:
  std::int64_t now_ms() const { return board_.cpu().now() / sim::kMs; }
  void apply(const world::RecordedInput& in);

  sim::Board& board_;
  sim::Time pressed_at_ = 0;
  std::vector<world::RecordedInput> recorded_;
};

}  // namespace frontend
