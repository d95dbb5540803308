/*
 * Checks paths and reads whole files: the two lookups return a reason as text, while
 * read_input_file throws it as InputFileError. The reader judges type and size again on the
 * descriptor it opened, since the path may by then name another file than the one looked up. The
 * limit holds for the bytes that arrive, not just for the size the file reports.
 */
#include "sim/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string not_a_regular_file(const std::string& path) {
  struct stat st {};
  if (path.empty()) return "no file named";
  // stat() follows symbolic links, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + " is " + kind_of(st.st_mode) + ", not a regular file";
  return {};
}

std::string cannot_write(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    return {};
  }
  // Still the errno of the failed stat(): only a missing name goes on to the folder check.
  if (errno != ENOENT) return std::strerror(errno);
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // A bare name such as "out.wav" has an empty parent: the working directory.
  if (dir.empty()) dir = ".";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return dir.string() + ": " + std::strerror(errno);
  return {};
}

std::vector<std::uint8_t> read_input_file(const std::string& path, std::uintmax_t max_bytes) {
  // Non-blocking: a FIFO that slipped in after the name was checked opens at once and is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw InputFileError("cannot read " + path + ": " + std::strerror(errno));
  // Closes the descriptor on every way out, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw InputFileError("cannot read " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw InputFileError(path + " is " + kind_of(st.st_mode) + ", not a regular file");
  const auto too_large = [&] {
    return InputFileError(path + ": larger than " + std::to_string(max_bytes) + " bytes, the most this file may hold");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) throw too_large();
  // The file may grow while it is read: never read more than the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
  // The buffer has one byte more than the reported size: an unchanged file of 100 bytes leaves
  // room for the read that returns 0, and the buffer need not grow.
  std::size_t got = 0;
  for (;;) {
    // Full, so the file has grown. With a limit of 150, 101 bytes become 151, not 202; filling
    // those proves the file too large.
    if (got == bytes.size()) {
      if (bytes.size() > max_bytes) throw too_large();
      bytes.resize(std::min<std::uintmax_t>(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputFileError("cannot read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) throw too_large();
  bytes.resize(got);
  return bytes;
}

}  // namespace sim
