// The board's standard library heap: first-fit blocks carved from the memory the board's _sbrk
// hands out. Only the libraries use it (the program itself never allocates).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board_stdio.h"

extern "C" void* board__sbrk(std::ptrdiff_t incr);

// The linker's view of the main RAM: the zeroed data ends where this region starts (_end) and the
// start-up stack sits at its top (_estack). Its size is what the AXI SRAM keeps free after the
// program's variables.
extern "C" {
alignas(16) unsigned char bt_free_ram[64 * 1024];
}
__asm__(
    ".globl board__end\n.set board__end, bt_free_ram\n"
    ".globl board__estack\n.set board__estack, bt_free_ram + 65536\n");

namespace {

struct Block {
  std::size_t size;  // payload bytes
  bool free;
  Block* next;
};
Block* g_blocks = nullptr;

std::size_t round_up(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

}  // namespace

extern "C" {

void* board_malloc(std::size_t size) {
  if (size == 0) size = 1;
  size = round_up(size);
  for (Block* b = g_blocks; b != nullptr; b = b->next) {
    if (b->free && b->size >= size) {
      b->free = false;
      return b + 1;
    }
  }
  void* p = board__sbrk(static_cast<std::ptrdiff_t>(sizeof(Block) + size));
  if (p == reinterpret_cast<void*>(-1)) return nullptr;
  auto* b = static_cast<Block*>(p);
  b->size = size;
  b->free = false;
  b->next = g_blocks;
  g_blocks = b;
  return b + 1;
}

void board_free(void* ptr) {
  if (ptr == nullptr) return;
  static_cast<Block*>(ptr)[-1].free = true;
}

void* board_calloc(std::size_t n, std::size_t size) {
  if (size != 0 && n > SIZE_MAX / size) return nullptr;
  void* p = board_malloc(n * size);
  if (p != nullptr) std::memset(p, 0, n * size);
  return p;
}

void* board_realloc(void* ptr, std::size_t size) {
  if (ptr == nullptr) return board_malloc(size);
  const std::size_t old = static_cast<Block*>(ptr)[-1].size;
  if (old >= size) return ptr;
  void* p = board_malloc(size);
  if (p == nullptr) return nullptr;
  std::memcpy(p, ptr, old);
  board_free(ptr);
  return p;
}

}  // extern "C"

namespace bt_libc {
void reset_heap() { g_blocks = nullptr; }
}  // namespace bt_libc
