#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// No output is an input of the run or another output, whoever names it (an option, a scenario
// key, the trace folder), and a scenario replaces only files of its outputs' kind.
TEST_F(Relations, OutputsAreCheckedAgainstTheInputsAndEachOther) {
  const std::string card = path("card.img"), desc = path("d.bin"), other = path("other.yaml");
  const std::string card_bytes(1 << 20, '\0'), other_text = "run: {until: 1}\n";
  std::ofstream(card, std::ios::binary) << card_bytes;
  std::ofstream(desc, std::ios::binary) << descriptors();
  std::ofstream(other) << other_text;
  // A trace folder whose files are other names for the card.
  std::filesystem::create_directory(path("t1"));
  std::filesystem::create_symlink(card, path("t1/pins.vcd"));
  std::filesystem::create_directory(path("t2"));
  std::filesystem::create_hard_link(card, path("t2/eth.pcap"));
  std::filesystem::create_directory(path("t3"));
  struct Row {
    std::string yaml;
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      // the trace's files: a symbolic link and a hard link to the card image (the card was truncated)
      {"", {"--sd-image", card, "--trace", path("t1")}, "--trace: cannot write " + path("t1/pins.vcd") + ": it is an input"},
      {"", {"--sd-image", card, "--trace", path("t2")}, "--trace: cannot write " + path("t2/eth.pcap") + ": it is an input"},
      // the USB descriptors the scenario reads
      {"usb: {usb1: {descriptors: d.bin}}\n", {"--report", desc}, "--report: cannot write " + desc + ": it is an input"},
      // two outputs on one file, by the same name and by another
      {"", {"--report", path("x"), "--junit", path("x")}, "--junit: cannot write " + path("x") + ": it is also the output of --report"},
      {"", {"--report", path("x"), "--console", path("t1/../x")}, "it is also the output of --report"},
      // the report inside the trace folder
      {"", {"--report", path("t3/events.log"), "--trace", path("t3")}, "--trace: cannot write " + path("t3/events.log") + ": it is also the output of --report"},
      // the scenario's sink on another scenario, on itself, and on a file the command writes
      {"audio: {sink: other.yaml}\n", {}, "audio.sink: cannot write " + other + ": it exists and is not a file of this output's kind"},
      {"audio: {sink: s.yaml}\n", {}, "audio.sink: cannot write " + path("s.yaml") + ": it is an input"},
      {"audio: {sink: r.json}\n", {"--report", path("r.json")}, "audio.sink: cannot write " + path("r.json") + ": it is also the output of --report"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--until", "0.1"});
    expect_refused(row.yaml, args, row.message);
  }
  EXPECT_EQ(read_file(card), card_bytes);
  EXPECT_EQ(read_file(desc), descriptors());
  EXPECT_EQ(read_file(other), other_text);
  // Two outputs on a character device are not lost to each other.
  const BoardRun r = run("", {"--junit", "/dev/null", "--console", "/dev/null", "--until", "0.1", "--quiet"});
  EXPECT_LT(r.exit_code, 2) << r.err;
}

}  // namespace
