/*
 * The path is fixed by a macro at compile time, so it never changes within a build.
 */
#include "world/bench_card.h"

namespace world {

std::string bench_card_image() {
#ifdef BT_SD_BENCH_IMAGE
  return BT_SD_BENCH_IMAGE;
#else
  return {};
#endif
}

}  // namespace world
