// The core's caches, as far as the program relies on them: the switches of both caches, the
// whole-cache operations, and the data cache's maintenance by address on 32-byte lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace dev {

class Cache {
 public:
  static constexpr std::uint32_t kLine = 32;
  enum class Op { Clean, Invalidate, CleanInvalidate };
  // One maintenance call by address: the lines it reached.
  struct LineOp {
    Op op;
    std::uintptr_t first_line;  // address of the first line (low five bits clear)
    std::uint32_t lines;
  };

  bool dcache_on = false;
  bool icache_on = false;
  std::uint64_t clean_ops = 0;       // lines cleaned
  std::uint64_t invalidate_ops = 0;  // lines invalidated
  std::uint64_t whole_cache_ops = 0;
  std::uint64_t dcache_disables = 0;  // times the data cache went from on to off
  std::uint64_t dcache_enables = 0;   // and from off to on

  // As the core walks it: from the line holding `addr` until `size` bytes past `addr` are
  // covered; nothing for a size of 0 or less. Returns the number of lines.
  std::uint32_t by_address(Op op, std::uintptr_t addr, std::int32_t size) {
    if (size <= 0) return 0;
    const std::uintptr_t first = addr & ~std::uintptr_t{kLine - 1};
    const std::uint64_t span = static_cast<std::uint64_t>(size) + (addr - first);
    const auto lines = static_cast<std::uint32_t>((span + kLine - 1) / kLine);
    if (op != Op::Invalidate) clean_ops += lines;
    if (op != Op::Clean) invalidate_ops += lines;
    recent.push_back({op, first, lines});
    if (recent.size() > kRecent) recent.pop_front();
    return lines;
  }
  // The latest maintenance calls by address, oldest first.
  static constexpr std::size_t kRecent = 64;
  std::deque<LineOp> recent;
};

}  // namespace dev
