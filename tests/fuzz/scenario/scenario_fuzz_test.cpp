// Scenario files as a careless or hostile hand writes them: the example scenarios, mutated by a
// seeded generator (bytes flipped, lines dropped, doubled and spliced between files, YAML tokens
// that broke the reader before: .nan, complex keys, aliases, second documents, deep nesting).
// The files the scenarios name (a WAV source, pictures, USB descriptors) are generated and mutated
// too: sizes declared inside them set wrong, cut short, bytes flipped, emptied. The new sections
// come as seeds of their own that name those files.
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

#include <png.h>

#include "picture.h"
#include "run_board.h"
#include "scenario/scenario.h"

namespace {

// Sections that name the generated files, and values at the edges of what they cost: seeds of
// their own beside the example scenarios.
const char* const kFileSeeds[] = {
    "audio:\n  source: fuzz.wav\n  sink: fuzz-out.wav\n  sine_hz: 440\n",
    "camera:\n  images: [fuzz.png, fuzz.png]\n  image_seconds: 0.05\n  frame_rate: 30\n",
    "usb:\n  usb1:\n    descriptors: fuzz.bin\n    fault: short-device-descriptor\n  usb2:\n    device: none\n",
    "usb:\n  usb1:\n    device: stick\n    units: [{blocks: 64, block_size: 512}]\n    timeline: [{at_ms: 5, do: plug}]\n",
    "lan:\n  unrelated_icmp_ms: 0.1\n  rtt_ms: 1\n",
    "rs485:\n  talker: {text: '@07?', first_ms: 1, every_ms: 5, baud: 9600}\n",
};

std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Valid files of each kind, to be mutated.
std::string valid_wav() {
  const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(48000) + le32(192000) +
                          std::string("\x04\x00\x10\x00", 4);
  const std::string data = "data" + le32(64) + std::string(64, '\x11');
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}
std::string valid_png(const std::string& scratch) {
  const unsigned char pixels[4 * 4 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  bt_test::write_png(scratch, 4, 4, PNG_FORMAT_RGB, pixels);
  std::ifstream in(scratch, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string valid_descriptors() {
  return std::string("\x12\x01\x00\x02\x00\x00\x00\x40\x81\x07\x67\x55\x00\x01\x01\x02\x03\x01", 18) +
         std::string("\x09\x02\x20\x00\x01\x01\x00\x80\x32\x09\x04\x00\x00\x02\x08\x06\x50\x00"
                     "\x07\x05\x81\x02\x40\x00\x00\x07\x05\x02\x02\x40\x00\x00", 32);
}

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
  out.insert(out.end(), std::begin(kFileSeeds), std::end(kFileSeeds));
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

  // Writes the files the seeds name into `dir`, each the valid one mutated (or left valid).
  void write_files(const std::string& dir) {
    static const std::string png = valid_png(dir + "/scratch.png");
    const std::pair<const char*, std::string> files[] = {
        {"fuzz.wav", valid_wav()}, {"fuzz.png", png}, {"fuzz.bin", valid_descriptors()}};
    for (const auto& [name, valid] : files) std::ofstream(dir + "/" + name, std::ios::binary) << mutate_file(valid);
  }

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

  std::string mutate_file(std::string bytes) {
    const int steps = static_cast<int>(below(4));  // 0: the valid file
    for (int s = 0; s < steps && !bytes.empty(); ++s) {
      switch (below(5)) {
        case 0:  // a byte flipped
          bytes[below(bytes.size())] = static_cast<char>(below(256));
          break;
        case 1:  // cut short (the pad byte or more)
          bytes.resize(below(bytes.size()));
          break;
        case 2: {  // a 32-bit size or length set to an edge
          const std::uint32_t edges[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, static_cast<std::uint32_t>(bytes.size()),
                                         static_cast<std::uint32_t>(bytes.size() + 1)};
          const std::string v = le32(pick(edges));
          const std::size_t at = below(bytes.size());
          bytes.replace(at, std::min<std::size_t>(4, bytes.size() - at), v.substr(0, std::min<std::size_t>(4, bytes.size() - at)));
          break;
        }
        case 3:  // junk after the end
          bytes += std::string(below(16), static_cast<char>(below(256)));
          break;
        default:  // a 16-bit field set to an edge (lengths, counts, dimensions)
          if (bytes.size() >= 2) {
            const std::size_t at = below(bytes.size() - 1);
            bytes[at] = static_cast<char>(pick(std::string("\x00\xff\x01", 3)));
            bytes[at + 1] = static_cast<char>(pick(std::string("\x00\xff", 2)));
          }
          break;
      }
    }
    return bytes;
  }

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
    if (i % 16 == 0) m.write_files(BT_FUZZ_ARTIFACTS);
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
    m.write_files(dir);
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
