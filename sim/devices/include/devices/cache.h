// The core's caches, as far as the program relies on them.
#pragma once

#include <cstdint>

namespace dev {

class Cache {
 public:
  bool dcache_on = false;
  bool icache_on = false;
  std::uint64_t clean_ops = 0;
  std::uint64_t invalidate_ops = 0;
  std::uint64_t whole_cache_ops = 0;
};

}  // namespace dev
