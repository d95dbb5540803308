// The board on a real network: a network namespace made for the test holds a TAP device, a
// DHCP server (dnsmasq) and the namespace's own kernel, which answers the board's ping at the
// namespace address. A capture in the namespace shows the request as it went over the wire.
// Nothing leaves the namespace: its only interfaces are the TAP device and its loopback.
//
// Needs root and /dev/net/tun; without them the test is skipped, visibly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// The process id keeps two runs on one machine apart, in the namespace name as in the directory
// name. The TAP device can have a fixed name, because interface names only have to be unique
// within their namespace.
const std::string kNs = "btnet" + std::to_string(::getpid());
const std::string kTap = "bttap0";
const std::string kHostAddr = "10.99.0.1";  // the namespace's side of the wire
const std::string kDir = "/tmp/bt-net-" + std::to_string(::getpid());

// Runs a command to its end; its exit status (-1 when it could not run).
int run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Both output streams go to one file, so that a failing test can print what the tool said. If
    // the file cannot be opened, the child keeps the output of the parent.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    // execvp wants a null-terminated array of pointers. They point into the child's own copy of
    // args, which lives until the exec replaces the process. If the exec fails, the child leaves
    // with 127, the shell's code for a command not found, and _exit keeps it from running the
    // parent's exit handlers.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command killed by a signal has no exit status and gives -1, the same as a failed fork.
  // Comparing with 0 therefore covers every way to fail.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process in the background, ended by its own id.
struct Background {
  pid_t pid = -1;
  // Returns at once, without knowing whether the program started: a failed exec shows only as a
  // child that has ended with 127. Callers that need the program ready must wait for a sign of it,
  // as with wait_for_text.
  Background(const std::vector<std::string>& args, const std::string& out) {
    pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  void stop(int sig = SIGTERM) {
    // Makes a second stop harmless, so the destructor can follow an explicit call. It also guards
    // kill, for which the id -1 would mean every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, sig);
    int status = 0;
    // Gives the process up to 50 times 100 ms, about 5 s, to end by itself. waitpid returns 0
    // while it still runs; any other value ends the loop, and a child that has ended is collected
    // by that same call.
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A child already collected makes waitpid return -1 here, so the kill is only reached by one
    // that is still running.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  // Runs on an early return from a failed ASSERT too, so no server or capture outlives the test.
  ~Background() { stop(); }
};

// A file that is missing or cannot be read gives an empty string, not an error. wait_for_text
// relies on this while the file does not exist yet.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool wait_for_text(const std::string& path, const std::string& text, int ms) {
  // The file is read afresh on each pass, every 50 ms: 10000 ms makes 200 tries. The time spent
  // reading comes on top, so ms is a lower bound for giving up.
  for (int i = 0; i < ms / 50; ++i) {
    if (read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Puts the command behind "ip netns exec" with the namespace's name, so that it sees the TAP
// device and the addresses there and not those of the host.
std::vector<std::string> ns(std::vector<std::string> cmd) {
  std::vector<std::string> v = {"ip", "netns", "exec", kNs};
  v.insert(v.end(), cmd.begin(), cmd.end());
  return v;
}

// Ethernet frames of a classic pcap file.
std::vector<std::vector<std::uint8_t>> pcap_frames(const std::string& bytes) {
  std::vector<std::vector<std::uint8_t>> out;
  // The file header of a classic pcap is 24 bytes; anything shorter holds no frames.
  if (bytes.size() < 24) return out;
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const bool swapped = b[0] == 0xA1 || b[0] == 0xA1;  // big-endian file
  auto u32 = [&](std::size_t at) {
    return swapped ? (std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3])
                   : (std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at]);
  };
  // Each record is a 16-byte header and then the captured bytes, whose length is at offset 8 of
  // the header. A frame of 74 bytes moves the position on by 90. A record cut off at the end of
  // the file is left out.
  for (std::size_t at = 24; at + 16 <= bytes.size();) {
    const std::uint32_t len = u32(at + 8);
    if (at + 16 + len > bytes.size()) break;
    out.emplace_back(b + at + 16, b + at + 16 + len);
    at += 16 + len;
  }
  return out;
}

// The Internet checksum: big-endian 16-bit words are added, carries are folded back in and the sum
// is inverted. An odd last byte counts as the high half of a word. Over data that includes its own
// correct checksum the sum folds to 0xFFFF, so the result is 0, which is what the test expects.
std::uint16_t checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) s += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) s += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<std::uint16_t>(~s);
}

