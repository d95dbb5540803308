// A trace file written while the board runs: buffered and flushed as the buffer fills, so that a
// board day costs no more memory than a board second. The first write that fails is kept as the
// file's error and everything after it is dropped; the run goes on and the command reports it at
// the end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trace {

// A trace that cannot be started (a directory or file that cannot be made).
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Sink {
 public:
  // Creates (or empties) the file; throws Error when it cannot.
  explicit Sink(std::string path);
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void write(const void* data, std::size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  // Flushes and closes; the error (if any) stays readable.
  void close();
  // "cannot write DIR/FILE: reason", or empty.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void fail();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace trace
