// What else is on the RS485 bus besides the board and its peer: a second station that talks on
// its own schedule, without waiting for the bus to be quiet (as a misconfigured master or a
// station polling another address does), and interference that swamps the pair in short bursts
// (a motor drive or a relay coil beside the cable).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/rs485.h"
#include "devices/serial.h"
#include "sim/events.h"

namespace world {

struct Rs485TalkerConfig {
  std::vector<std::uint8_t> message;  // empty: no second station on the bus
  double first_ms = 0.0;               // when it first talks
  double every_ms = 0.0;               // then again at this interval (0: only once)
  std::uint32_t baud = 9600;
};

class Rs485Talker {
 public:
  Rs485Talker(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485TalkerConfig config);
  ~Rs485Talker();
  Rs485Talker(const Rs485Talker&) = delete;
  Rs485Talker& operator=(const Rs485Talker&) = delete;

  // Each byte as it is put on the bus, with the time its start bit begins (for traces).
  std::function<void(std::uint8_t byte, sim::Time start)> on_send;
  const dev::CharFormat& format() const { return format_; }

 private:
  void talk(sim::Time at);

  sim::EventQueue& timeline_;
  dev::Rs485Bus& bus_;
  Rs485TalkerConfig config_;
  dev::CharFormat format_;
  int driver_;
  std::unique_ptr<dev::SerialTx> tx_;
  std::uint64_t event_ = 0;
};

struct Rs485InterferenceConfig {
  double every_us = 0.0;   // one burst at this interval (0: none)
  double width_us = 10.0;  // each burst this long
  double from_ms = 0.0;    // the first burst
  double until_ms = -1.0;  // no burst starts after this (negative: never stops)
};

class Rs485Interference {
 public:
  Rs485Interference(sim::EventQueue& timeline, dev::Rs485Bus& bus, Rs485InterferenceConfig config);
  ~Rs485Interference();
  Rs485Interference(const Rs485Interference&) = delete;
  Rs485Interference& operator=(const Rs485Interference&) = delete;

  std::uint64_t bursts() const { return bursts_; }

 private:
  void burst(sim::Time at);

  sim::EventQueue& timeline_;
  dev::Rs485Bus& bus_;
  Rs485InterferenceConfig config_;
  std::uint64_t event_ = 0;
  std::uint64_t bursts_ = 0;
};

}  // namespace world