class TapNamespace : public ::testing::Test {
 protected:
  // TearDown also runs after a skipped or failed SetUp. This flag keeps it from deleting a
  // namespace that was never made.
  bool made_ns = false;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
    struct stat st {};
    if (::stat("/dev/net/tun", &st) != 0) GTEST_SKIP() << "needs /dev/net/tun";
    for (const char* tool : {"ip", "dnsmasq", "tcpdump"}) {
      // "command -v" is built into the shell, so it has to go through sh. GTEST_SKIP returns from
      // SetUp, and the test body is then not run.
      if (run({"sh", "-c", std::string("command -v ") + tool}) != 0) GTEST_SKIP() << "needs " << tool;
    }
    ASSERT_EQ(run({"mkdir", "-p", kDir}), 0);
    // Even root may be denied a namespace, for example in a container. That counts as a missing
    // condition and skips the test, with the message from ip as the reason.
    if (run({"ip", "netns", "add", kNs}, kDir + "/netns.log") != 0) {
      GTEST_SKIP() << "cannot make a network namespace: " << read_file(kDir + "/netns.log");
    }
    made_ns = true;
    // A new namespace starts with its loopback down. The TAP device must exist before it can get
    // an address, and the /24 gives the kernel its route to the leased addresses.
    ASSERT_EQ(run(ns({"ip", "link", "set", "lo", "up"})), 0);
    ASSERT_EQ(run(ns({"ip", "tuntap", "add", "dev", kTap, "mode", "tap"})), 0);
    ASSERT_EQ(run(ns({"ip", "addr", "add", kHostAddr + "/24", "dev", kTap})), 0);
    ASSERT_EQ(run(ns({"ip", "link", "set", kTap, "up"})), 0);
  }

  void TearDown() override {
    // The TAP device lives in the namespace and goes away with it, so it needs no removal of its
    // own.
    if (made_ns) run({"ip", "netns", "delete", kNs});
    run({"rm", "-rf", kDir});
  }
};

