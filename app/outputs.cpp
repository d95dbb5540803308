/*
 * Guards the outputs at both ends of a run. check_outputs takes the named outputs in order and
 * throws a UsageError at the first that cannot be written or that clashes with an input or an
 * earlier output. Later failures are returned, not thrown: write_file gives false, while
 * ConsoleSinks::put keeps going and leaves the error for finish to report, so finish belongs after
 * the last put.
 */
#include "outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "options.h"
#include "sim/input_file.h"

namespace boardtest {

namespace {

void refuse(const Output& o, const std::string& why) { throw UsageError(o.option + ": cannot write " + o.path + ": " + why); }

}  // namespace

namespace {

// The file an output names, to compare outputs that do not exist yet: its folder resolved.
std::string same_file_key(const std::string& path) {
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so
  // "a/../r.txt" and "r.txt" get one key when a is a plain folder. On an error the path is
  // compared as typed.
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : p.string();
}

}  // namespace

void check_outputs(const std::vector<Output>& outputs, const std::vector<std::string>& inputs) {
  std::vector<std::pair<std::string, struct stat>> in;
  for (const std::string& p : inputs) {
    struct stat st {};
    // An input that cannot be examined is left out here, not reported.
    if (!p.empty() && ::stat(p.c_str(), &st) == 0) in.emplace_back(p, st);
  }
  struct Named {
    const Output* output;
    std::string key;
    bool exists;
    struct stat st;
  };
  std::vector<Named> named;
  for (const Output& o : outputs) {
    if (o.path.empty()) continue;
    if (const std::string why = sim::cannot_write(o.path); !why.empty()) refuse(o, why);
    Named n{&o, same_file_key(o.path), false, {}};
    n.exists = ::stat(o.path.c_str(), &n.st) == 0;
    if (n.exists) {
      for (const auto& [name, is] : in) {
        if (is.st_dev == n.st.st_dev && is.st_ino == n.st.st_ino) refuse(o, "it is an input of this run (" + name + ")");
      }
      // Empty files and devices hold nothing to lose, so they skip the kind check.
      if (o.from_scenario && S_ISREG(n.st.st_mode) && n.st.st_size > 0) {
        std::ifstream f(o.path, std::ios::binary);
        std::string head(16, '\0');
        f.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than 16 bytes gives a shorter head: 5 bytes read leave a 5-byte string,
        // without zero padding.
        head.resize(static_cast<std::size_t>(f.gcount()));
        if (o.replaces == nullptr || !o.replaces(head)) {
          refuse(o, "it exists and is not a file of this output's kind (a scenario replaces only its own outputs)");
        }
      }
    }
    // Two outputs on one file: one of them would be lost. A character device (/dev/null) takes both.
    for (const Named& other : named) {
      // Device and inode also catch hard links, but need both files to exist; otherwise the
      // resolved names decide.
      const bool same = n.exists && other.exists ? n.st.st_dev == other.st.st_dev && n.st.st_ino == other.st.st_ino
                                                 : n.key == other.key;
      if (same && !(n.exists && S_ISCHR(n.st.st_mode))) refuse(o, "it is also the output of " + other.output->option);
    }
    named.push_back(n);
  }
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a full disk may show up only here; the test must follow it.
  out.close();
  if (!out.fail()) return true;
  struct stat st {};
  // The type check keeps a device node from being deleted.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
  return false;
}

ConsoleSinks::ConsoleSinks(const std::string& file) : path_(file) {
  if (file.empty()) return;
  file_.open(file, std::ios::binary);
  if (!file_) throw UsageError("--console: cannot write " + file);
}

void ConsoleSinks::put(std::uint8_t b) {
  if (stdout_open_ && (std::fputc(b, stdout) == EOF || (b == '\n' && std::fflush(stdout) != 0))) {
    // EPIPE: the reader has gone (SIGPIPE is ignored), which ends the console and nothing else.
    if (errno != EPIPE) stdout_error_ = errno;
    stdout_open_ = false;
  }
  if (file_.is_open()) file_.put(static_cast<char>(b));
}

std::vector<std::string> ConsoleSinks::finish() {
  std::vector<std::string> failed;
  if (stdout_open_ && std::fflush(stdout) != 0 && errno != EPIPE) stdout_error_ = errno;
  stdout_open_ = false;
  if (stdout_error_ != 0) failed.push_back(std::string("cannot write the console to stdout: ") + std::strerror(stdout_error_));
  if (file_.is_open()) {
    file_.close();
    // Stream error bits stay set, so a put that failed earlier is reported here too.
    if (file_.fail()) failed.push_back("--console: cannot write " + path_);
  }
  return failed;
}

}  // namespace boardtest
