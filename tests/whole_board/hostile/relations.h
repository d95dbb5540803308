// The command's inputs taken against each other and against the host (sizes a file declares, files
// of the wrong type, outputs that are inputs or each other, costs of accepted values): the fixture
// and helpers of the tables, one file per kind of fault. Every row is refused before the board
// starts (exit 2, FILE:LINE: key first) or runs within its bounds, and no input file is changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_board.h"
#include "temp_dir.h"

namespace bt_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
// A RIFF file of `chunks`, with a mono 16-bit format chunk first.
inline std::string wav(const std::string& chunks) {
  const std::string fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(48000) + le32(96000) + le16(2) + le16(16);
  return "RIFF" + le32(4 + static_cast<std::uint32_t>(fmt.size() + chunks.size())) + "WAVE" + fmt + chunks;
}

class Relations : public TempDirTest {
 protected:
  // Runs boardtest with `args` (a scenario of `yaml` first when it is not empty).
  bt_test::BoardRun run(const std::string& yaml, std::vector<std::string> args) {
    if (!yaml.empty()) {
      std::ofstream(path("s.yaml")) << yaml;
      args.insert(args.begin(), {"--scenario", path("s.yaml")});
    }
    bt_test::BoardRun r;
    r.exit_code = exec_boardtest(args, path("out"), path("err"));
    r.console = read_file(path("out"));
    r.err = read_file(path("err"));
    return r;
  }
  // The run is refused before the board starts with `message` on stderr.
  void expect_refused(const std::string& yaml, const std::vector<std::string>& args, const std::string& message) {
    SCOPED_TRACE(yaml + (args.empty() ? "" : " " + args.front()));
    const bt_test::BoardRun r = run(yaml, args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.console, "");
  }
  std::string fifo(const std::string& name) {
    const std::string p = path(name);
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
    return p;
  }
};

// A USB device's descriptors, as sysfs gives them: a device and an empty configuration.
inline std::string descriptors() {
  return std::string("\x12\x01\x00\x02\x00\x00\x00\x40\x81\x07\x67\x55\x00\x01\x01\x02\x03\x01", 18) +
         std::string("\x09\x02\x09\x00\x00\x01\x00\x80\x32", 9);
}

}  // namespace bt_test