TEST_F(TapNamespace, BoardGetsALeaseAndTheNamespaceKernelAnswersItsPing) {
  // Port 0 turns the DNS side off and leaves only DHCP. Option 3 is the default gateway, which the
  // board must print later. The server's messages go to its log file, which is shown if no lease
  // is seen.
  Background dhcp(ns({"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0", "--no-resolv",
                      "--no-hosts", "--no-ping", "--interface=" + kTap, "--bind-interfaces",
                      "--dhcp-range=10.99.0.50,10.99.0.60,255.255.255.0,1h", "--dhcp-option=3," + kHostAddr,
                      "--dhcp-leasefile=" + kDir + "/leases", "--pid-file=" + kDir + "/dnsmasq.pid",
                      "--log-facility=-", "--log-dhcp"}),
                  kDir + "/dnsmasq.log");
  Background capture(ns({"tcpdump", "-i", kTap, "-n", "-U", "-w", kDir + "/wire.pcap", "icmp"}),
                     kDir + "/tcpdump.log");
  // The capture must be listening before the board starts, or the ping could pass unrecorded.
  ASSERT_TRUE(wait_for_text(kDir + "/tcpdump.log", "listening on", 10000)) << read_file(kDir + "/tcpdump.log");

  const int code = run(ns({BT_BOARDTEST_PATH, "--net", "tap:" + kTap, "--ping-target", kHostAddr, "--until", "8",
                           "--quiet", "--report", kDir + "/report.json", "--console", kDir + "/console.txt",
                           "--trace", kDir + "/trace"}),
                       kDir + "/boardtest.log");
  // Leaves the last reply time to reach the capture file. SIGINT then ends tcpdump the way Ctrl-C
  // does, and only after that is the file read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  capture.stop(SIGINT);
  dhcp.stop();

  const std::string console = read_file(kDir + "/console.txt");
  EXPECT_NE(console.find("ETH link UP 100M/FD\r\n"), std::string::npos) << console << read_file(kDir + "/boardtest.log");
  EXPECT_NE(console.find("DHCP IP address: 10.99.0.5"), std::string::npos) << read_file(kDir + "/dnsmasq.log");
  EXPECT_NE(console.find("DHCP Subnet mask: 255.255.255.0\r\n"), std::string::npos);
  EXPECT_NE(console.find("DHCP Default gateway: 10.99.0.1\r\n"), std::string::npos);
  EXPECT_NE(console.find("ping: send 10.99.0.1\r\n"), std::string::npos);
  EXPECT_NE(console.find("ping: recv 10.99.0.1 "), std::string::npos);
  // Parsing without exceptions gives a discarded value for an empty or broken file, so a run that
  // wrote no report fails at the next line.
  const auto report = nlohmann::json::parse(read_file(kDir + "/report.json"), nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["rows"][1]["result"], "OK");
  (void)code;  // other rows (USB, for one) decide the exit status

  // The request as the wire carried it.
  const auto frames = pcap_frames(read_file(kDir + "/wire.pcap"));
  bool request = false, reply = false;
  for (const auto& f : frames) {
    // The shortest frame of interest has 14 bytes of Ethernet, 20 of IP and 8 of ICMP. Bytes 12
    // and 13 hold the type, 0x0800 for IPv4.
    if (f.size() < 14 + 20 + 8 || f[12] != 0x08 || f[13] != 0x00) continue;
    // The low half of the first IP byte counts words of 4 bytes: 0x45 gives 5 * 4 = 20. The ICMP
    // length comes from the IP total length and not from the frame size, since short Ethernet
    // frames may carry padding.
    const std::size_t ihl = static_cast<std::size_t>(f[14] & 0x0F) * 4;
    const std::size_t total = static_cast<std::size_t>(f[16] << 8 | f[17]);
    const std::uint8_t* icmp = &f[14 + ihl];
    const std::size_t icmp_len = total - ihl;
    // Type 8 is an echo request, and only the first one is examined. Its 40 bytes are the 8-byte
    // header and 32 data bytes counting up from 0; identifier and sequence number are at offsets 4
    // and 6.
    if (icmp[0] == 8 && !request) {
      request = true;
      EXPECT_EQ(icmp_len, 40u);
      EXPECT_EQ(icmp[4] << 8 | icmp[5], 0xAFAF);
      EXPECT_EQ(icmp[6] << 8 | icmp[7], 1);
      for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(icmp[8 + i], i) << "data byte " << i;
      EXPECT_EQ(checksum(icmp, icmp_len), 0) << "ICMP checksum";
      EXPECT_EQ(checksum(&f[14], ihl), 0) << "IP header checksum (inserted by the MAC)";
    }
    // Type 0 is the echo reply, which here comes from the namespace's kernel.
    if (icmp[0] == 0) reply = true;
  }
  EXPECT_TRUE(request) << frames.size() << " ICMP frames captured";
  EXPECT_TRUE(reply);

  // The board's own trace of the same wire, in board time, as tshark reads it: the lease from
  // dnsmasq and the ping with the namespace kernel's reply, in that order.
  ASSERT_EQ(run({"sh", "-c", "command -v tshark"}), 0) << "tshark is not installed (./tools/setup.sh installs it)";
  ASSERT_EQ(run({"sh", "-c", "tshark -r " + kDir + "/trace/eth.pcap -T fields -e frame.time_epoch -e _ws.col.Info"},
                kDir + "/tshark.txt"),
            0);
  const std::string lines = read_file(kDir + "/tshark.txt");
  std::size_t at = 0;
  for (const char* step : {"DHCP Discover", "DHCP Offer", "DHCP Request", "DHCP ACK", "Echo (ping) request",
                           "Echo (ping) reply"}) {
    // Each search starts where the previous step was found, so a step that occurs only earlier in
    // the text counts as missing. This is what checks the order.
    at = lines.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << " missing or out of order in:\n" << lines;
  }
  // Board time: the whole exchange within the run's 8 s.
  std::istringstream in(lines);
  double t = 0, last = 0;
  while (in >> t) {
    EXPECT_GE(t, last);
    EXPECT_LT(t, 8.0);
    last = t;
    // Drops the rest of the line, so that the next read starts at the time of the next frame.
    in.ignore(1 << 16, '\n');
  }
}

}  // namespace
