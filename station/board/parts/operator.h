// The operator at the station: presses the carrier board's four buttons and touches the panel
// (taps on a widget by its text, or at a point), and the scenario's shortcuts that put into the
// program's queues what the Ping and LEDs tabs would.
#pragma once

#include <memory>

#include "board/part.h"
#include "world/operator.h"

namespace sim {

class OperatorPart : public Part {
 public:
  struct Config : world::OperatorConfig {
    // Input recorded at the window: replayed by the run itself (see frontend::OperatorInput).
    std::vector<world::RecordedInput> recorded;
  };

  explicit OperatorPart(Board& board);

  world::Operator& op() { return *operator_; }

 private:
  std::unique_ptr<world::Operator> operator_;
};

}  // namespace sim
