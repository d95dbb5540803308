// Bridges the board's Ethernet MAC to a Linux TAP device, so that the board talks to a real
// network (in practice a network namespace made for it). The device is polled from a board-time
// event every millisecond, which also paces board time to the wall clock: the real hosts do not
// wait for board time, and pacing at that one point keeps the board's own busy waits cheap.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "devices/eth_mac.h"
#include "sim/cpu.h"

namespace frontend {

class Tap {
 public:
  // Opens the existing or new TAP device `ifname`; throws std::runtime_error when it cannot.
  Tap(sim::Cpu& cpu, dev::EthMac& mac, const std::string& ifname);
  ~Tap();
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;

  std::uint64_t frames_in() const { return in_; }
  std::uint64_t frames_out() const { return out_; }

 private:
  void poll();

  sim::Cpu& cpu_;
  dev::EthMac& mac_;
  int fd_ = -1;
  std::uint64_t event_ = 0;
  std::uint64_t in_ = 0, out_ = 0;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace frontend
