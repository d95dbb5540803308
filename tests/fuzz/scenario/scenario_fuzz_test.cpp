// Scenario files as a careless or hostile hand writes them: the example scenarios, mutated by a
// seeded generator (bytes flipped, lines dropped, doubled and spliced between files, YAML tokens
// that broke the reader before: .nan, complex keys, aliases, second documents, deep nesting).
// The reader must give a scenario or a scenario error, nothing else; the command must end with
// 0, 1 or 2, never a signal, and in bounded time. A failing input is kept beside the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_board.h"
#include "scenario/scenario.h"

namespace {

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(BT_SCENARIO_SEEDS)) {
    if (e.path().extension() != ".yaml") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  std::sort(out.begin(), out.end());  // directory order is not stable; the runs must be
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Tokens with a history in this reader, and YAML's own sharp edges.
const char* const kTokens[] = {
    ".nan", ".inf", "-.inf", "1e308", "-0", "0x7fffffff", "99999999999999999999", "? [a, b]\n: 1", "? {a: 1}",
    "&a", "*a", "!!binary", "---", "...", "[", "]", "{", "}", ":", "- ", "\"", "'", "\\x00", "~", "null", "true",
    "\t", "%YAML 1.2", "<<: *a", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "run: {until: .nan}", "setup: {fail: [[x]]}",
};

class Mutator {
 public:
  Mutator(std::uint32_t seed, const std::vector<std::string>& seeds) : rng_(seed), seeds_(seeds) {}

  std::string next() {
    std::vector<std::string> lines = lines_of(pick(seeds_));
    const int steps = 1 + static_cast<int>(below(6));
    for (int s = 0; s < steps; ++s) mutate(lines);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }

 private:
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  template <typename C>
  auto pick(const C& c) -> decltype(c[0]) { return c[below(std::size(c))]; }

  void mutate(std::vector<std::string>& lines) {
    if (lines.empty()) lines.push_back("");
    std::string& line = lines[below(lines.size())];
    switch (below(7)) {
      case 0:  // flip a byte
        if (!line.empty()) line[below(line.size())] = static_cast<char>(below(256));
        break;
      case 1:  // a token into the line
        line.insert(below(line.size() + 1), pick(kTokens));
        break;
      case 2:  // a value replaced by a token
        if (auto colon = line.find(':'); colon != std::string::npos) line = line.substr(0, colon + 1) + " " + pick(kTokens);
        break;
      case 3:  // a line dropped
        lines.erase(lines.begin() + static_cast<long>(below(lines.size())));
        break;
      case 4:  // a line doubled (duplicate keys)
        lines.insert(lines.begin() + static_cast<long>(below(lines.size())), line);
        break;
      case 5: {  // a line of another scenario spliced in
        const auto other = lines_of(pick(seeds_));
        if (!other.empty()) lines.insert(lines.begin() + static_cast<long>(below(lines.size())), pick(other));
        break;
      }
      default:  // indentation changed
        line.insert(0, std::string(below(4), ' '));
        break;
    }
  }

  std::mt19937 rng_;
  const std::vector<std::string>& seeds_;
};

void keep(const std::string& name, const std::string& text) { std::ofstream(std::string(BT_FUZZ_ARTIFACTS) + "/" + name) << text; }

TEST(ScenarioFuzz, TheReaderGivesAScenarioOrAScenarioErrorForEveryMutation) {
  const auto base = seeds();
  ASSERT_FALSE(base.empty());
  Mutator m(1, base);
  int accepted = 0;
  for (int i = 0; i < 50000; ++i) {
    const std::string text = m.next();
    const auto start = std::chrono::steady_clock::now();
    try {
      // Named in the artifacts' directory: files a mutated scenario names (a sink) are made there.
      scenario::load_text(text, std::string(BT_FUZZ_ARTIFACTS) + "/fuzz.yaml");
      ++accepted;
    } catch (const scenario::Error&) {
    } catch (const std::exception& e) {
      keep("reader-crash-" + std::to_string(i) + ".yaml", text);
      ADD_FAILURE() << "input " << i << " threw " << e.what();
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
      keep("reader-slow-" + std::to_string(i) + ".yaml", text);
      ADD_FAILURE() << "input " << i << " took more than 2 s";
    }
  }
  // The mutations must not all be refused, or the board's side of the command goes untried.
  EXPECT_GT(accepted, 2500);
}

// Runs boardtest on `file`; its exit status, or 128 + the signal; -1 when it outlived `limit`.
int run_with_limit(const std::string& file, const std::string& dir, std::chrono::seconds limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // boardtest in this group: a hung run is ended with the group
    _exit(bt_test::exec_boardtest({"--scenario", file, "--until", "0.2", "--quiet", "--report", dir + "/r.json",
                                   "--junit", dir + "/j.xml"},
                                  dir + "/out", dir + "/err"));
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WEXITSTATUS(status);
}

TEST(ScenarioFuzz, TheCommandEndsWithZeroOneOrTwoOnMutatedScenarios) {
  const auto base = seeds();
  const std::string dir = std::string(BT_FUZZ_ARTIFACTS) + "/run";
  std::filesystem::create_directories(dir);
  Mutator m(2, base);
  for (int i = 0; i < 300; ++i) {
    const std::string text = m.next();
    const std::string file = dir + "/scenario.yaml";
    std::ofstream(file) << text;
    const int code = run_with_limit(file, dir, std::chrono::seconds(60));
    if (code < 0 || code > 2) {
      keep("command-" + std::to_string(code) + "-" + std::to_string(i) + ".yaml", text);
      ADD_FAILURE() << "input " << i << ": exit " << code << " (-1: still running after 60 s)";
    }
  }
}

}  // namespace
