// The board's C library output: one stream, line-buffered because the console hooks report a
// terminal, shared by every task and written out through the board's _write hook.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board_stdio.h"

extern "C" int board__write(int file, char* ptr, int len);
extern "C" void bt_stream_lock(void);
extern "C" void bt_stream_unlock(void);

namespace {

constexpr std::size_t kBufferSize = 1024;  // the C library's BUFSIZ

struct Stream {
  char buf[kBufferSize];
  std::size_t len = 0;
};
Stream g_out;

void flush_locked() {
  if (g_out.len == 0) return;
  // The hook may take a while (the UART is polled); the buffer is handed over whole.
  const int n = static_cast<int>(g_out.len);
  g_out.len = 0;
  char copy[kBufferSize];
  std::memcpy(copy, g_out.buf, static_cast<std::size_t>(n));
  board__write(1, copy, n);
}

void put_locked(char c) {
  g_out.buf[g_out.len++] = c;
  if (c == '\n' || g_out.len == kBufferSize) flush_locked();
}

struct Guard {
  Guard() { bt_stream_lock(); }
  ~Guard() { bt_stream_unlock(); }
};

}  // namespace

extern "C" {

int board_vprintf(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return n;
  std::vector<char> big;
  const char* text = small;
  if (static_cast<std::size_t>(n) >= sizeof small) {
    big.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    text = big.data();
  }
  Guard g;
  for (int i = 0; i < n; ++i) put_locked(text[i]);
  return n;
}

int board_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = board_vprintf(fmt, ap);
  va_end(ap);
  return n;
}

int board_puts(const char* s) {
  Guard g;
  for (const char* p = s; *p != '\0'; ++p) put_locked(*p);
  put_locked('\n');
  return 1;
}

int board_putchar(int c) {
  Guard g;
  put_locked(static_cast<char>(c));
  return static_cast<unsigned char>(c);
}

int board_fflush(FILE* stream) {
  (void)stream;
  Guard g;
  flush_locked();
  return 0;
}

}  // extern "C"

namespace bt_libc {
// A new board starts with an empty stream.
void reset_stdout() { g_out.len = 0; }
}  // namespace bt_libc
