// Nanoseconds per fiber switch: our routine (sim::Fiber, sim/core/fiber.cpp) against Boost.Context's
// jump_fcontext, each as a ping-pong between the host context and one fiber, in one process so both
// see the same machine at the same moment. Rounds alternate between the two; the figure is each
// one's best round (the least disturbed by the shared host). Not part of the build:
//
//   g++ -O2 -std=c++20 -I sim/core -I sim/core/include tools/bench/fiber_switch.cpp sim/core/fiber.cpp \
//       -lboost_context -o /tmp/fiber_switch && /tmp/fiber_switch [SWITCHES_PER_ROUND] [ROUNDS]
//
// Without Boost (-DBT_NO_BOOST, no -lboost_context) it times ours alone, e.g. under qemu-aarch64.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fiber.h"

#ifndef BT_NO_BOOST
#include <boost/context/detail/fcontext.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Ours: the fiber switches back to the host as many times as the host switches to it.
double ours(long switches) {
  static sim::Fiber host;
  static sim::Fiber* self = nullptr;
  static sim::Fiber fiber(
      [] {
        for (;;) sim::Fiber::jump(*self, host);
      },
      64 * 1024);
  self = &fiber;
  const auto t0 = Clock::now();
  for (long i = 0; i < switches / 2; ++i) sim::Fiber::jump(host, fiber);
  const auto t1 = Clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(switches);
}

#ifndef BT_NO_BOOST
namespace bc = boost::context::detail;
void boost_body(bc::transfer_t t) {
  for (;;) t = bc::jump_fcontext(t.fctx, nullptr);
}
double boost_switch(long switches) {
  static char stack[64 * 1024] alignas(16);
  static bc::fcontext_t fiber = bc::make_fcontext(stack + sizeof stack, sizeof stack, boost_body);
  const auto t0 = Clock::now();
  for (long i = 0; i < switches / 2; ++i) fiber = bc::jump_fcontext(fiber, nullptr).fctx;
  const auto t1 = Clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(switches);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const long switches = argc > 1 ? std::atol(argv[1]) : 20'000'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  double best_ours = 1e9, best_boost = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const double a = ours(switches);
    best_ours = std::min(best_ours, a);
#ifndef BT_NO_BOOST
    const double b = boost_switch(switches);
    best_boost = std::min(best_boost, b);
    std::printf("round %d: ours %.2f ns, boost %.2f ns per switch\n", r + 1, a, b);
#else
    std::printf("round %d: ours %.2f ns per switch\n", r + 1, a);
#endif
  }
  std::printf("best: ours %.2f ns", best_ours);
#ifndef BT_NO_BOOST
  std::printf(", boost %.2f ns (boost/ours %.3f)", best_boost, best_boost / best_ours);
#endif
  std::printf("\n");
}
