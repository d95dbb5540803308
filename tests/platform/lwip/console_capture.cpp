// The board console as the stack sees it (its printf is the board's): captured for the tests.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "board_fixture.h"

namespace lwiptest {
std::string& console() {
  static std::string text;
  return text;
}
}  // namespace lwiptest

extern "C" int board_vprintf(const char* fmt, va_list ap) {
  char buf[512];
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n > 0) lwiptest::console().append(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
  return n;
}

extern "C" int board_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = board_vprintf(fmt, ap);
  va_end(ap);
  return n;
}
