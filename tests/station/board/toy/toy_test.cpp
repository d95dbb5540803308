// The toy device of toy_part.cpp, linked into the command with no other change: its scenario
// section, option, input file, failable calls and trace wire all take effect, where the command
// without it refuses the same scenario.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_output.h"
#include "temp_dir.h"

namespace {

struct Result {
  int status;
  std::string err;
};

Result run(const std::string& command, const std::string& args) {
  std::string out = bt_test::command_output(command + " " + args + " 2>&1 >/dev/null; echo \"exit $?\"");
  const auto at = out.rfind("exit ");
  return {std::stoi(out.substr(at + 5)), out.substr(0, at)};
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ToyDevice : public bt_test::TempDirTest {
 protected:
  std::string scenario(const std::string& text) {
    std::ofstream(path("toy.yaml")) << text;
    return path("toy.yaml");
  }
};

TEST_F(ToyDevice, ItsSectionAndFailableCallsAreRead) {
  const std::string s = scenario(
      "toy: {level: 3}\n"
      "setup: {fail: [MX_TOY_Init]}\n"
      "driver: {fail: [{call: HAL_TOY_Poke, in: toyTask}]}\n");
  const Result toy = run(BT_TOY_BOARDTEST, "--quiet --until 0.1 --scenario " + s + " --trace " + path("t"));
  EXPECT_LT(toy.status, 2) << toy.err;
  EXPECT_EQ(read(path("t/toy.log")), "level 3\n");
  const Result plain = run(BT_BOARDTEST_PATH, "--quiet --until 0.1 --scenario " + s);
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("'MX_TOY_Init' is not a set-up routine that can fail"), std::string::npos) << plain.err;

  // Its call is listed among the others, and its section refuses a key it does not know.
  Result r = run(BT_TOY_BOARDTEST, "--scenario " + scenario("driver: {fail: [{call: HAL_Nope}]}\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("HAL_SD_ReadBlocks_DMA, HAL_TOY_Poke, HAL_UART_Receive_IT"), std::string::npos) << r.err;
  r = run(BT_TOY_BOARDTEST, "--scenario " + scenario("toy: {colour: red}\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("toy.colour"), std::string::npos) << r.err;
}

TEST_F(ToyDevice, ItsOptionIsListedCheckedAndOverridesTheScenario) {
  EXPECT_NE(bt_test::command_output(std::string(BT_TOY_BOARDTEST) + " --help").find("--toy-level"), std::string::npos);
  Result r = run(BT_TOY_BOARDTEST, "--toy-level x");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "boardtest: --toy-level must be 0 to 9\n");
  r = run(BT_TOY_BOARDTEST, "--quiet --until 0.1 --toy-level 7 --scenario " + scenario("toy: {level: 3}\n") +
                                " --trace " + path("t"));
  EXPECT_LT(r.status, 2) << r.err;
  EXPECT_EQ(read(path("t/toy.log")), "level 7\n");
  // Its wire comes after the others in pins.vcd (its place is the highest), high at a level above 0.
  const std::string vcd = read(path("t/pins.vcd"));
  const auto lamp = vcd.find(" toy_lamp $end\n$upscope");
  ASSERT_NE(lamp, std::string::npos) << vcd.substr(0, 2000);
  const std::string id = vcd.substr(vcd.rfind("$var wire 1 ", lamp) + 12, lamp - vcd.rfind("$var wire 1 ", lamp) - 12);
  EXPECT_NE(vcd.find("\n1" + id + "\n"), std::string::npos) << id;
}

TEST_F(ToyDevice, ItsInputFileIsNoOutput) {
  std::ofstream(path("lamp.script")) << "on\n";
  const Result r = run(BT_TOY_BOARDTEST,
                       "--scenario " + scenario("toy: {script: lamp.script}\n") + " --report " + path("lamp.script"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "boardtest: --report: cannot write " + path("lamp.script") + ": it is an input of this run (" +
                       path("lamp.script") + ")\n");
  EXPECT_EQ(read(path("lamp.script")), "on\n");
}

}  // namespace
