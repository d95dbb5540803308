// The display chain: the LCD-TFT controller (LTDC) that scans a frame buffer with the timing the
// program configured, and the DSI host with the LCD70DSI panel behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/gpio.h"
#include "sim/cpu.h"
#include "sim/events.h"

namespace dev {

struct LtdcTiming {
  std::uint32_t hsync = 0, vsync = 0;            // accumulated, as the driver's Init holds them
  std::uint32_t accumulated_hbp = 0, accumulated_vbp = 0;
  std::uint32_t accumulated_active_w = 0, accumulated_active_h = 0;
  std::uint32_t total_width = 0, total_height = 0;
};

class Ltdc {
 public:
  static constexpr std::uint32_t kCdsrVsyncs = 0x4;

  // `pixel_clock_hz` is asked when the controller is configured (the clock tree is set by then).
  // `busy` is charged for the program's reads of the status register (see read_cdsr).
  Ltdc(sim::EventQueue& timeline, sim::BusyWait busy, std::function<double()> pixel_clock_hz);

  void configure(const LtdcTiming& t);
  bool configured() const { return configured_; }
  // Layer address with an immediate reload: the next scanned line comes from `address`.
  void set_layer_address(int layer, std::uint32_t address);
  std::uint32_t layer_address(int layer) const { return address_[layer & 1]; }
  // The current display status register, as a read by the CPU: costs a bus access and, while the
  // vertical sync is not active, the polling that reaches its next start (so a polling loop is
  // cheap to simulate and ends when the bit comes).
  std::uint32_t read_cdsr();
  bool in_vsync(sim::Time t) const;
  sim::Time frame_period() const { return frame_; }
  double frame_rate() const { return frame_ == 0 ? 0.0 : 1e9 / static_cast<double>(frame_); }

  struct Swap {
    sim::Time at;
    std::uint32_t address;
  };
  const std::vector<Swap>& swaps() const { return swaps_; }
  // Told each frame buffer that layer 0 is given: a frame the program presents.
  std::function<void(std::uint32_t address)> on_present;
  // Reads of the status register that found the vertical sync active (one per completed wait).
  std::uint64_t vsync_hits() const { return vsync_hits_; }

 private:
  sim::EventQueue& timeline_;
  sim::BusyWait busy_;
  std::function<double()> pixel_clock_hz_;
  bool configured_ = false;
  sim::Time start_ = 0;
  sim::Time frame_ = 0;
  sim::Time vsync_len_ = 0;
  std::uint32_t address_[2] = {0, 0};
  std::vector<Swap> swaps_;
  std::uint64_t vsync_hits_ = 0;
};

// The DSI host and the LCD70DSI panel on its link. The panel shows the controller's pixels only
// after a hardware reset pulse on its reset line, the software reset, its register writes, exit
// sleep and display on, in that order.
struct PanelConfig {
  // Index of the DSI write the panel refuses (counted from 0 from power-on); -1: none.
  int refuse_write = -1;
};

class DsiPanel {
 public:
  static constexpr int kRegisterWrites = 8;

  DsiPanel(sim::EventQueue& timeline, Gpio& gpio, PinId reset_pin, PanelConfig config);

  void host_started() { host_started_ = true; }
  bool host_is_started() const { return host_started_; }
  // A short write on the link; false when the panel does not acknowledge it.
  bool short_write(std::uint32_t channel, std::uint32_t mode, std::uint32_t param1, std::uint32_t param2);

  struct Command {
    sim::Time at;
    std::uint32_t channel, mode, param1, param2;
    bool accepted;
  };
  const std::vector<Command>& commands() const { return commands_; }
  bool showing() const;
  // Where the panel is in its bring-up, for messages and tests.
  std::string state_name() const;

 private:
  enum class State { Off, InReset, OutOfReset, SoftReset, Configured, Awake, On };
  void on_reset_line(bool high);

  sim::EventQueue& timeline_;
  PanelConfig config_;
  bool host_started_ = false;
  // The reset line is low from power-on until the program raises it.
  State state_ = State::InReset;
  int register_writes_ = 0;
  int writes_ = 0;
  std::vector<Command> commands_;
};

}  // namespace dev
