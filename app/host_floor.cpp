// The floor of this host for the benchmark command: the least a boardtest run could cost here. It
// maps the 32 MiB SDRAM window at the board's address as the simulator does (large pages asked
// for) and runs the board program's SDRAM pattern test over it: the same three passes, word by
// word through a volatile pointer (0xAA and 0x55 on every fifth word, then 0x00 written to every
// word and read back on the stride). No simulator, no kernel, no device.
//
// Prints one line, the passes' outcome, so the work cannot be optimised away:
//   floor: pattern test over 32 MiB: passed
#include <cstdint>
#include <cstdio>

#include "sim/memory_window.h"

namespace {

constexpr std::uintptr_t kBase = 0xC0000000u;
constexpr std::uint32_t kBytes = 0x2000000u;
constexpr std::uint32_t kStep = 5;

bool pass(volatile std::uint32_t* mem, std::uint32_t words, std::uint32_t value, std::uint32_t write_step) {
  for (std::uint32_t i = 0; i < words; i += write_step) mem[i] = value;
  for (std::uint32_t i = 0; i < words; i += kStep) {
    if (mem[i] != value) return false;
  }
  return true;
}

}  // namespace

int main() {
  sim::MemoryWindow window(kBase, kBytes);
  window.protect_all(sim::MemoryWindow::Access::ReadWrite);
  window.prefer_large_pages();
  auto* mem = reinterpret_cast<volatile std::uint32_t*>(window.data());
  const std::uint32_t words = kBytes / 4;
  const bool ok = pass(mem, words, 0xAAAAAAAAu, kStep) && pass(mem, words, 0x55555555u, kStep) &&
                  pass(mem, words, 0x00000000u, 1);
  std::printf("floor: pattern test over 32 MiB: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
