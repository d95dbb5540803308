/*
 * Keeps the ready sets that best_pending() searches in step when a line's enable bit or priority
 * changes.
 */
#include "sim/interrupts.h"

#include <stdexcept>

namespace sim {

void InterruptController::bad_irq_number() { throw std::out_of_range("interrupt number"); }

void InterruptController::set_priority(int irqn, std::uint32_t prio) {
  LineState& l = at(irqn);
  // Only the low four bits count: 16 becomes 0, the most urgent.
  const std::uint32_t p = prio & 0xFu;
  if (l.prio == p) return;
  const bool ready = l.pending && l.enabled;
  // track() finds the line's bit through l.prio, so the line leaves its old set before that
  // changes.
  if (ready) {
    l.pending = false;
    track(irqn);  // out of the old level's set
    l.pending = true;
  }
  l.prio = p;
  if (ready) track(irqn);
}

void InterruptController::track(int irqn) {
  const std::size_t i = index(irqn);
  const LineState& l = lines_[i];
  const bool was = (ready_lines_[l.prio][i / 64] >> (i % 64) & 1u) != 0;
  const bool is = l.pending && l.enabled;
  // A repeated enable stops here; adding the line twice would spoil the level's count.
  if (was == is) return;
  if (is) {
    ready_add(i, l.prio);
  } else {
    ready_remove(i, l.prio);
  }
}

}  // namespace sim
