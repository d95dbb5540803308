/*
 * Wraps a C stream whose writes turn into no-ops after the first error; only the constructor
 * throws.
 */
#include "formats/sink.h"

#include <cerrno>
#include <cstring>

namespace trace {

namespace {
constexpr std::size_t kBuffer = 1 << 16;
}

Sink::Sink(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) throw Error("cannot write " + path_ + ": " + std::strerror(errno));
  std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
}

Sink::~Sink() { close(); }

void Sink::fail() {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno != 0 ? errno : EIO);
}

void Sink::write(const void* data, std::size_t n) {
  if (file_ == nullptr || !error_.empty() || n == 0) return;
  // Cleared so that fail() cannot report a stale reason; if the call sets none, EIO stands in.
  errno = 0;
  if (std::fwrite(data, 1, n, file_) != n) fail();
}

void Sink::close() {
  if (file_ == nullptr) return;
  errno = 0;
  if (error_.empty() && std::fflush(file_) != 0) fail();
  // The stream is closed even after an error, to release it.
  if (std::fclose(file_) != 0 && error_.empty()) fail();
  file_ = nullptr;
}

}  // namespace trace
