// The interrupt controller: a vector, a priority, an enable bit and a pending bit per line, the
// PRIMASK and BASEPRI masks, and which pending line may run now. The CPU that owns it enters the
// handlers; a device model only raises its own lines, through the IrqLine its part gave it.
//
// Interrupt numbers follow CMSIS: exceptions are negative, device lines 0 and up. Priorities are
// 0 (most urgent) to 15.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "sim/time.h"

namespace sim {

inline constexpr int kSysTickIrq = -1;
inline constexpr int kNumIrqs = 150;

class InterruptController;

// Told when a line's handler is entered and when it returns (or is left by a halt), with the
// board time of each. Handlers nest: a more urgent line's entry and return can come between
// another's.
class IrqObserver {
 public:
  virtual void entered(int irqn, Time at) = 0;
  virtual void returned(int irqn, Time at) = 0;

 protected:
  ~IrqObserver() = default;
};

// One interrupt line, as a device model holds it: raising it pends the line at the controller,
// as a peripheral's interrupt request does. A line made by default is wired to nothing and
// raising it does nothing (a peripheral whose interrupt the board does not use).
class IrqLine {
 public:
  IrqLine() = default;
  inline void raise() const;
  bool connected() const { return controller_ != nullptr; }
  int number() const { return irqn_; }

 private:
  friend class InterruptController;
  IrqLine(InterruptController* controller, int irqn) : controller_(controller), irqn_(irqn) {}
  InterruptController* controller_ = nullptr;
  int irqn_ = 0;
};

class InterruptController {
 public:
  using Handler = void (*)(void);

  // What the controller holds for a line.
  struct LineState {
    Handler handler = nullptr;
    IrqObserver* observer = nullptr;
    std::uint32_t prio = 0;
    bool enabled = false;
    bool pending = false;
    bool quiet = false;
  };

  InterruptController() = default;
  InterruptController(const InterruptController&) = delete;
  InterruptController& operator=(const InterruptController&) = delete;

  // The line with this number, for a model to raise. Throws for a number the chip does not have.
  IrqLine line(int irqn) {
    check(irqn);
    return IrqLine(this, irqn);
  }
  template <std::size_t N>
  std::array<IrqLine, N> lines(const std::array<int, N>& irqns) {
    std::array<IrqLine, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = line(irqns[i]);
    return out;
  }

  void set_vector(int irqn, Handler handler) { at(irqn).handler = handler; }
  Handler vector(int irqn) const { return at(irqn).handler; }
  void set_priority(int irqn, std::uint32_t prio);
  std::uint32_t priority(int irqn) const { return at(irqn).prio; }
  void enable(int irqn) {
    at(irqn).enabled = true;
    track(irqn);
  }
  void disable(int irqn) {
    at(irqn).enabled = false;
    track(irqn);
  }
  bool enabled(int irqn) const { return at(irqn).enabled; }
  // A line's bit in its level's set is kept exactly while it is pending and enabled: pending alone
  // changing on an enabled line sets or clears it.
  void set_pending(int irqn) {
    LineState& l = at(irqn);
    if (!l.pending) {
      l.pending = true;
      ++npending_;
      if (l.enabled) ready_add(index(irqn), l.prio);
    }
  }
  void clear_pending(int irqn) {
    LineState& l = at(irqn);
    if (l.pending) {
      l.pending = false;
      --npending_;
      if (l.enabled) ready_remove(index(irqn), l.prio);
    }
  }
  bool pending(int irqn) const { return at(irqn).pending; }
  void set_primask(bool masked) { primask_ = masked; }
  bool primask() const { return primask_; }
  void set_basepri(std::uint32_t level) { basepri_ = level; }
  std::uint32_t basepri() const { return basepri_; }
  // Lines whose handlers only keep time (SysTick, the HAL time base): they do not end a spin.
  void set_quiet(int irqn, bool quiet) { at(irqn).quiet = quiet; }
  // Whoever wants to see the line's handler come and go; nullptr for no one. One per line.
  void observe(int irqn, IrqObserver* observer) { at(irqn).observer = observer; }

  // ---- for the CPU that enters the handlers ----

  const LineState& state(int irqn) const { return at(irqn); }
  bool any_pending() const { return npending_ > 0; }
  // The line that may run now: pending, enabled, more urgent than the running handler and than
  // BASEPRI, PRIMASK clear; the most urgent level first, within it the lowest number. kNumIrqs
  // when there is none.
  int best_pending() const {
    if (primask_) return kNumIrqs;
    std::uint32_t limit = active_prio_ < 16 ? active_prio_ : 16;
    if (basepri_ != 0 && basepri_ < limit) limit = basepri_;
    const std::uint32_t levels = ready_levels_ & ((1u << limit) - 1u);
    if (levels == 0) return kNumIrqs;
    const std::uint64_t* set = ready_lines_[std::countr_zero(levels)];
    for (std::size_t w = 0; w < kLineWords; ++w) {
      if (set[w] != 0) return static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(set[w]))) - 16;
    }
    return kNumIrqs;
  }
  // Priority of the innermost handler that runs; 256 in thread mode.
  void set_active_priority(std::uint32_t prio) { active_prio_ = prio; }
  // The line's handler was entered, or returned: its observer, if any, hears of it.
  void entered(const LineState& l, int irqn, Time t) {
    if (l.observer != nullptr) [[unlikely]] l.observer->entered(irqn, t);
  }
  void returned(const LineState& l, int irqn, Time t) {
    if (l.observer != nullptr) [[unlikely]] l.observer->returned(irqn, t);
  }

 private:
  static constexpr std::size_t kLines = kNumIrqs + 16;
  [[noreturn]] static void bad_irq_number();
  static void check(int irqn) {
    if (irqn < -16 || irqn >= kNumIrqs) [[unlikely]] bad_irq_number();
  }
  static std::size_t index(int irqn) { return static_cast<std::size_t>(irqn + 16); }
  LineState& at(int irqn) {
    check(irqn);
    return lines_[index(irqn)];
  }
  const LineState& at(int irqn) const {
    check(irqn);
    return lines_[index(irqn)];
  }
  // Keeps the line's bit in ready_lines_ in step with its pending and enable bits.
  void track(int irqn);
  void ready_add(std::size_t index, std::uint32_t prio) {
    ready_lines_[prio][index / 64] |= std::uint64_t{1} << (index % 64);
    if (ready_count_[prio]++ == 0) ready_levels_ |= 1u << prio;
  }
  void ready_remove(std::size_t index, std::uint32_t prio) {
    ready_lines_[prio][index / 64] &= ~(std::uint64_t{1} << (index % 64));
    if (--ready_count_[prio] == 0) ready_levels_ &= ~(1u << prio);
  }

  std::array<LineState, kLines> lines_{};
  int npending_ = 0;
  // Lines pending and enabled, one bit per line (index irqn + 16) in a set per priority level, and
  // one bit per level that has any: the most urgent line is found without looking at the others.
  static constexpr std::size_t kLineWords = (kLines + 63) / 64;
  std::uint64_t ready_lines_[16][kLineWords] = {};
  std::uint32_t ready_levels_ = 0;
  std::uint16_t ready_count_[16] = {};  // bits set per level
  bool primask_ = false;
  std::uint32_t basepri_ = 0;
  std::uint32_t active_prio_ = 256;
};

void IrqLine::raise() const {
  if (controller_ != nullptr) controller_->set_pending(irqn_);
}

}  // namespace sim
