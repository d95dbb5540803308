/*
 * Runs boardtest in a child process and gathers what it leaves behind. run_board writes the
 * scenario into a fresh temporary directory, exec_boardtest runs the command with its output sent
 * to files, and these and the JSON report are read back into a BoardRun before the directory is
 * removed. The last two functions look things up in that report.
 */
#include "run_board.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef BT_BOARDTEST_PATH
#error "BT_BOARDTEST_PATH must name the boardtest executable"
#endif

namespace bt_test {

namespace {

// A file that cannot be opened reads as an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string temp_dir() {
  char tmpl[] = "/tmp/bt-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  if (d == nullptr) throw std::runtime_error("mkdtemp failed");
  return d;
}

}  // namespace

int exec_boardtest(std::vector<std::string> args, const std::string& stdout_path, const std::string& stderr_path) {
  args.insert(args.begin(), BT_BOARDTEST_PATH);
#ifdef BT_BOARDTEST_EMULATOR
  // A cross-built tree: the command runs under the same emulator as this test (qemu-user hands an
  // exec to the host kernel, which cannot start a foreign executable by itself).
  args.insert(args.begin(), BT_BOARDTEST_EMULATOR);
#endif
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(stdout_path.c_str(), "wb", stdout);
    std::freopen(stderr_path.c_str(), "wb", stderr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream flushing inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BoardRun run_board(const std::string& scenario_yaml, const std::vector<std::string>& extra_args) {
  const std::string dir = temp_dir();
  const std::string scenario = dir + "/scenario.yaml";
  const std::string report = dir + "/report.json";
  const std::string out = dir + "/stdout";
  const std::string err = dir + "/stderr";
  {
    // The block closes the stream, so the text is in the file before the child starts.
    std::ofstream s(scenario);
    s << scenario_yaml;
  }
  std::vector<std::string> args = {"--scenario", scenario, "--report", report};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  BoardRun r;
  r.exit_code = exec_boardtest(args, out, err);
  r.console = read_all(out);
  r.err = read_all(err);
  const std::string json = read_all(report);
  // Without a written report r.report stays null, which expect_refused checks.
  if (!json.empty()) r.report = nlohmann::json::parse(json);
  std::remove(scenario.c_str());
  std::remove(report.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(dir.c_str());
  return r;
}

// The reference points into r, so r must outlive it.
const nlohmann::json& row(const BoardRun& r, int index) { return r.report.at("rows").at(index); }

std::vector<nlohmann::json> events_of_type(const BoardRun& r, const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const auto& e : r.report.at("events")) {
    if (e.at("type") == type) out.push_back(e);
  }
  return out;
}

}  // namespace bt_test
