#include "outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "options.h"

namespace boardtest {

namespace {

void refuse(const Output& o, const std::string& why) { throw UsageError(o.option + ": cannot write " + o.path + ": " + why); }

}  // namespace

void check_outputs(const std::vector<Output>& outputs, const std::vector<std::string>& inputs) {
  std::vector<std::pair<std::string, struct stat>> in;
  for (const std::string& p : inputs) {
    struct stat st {};
    if (!p.empty() && ::stat(p.c_str(), &st) == 0) in.emplace_back(p, st);
  }
  for (const Output& o : outputs) {
    if (o.path.empty()) continue;
    struct stat st {};
    if (::stat(o.path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) refuse(o, "it is a directory");
      for (const auto& [name, is] : in) {
        if (is.st_dev == st.st_dev && is.st_ino == st.st_ino) refuse(o, "it is an input of this run (" + name + ")");
      }
      if (::access(o.path.c_str(), W_OK) != 0) refuse(o, std::strerror(errno));
      continue;
    }
    if (errno != ENOENT) refuse(o, std::strerror(errno));
    std::filesystem::path dir = std::filesystem::path(o.path).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK | X_OK) != 0) refuse(o, dir.string() + ": " + std::strerror(errno));
  }
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return !out.fail();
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
    if (file_.fail()) failed.push_back("--console: cannot write " + path_);
  }
  return failed;
}

}  // namespace boardtest
