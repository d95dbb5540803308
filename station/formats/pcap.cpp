/*
 * Writes the capture's file header on construction and then one record per frame, each a fixed
 * header followed by the frame's bytes. Errors stay with the sink.
 */
#include "formats/pcap.h"

#include <algorithm>
#include <cstring>

namespace trace {

namespace {
// Fields in the writer's byte order; the magic number tells readers which one that is.
template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
  // The explicit template argument at each call sets the field's width, and nothing pads between
  // fields.
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}
constexpr std::uint32_t kMagicNanoseconds = 0xa1b23c4du;
constexpr std::uint32_t kSnapLength = 65535;
}  // namespace

Pcap::Pcap(Sink& sink, std::uint32_t link_type) : sink_(sink) {
  std::vector<std::uint8_t> h;
  put<std::uint32_t>(h, kMagicNanoseconds);
  put<std::uint16_t>(h, 2);  // version 2.4
  put<std::uint16_t>(h, 4);
  put<std::int32_t>(h, 0);   // stamps are board time: no zone
  put<std::uint32_t>(h, 0);
  put<std::uint32_t>(h, kSnapLength);
  put<std::uint32_t>(h, link_type);
  sink_.write(h.data(), h.size());
}

void Pcap::frame(sim::Time at, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> r;
  // Both lengths are recorded: a 70000-byte frame stores 65535 bytes and still states 70000, so
  // readers can tell it was cut.
  const auto kept = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), kSnapLength));
  put<std::uint32_t>(r, static_cast<std::uint32_t>(at / sim::kSec));
  put<std::uint32_t>(r, static_cast<std::uint32_t>(at % sim::kSec));
  put<std::uint32_t>(r, kept);
  put<std::uint32_t>(r, static_cast<std::uint32_t>(bytes.size()));
  sink_.write(r.data(), r.size());
  sink_.write(bytes.data(), kept);
}

}  // namespace trace
