// What a shell command writes on its standard output (the tools used as oracles: sox, soxi).
#pragma once

#include <cstdio>
#include <string>

namespace bt_test {

inline std::string command_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace bt_test
