// The command's outputs: every path is checked before the board starts (so a run is never lost to a
// name that cannot be written) and every write is checked after it (so a full disk is not a pass).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace boardtest {

struct Output {
  std::string option;  // as the user named it: "--report", or the scenario key that named it
  std::string path;
  // Named by the scenario (not the command line): an existing file must be one it may replace.
  bool (*replaces)(const std::string& head) = nullptr;
  bool from_scenario = false;
};

// Throws UsageError naming the option when an output cannot be created or written, when it is one
// of `inputs` (the same file by device and inode, whatever the name: the run would overwrite the
// card image or the scenario it reads), when two outputs are one file (one would be lost), or when
// the scenario names an existing file that is not of its output's kind.
void check_outputs(const std::vector<Output>& outputs, const std::vector<std::string>& inputs);

// Writes `text` to `path`; false when any write, or the close, failed. A regular file whose
// write failed is removed rather than left cut short.
bool write_file(const std::string& path, const std::string& text);

// The console's bytes, to stdout and to the --console file. A reader that closes stdout (`| head`)
// ends the console there and nothing else: the run, the report and the other outputs go on.
class ConsoleSinks {
 public:
  // Throws UsageError when `file` (empty: none) cannot be opened.
  explicit ConsoleSinks(const std::string& file);
  void put(std::uint8_t b);
  // Flushes both; one message per sink whose writes failed (a closed stdout is not a failure).
  std::vector<std::string> finish();

 private:
  bool stdout_open_ = true;
  int stdout_error_ = 0;
  std::string path_;
  std::ofstream file_;
};

}  // namespace boardtest
