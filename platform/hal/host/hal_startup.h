// Host side of the start-up file: the vector table and the reset path.
#pragma once

#include "sim/cpu.h"

namespace hal {

// Points every interrupt line at the board program's handler (or none).
void install_vectors(sim::Cpu& cpu);
// What the chip runs out of reset: ExitRun0Mode, SystemInit, then the board's main.
void reset_handler();

}  // namespace hal
