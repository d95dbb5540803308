/*
 * Carries Ethernet frames between the MAC model and a TAP device. Outgoing frames are written as
 * the MAC transmits them; incoming ones are collected by poll(), which reschedules itself in board
 * time. The CPU and the MAC must outlive the bridge, since its destructor uses both.
 */
#include "tap.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace frontend {

namespace {
// How often the device is read, in board time: well under a ping's round trip.
constexpr sim::Time kPollPeriod = 1 * sim::kMs;
}  // namespace

Tap::Tap(sim::Cpu& cpu, dev::EthMac& mac, const std::string& ifname) : cpu_(cpu), mac_(mac) {
  // The name must leave room for the terminating zero that the cleared ifreq supplies.
  if (ifname.empty() || ifname.size() >= IFNAMSIZ) throw std::runtime_error("bad TAP interface name '" + ifname + "'");
  fd_ = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot open /dev/net/tun: ") + std::strerror(errno));
  ifreq ifr{};
  ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::memcpy(ifr.ifr_name, ifname.c_str(), ifname.size());
  if (::ioctl(fd_, TUNSETIFF, &ifr) < 0) {
    // Saved because close() may overwrite errno.
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot attach to TAP device '" + ifname + "': " + std::strerror(e));
  }
  mac_.on_wire_transmit = [this](const dev::Frame& f) {
    // A full device queue loses the frame, as a congested link would.
    if (::write(fd_, f.data(), f.size()) == static_cast<ssize_t>(f.size())) ++out_;
  };
  // The wall time at which board time was 0: attaching at board time 3 s puts it 3 s in the past.
  wall_start_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(cpu_.now());
  event_ = cpu_.after(kPollPeriod, [this] { poll(); });
}

Tap::~Tap() {
  // The event and the callback both capture this, so they go before the descriptor is closed.
  cpu_.cancel(event_);
  mac_.on_wire_transmit = nullptr;
  if (fd_ >= 0) ::close(fd_);
}

void Tap::poll() {
  // If the board lags behind the wall clock, this returns at once.
  std::this_thread::sleep_until(wall_start_ + std::chrono::nanoseconds(cpu_.now()));
  std::vector<std::uint8_t> buf(2048);
  for (;;) {
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    // The descriptor is non-blocking, so an empty queue ends the loop with -1.
    if (n <= 0) break;
    ++in_;
    mac_.wire_receive(dev::Frame(buf.begin(), buf.begin() + n));
  }
  event_ = cpu_.after(kPollPeriod, [this] { poll(); });
}

}  // namespace frontend
