// A peripheral's data register for the stream tests: it hands over the bytes of a counting
// pattern (1, 2, 3, ...) in items of the width the stream asks for, and keeps what it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/dma_mux.h"

namespace dmatest {

class FakePort : public dev::DmaPort {
 public:
  bool present = true;  // false: the register no longer answers
  std::uint8_t next = 1;
  std::vector<std::uint32_t> written;
  std::vector<unsigned> widths;

  bool dma_read(unsigned bytes, std::uint32_t* value) override {
    if (!present) return false;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= std::uint32_t{next++} << (8 * i);
    *value = v;
    widths.push_back(bytes);
    return true;
  }
  bool dma_write(unsigned bytes, std::uint32_t value) override {
    if (!present) return false;
    written.push_back(value);
    widths.push_back(bytes);
    return true;
  }
};

}  // namespace dmatest
