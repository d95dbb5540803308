// Host side of the start-up file: the vector table and the reset path.
#pragma once

#include <vector>

#include "sim/cpu.h"

namespace hal {

// Points every interrupt line at the board program's handler (or none).
void install_vectors(sim::Cpu& cpu);
// The device header's name of an interrupt line or exception ("TIM15_IRQn", "SysTick_IRQn"), or
// null for a number it does not name.
const char* irq_name(int irqn);
// The lines the board program has a handler of its own for, in number order.
std::vector<int> program_irq_lines();
// What the chip runs out of reset: ExitRun0Mode, SystemInit, then the board's main.
void reset_handler();

}  // namespace hal
