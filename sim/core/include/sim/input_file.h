// Files the simulator reads whole (a WAV source, a PNG picture, USB descriptors): what every
// reader of such a file goes through, so that no file can stall the host or crash it.
//   - The file's type is known before it is read: it is opened without blocking and refused
//     unless it is a regular file (a FIFO or a terminal would wait for a writer; a device could be
//     endless).
//   - A size the file declares for what follows is checked against what is left of the file
//     before a byte of it is touched (FileBytes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why `path` is not a regular file that can be read ("" when it is one): looked up without opening
// it, so a FIFO is named and never waited on.
std::string not_a_regular_file(const std::string& path);

// Why `path` cannot be written ("" when it can): a directory, a file without write permission, or
// a new file in a folder that cannot be written. Looked up only: nothing is created.
std::string cannot_write(const std::string& path);

// The bytes of the regular file `path`, of at most `max_bytes`. Throws InputFileError with a
// message that names the file.
std::vector<std::uint8_t> read_input_file(const std::string& path, std::uintmax_t max_bytes);

// A file's bytes, taken from the front.
class FileBytes {
 public:
  explicit FileBytes(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  std::size_t left() const { return rest_.size(); }
  // The next `n` bytes, or nothing (and nothing taken) when fewer are left.
  std::optional<std::span<const std::uint8_t>> take(std::uint64_t n) {
    if (n > rest_.size()) return std::nullopt;
    const auto out = rest_.first(static_cast<std::size_t>(n));
    rest_ = rest_.subspan(static_cast<std::size_t>(n));
    return out;
  }
  // Skips up to `n` bytes: padding a writer may leave out at the end of the file.
  void skip_padding(std::uint64_t n) { rest_ = rest_.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(n, rest_.size()))); }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace sim
