// `boardtest --window` under Xvfb: xdotool clicks the Ping tab and the RS485 "Ping" button through
// the X server, and the report (written when the run ends) shows the label
// that the click changed; the session, recorded with --record, replays without a window to the
// same console and report.
// Without Xvfb or xdotool the test is skipped, and says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(std::vector<std::string> args, const std::string& display, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    std::freopen(log.c_str(), "wb", stdout);
    std::freopen((log + ".err").c_str(), "wb", stderr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A virtual X server on `display`, once it answers; -1 when it did not start.
pid_t start_xvfb(const std::string& dir, const std::string& display) {
  const pid_t xvfb = spawn({"Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, "", dir + "/xvfb");
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (run("DISPLAY=" + display + " xdotool getmouselocation >/dev/null 2>&1") == 0) return xvfb;
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return -1;
}

TEST(Window, ClicksThroughTheXServerReachTheBoardAndTheRecordedSessionReplaysExactly) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "SKIPPED: Xvfb or xdotool is not installed";
  char tmpl[] = "/tmp/bt-window-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string display = ":" + std::to_string(90 + getpid() % 500);
  const pid_t xvfb = start_xvfb(dir, display);
  if (xvfb < 0) GTEST_SKIP() << "SKIPPED: the virtual X server did not start";

  const std::string report = dir + "/report.json";
  const std::string recording = dir + "/session.yaml";
  const pid_t board = spawn({BT_BOARDTEST_PATH, "--window", "--until", "8", "--quiet", "--report", report, "--record",
                             recording},
                            display, dir + "/console");
  // Find the window, then click as the operator would: the Ping tab, then RS485's "Ping". The
  // window is looked up again before each click, among the mapped ones only: an id found earlier
  // may belong to a window the video driver has since replaced (xdotool then says BadWindow).
  auto find_window = [&] {
    std::string wid;
    for (int i = 0; i < 100 && wid.empty(); ++i) {
      run("DISPLAY=" + display + " xdotool search --onlyvisible --name 'Corvane-STM32H757 board test' > " + dir +
          "/wid 2>/dev/null");
      wid = read_all(dir + "/wid");
      while (!wid.empty() && (wid.back() == '\n' || wid.back() == ' ')) wid.pop_back();
      if (wid.find('\n') != std::string::npos) wid = wid.substr(wid.rfind('\n') + 1);
      if (wid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return wid;
  };
  ASSERT_FALSE(find_window().empty()) << read_all(dir + "/console.err");
  // The screen exists after about half a second of board time.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const std::string x = "DISPLAY=" + display + " xdotool ";
  auto click = [&](int px, int py) {
    const std::string wid = find_window();
    ASSERT_FALSE(wid.empty()) << read_all(dir + "/console.err");
    EXPECT_EQ(run(x + "mousemove --window " + wid + " " + std::to_string(px) + " " + std::to_string(py)), 0);
    EXPECT_EQ(run(x + "mousedown 1"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(run(x + "mouseup 1"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  click(896, 25);   // the "Ping" tab
  click(280, 220);  // RS485's "Ping" button: (20 + 135 + 125, 70 + 100 + 50)

  int status = 0;
  waitpid(board, &status, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  const std::string json = read_all(report);
  ASSERT_FALSE(json.empty()) << read_all(dir + "/console.err");
  const auto r = nlohmann::json::parse(json);
  EXPECT_EQ(r.at("screen").at("tab"), "Ping");
  // The start-up ping counted 1; the click's ping makes it 2.
  EXPECT_EQ(r.at("screen").at("ping").at("RS485"), "PING: 2");
  EXPECT_GE(r.at("board_time_ms").get<double>(), 8000.0);

  // The recording holds the two clicks, and replays them to the same bytes.
  const std::string session = read_all(recording);
  EXPECT_NE(session.find("do: down"), std::string::npos) << session;
  EXPECT_NE(session.find("do: lift"), std::string::npos) << session;
  const std::string replayed = dir + "/replayed.json";
  const pid_t replay = spawn({BT_BOARDTEST_PATH, "--scenario", recording, "--quiet", "--report", replayed}, "",
                             dir + "/replayed-console");
  waitpid(replay, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << read_all(dir + "/replayed-console.err");
  EXPECT_EQ(read_all(dir + "/replayed-console"), read_all(dir + "/console"));
  auto again = nlohmann::json::parse(read_all(replayed));
  auto first = r;
  first.erase("wall_time_ms");
  again.erase("wall_time_ms");
  EXPECT_EQ(again, first);
}

// A session saved in another folder than its scenario's: the file names the scenario gave relative
// to its own folder are said again from the saved session's folder (they were copied unchanged,
// and the session could not be replayed), and an absolute name is kept as it was.
TEST(Window, ASessionSavedInAnotherFolderNamesTheScenariosFilesFromThere) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "SKIPPED: Xvfb or xdotool is not installed";
  char tmpl[] = "/tmp/bt-window-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string display = ":" + std::to_string(91 + getpid() % 500);
  const pid_t xvfb = start_xvfb(dir, display);
  if (xvfb < 0) GTEST_SKIP() << "SKIPPED: the virtual X server did not start";
  ASSERT_EQ(run("mkdir -p " + dir + "/scenarios/media " + dir + "/sessions/deep"), 0);
  // A one-sample mono WAV beside the scenario, and a card image named by its absolute path.
  const std::string wav = std::string("RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\x02\0\0\0\0\0", 46);
  std::ofstream(dir + "/scenarios/media/tone.wav", std::ios::binary) << wav;
  std::ofstream(dir + "/card.img", std::ios::binary) << std::string(1 << 20, '\0');
  std::ofstream(dir + "/scenarios/s.yaml") << "audio: {source: media/tone.wav, sink: out.wav}\nsd: {image: " << dir
                                           << "/card.img}\n";
  const std::string session = dir + "/sessions/deep/session.yaml";
  const pid_t board = spawn({BT_BOARDTEST_PATH, "--scenario", dir + "/scenarios/s.yaml", "--window", "--until", "0.3",
                             "--quiet", "--record", session},
                            display, dir + "/console");
  int status = 0;
  waitpid(board, &status, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  ASSERT_TRUE(WIFEXITED(status)) << read_all(dir + "/console.err");
  const std::string text = read_all(session);
  EXPECT_NE(text.find("source: ../../scenarios/media/tone.wav"), std::string::npos) << text;
  EXPECT_NE(text.find("sink: ../../scenarios/out.wav"), std::string::npos) << text;
  EXPECT_NE(text.find("image: " + dir + "/card.img"), std::string::npos) << text;
  // The saved session is read from its own folder, and its run writes the scenario's sink again.
  std::remove((dir + "/scenarios/out.wav").c_str());
  const pid_t replay = spawn({BT_BOARDTEST_PATH, "--scenario", session, "--quiet"}, "", dir + "/replayed");
  waitpid(replay, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LT(WEXITSTATUS(status), 2) << read_all(dir + "/replayed.err");
  EXPECT_TRUE(std::ifstream(dir + "/scenarios/out.wav").good());
}

}  // namespace
