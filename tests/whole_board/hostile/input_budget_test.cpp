#include "relations.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "picture.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// The files a scenario reads take a bounded amount of memory together, however often it names
// them: a file named again is read once, and distinct files are counted against one budget.
TEST_F(Relations, TheFilesAScenarioReadsTakeBoundedMemoryTogether) {
  // 2 KB on disk, 48 MiB once read: 4096 x 4096 pixels, the largest picture the camera takes.
  const std::vector<unsigned char> black(4096ull * 4096 * 3, 0);
  ASSERT_TRUE(bt_test::write_png(path("p0.png"), 4096, 4096, PNG_FORMAT_RGB, black.data()));
  std::string names = "p0.png";
  for (int i = 1; i < 11; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    std::filesystem::copy_file(path("p0.png"), path(name));
    names += ", " + name;
  }
  // Eleven distinct pictures: the eleventh passes 512 MiB.
  expect_refused("camera: {images: [" + names + "]}\n", {"--until", "0.1"},
                 ":1: key 'camera.images[10]': the files this scenario reads would take more than 512 MiB of memory "
                 "together (528 MiB with this one)");
  // One picture named twenty times in a short scenario (it took 2 GB): read once, and the run's
  // memory stays within a fraction of the budget.
  std::string same;
  for (int i = 0; i < 20; ++i) same += (i ? ", " : "") + std::string("p0.png");
  std::ofstream(path("s.yaml")) << "camera: {images: [" << same << "], image_seconds: 0.01}\n";
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(bt_test::exec_boardtest({"--scenario", path("s.yaml"), "--until", "0.2", "--quiet"}, path("out"), path("err")));
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LT(WEXITSTATUS(status), 2) << bt_test::read_file(path("err"));
  EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "KiB at the peak";
}

}  // namespace
