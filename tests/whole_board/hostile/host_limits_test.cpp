#include "relations.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// A value given empty names nothing and is refused by its option's name; the host's file size
// limit fails the writes it stops, each named, and leaves no output cut short.
TEST_F(Relations, EmptyValuesAndHostLimitsAreNamed) {
  for (const char* option : {"--report", "--junit", "--trace", "--until", "--console", "--screenshot", "--sd-image",
                             "--audio-out", "--pins-at"}) {
    expect_refused("", {option, ""}, std::string(option) + ": empty value");
  }
  // A file size limit of 512 bytes: the report and two of the trace's files (pins.vcd, rs485.log) grow
  // past it in a board second.
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(bt_test::exec_boardtest({"--until", "1", "--quiet", "--report", path("r.json"), "--trace", path("t")},
                                  path("out"), path("err")));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string err = read_file(path("err"));
  EXPECT_NE(err.find("--report: cannot write " + path("r.json")), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(path("r.json"))) << "a cut report was left";
  // Each trace file that could not be written is named, not the first alone.
  std::size_t named = 0;
  for (std::size_t at = err.find("trace: cannot write"); at != std::string::npos; at = err.find("trace: cannot write", at + 1)) ++named;
  std::size_t over = 0;
  for (const auto& f : std::filesystem::directory_iterator(path("t"))) over += f.file_size() >= 512;
  EXPECT_GE(over, 2u);
  EXPECT_EQ(named, over) << err;
}

}  // namespace
