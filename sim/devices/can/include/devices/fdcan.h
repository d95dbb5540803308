// The FDCAN controller in classic CAN mode, as a node on a CAN bus: nominal bit timing from its
// kernel clock, standard filter elements and the global filter, Rx FIFO 0 with the number of
// elements the message RAM gives it, the Tx FIFO queue, the interrupt register with its enables
// and two interrupt lines. A remote frame carries no data field: its element's data bytes read
// as zeros.
//
// Fault confinement as the CAN protocol counts it: a frame sent without error takes one off the
// transmit error count, a bit error adds eight, an ACK error eight too unless the controller is
// already error-passive; a receive error adds one to the receive error count, a good frame takes
// one off. At 128 on either count the controller is error-passive (it still sends and
// acknowledges); above 255 on the transmit count it is bus-off: it sets its initialisation bit
// and takes no further part in bus traffic, sending, receiving or acknowledging nothing, until
// software starts it again (HAL_FDCAN_Stop, HAL_FDCAN_Start).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "devices/can_bus.h"
#include "sim/events.h"
#include "sim/interrupts.h"

namespace dev {

class Fdcan : public CanNode {
 public:
  struct Config {
    std::uint32_t prescaler = 1, seg1 = 1, seg2 = 1, sjw = 1;
    bool auto_retransmission = true;
    std::uint32_t std_filters = 0;
    std::uint32_t rx_fifo0_elements = 0;
    std::uint32_t rx_fifo0_data_bytes = 8;
    std::uint32_t tx_fifo_elements = 0;
    bool normal_mode = true;  // false: a mode that does not send acknowledgements or frames
  };
  enum class FilterType { Range, Dual, Mask, Disabled };
  enum class FilterAction { Disable, ToFifo0, ToFifo1, Reject };
  struct StdFilter {
    FilterType type = FilterType::Disabled;
    FilterAction action = FilterAction::Disable;
    std::uint32_t id1 = 0, id2 = 0;
  };
  enum class NonMatching { ToFifo0, ToFifo1, Reject };
  struct RxElement {
    CanFrame frame;
    sim::Time at;
    std::uint32_t filter_index;  // 127 when no filter element matched
  };
  // Interrupt register bits (the driver's FDCAN_IT_... values).
  static constexpr std::uint32_t kRf0n = 0x1, kRf0f = 0x2, kRf0l = 0x4, kTc = 0x200;

  Fdcan(sim::EventQueue& timeline, CanBus& bus, std::function<std::uint32_t()> kernel_clock, sim::IrqLine irq0, sim::IrqLine irq1,
        std::function<bool()> pins_connected);

  void configure(const Config& c);
  const Config& config() const { return config_; }
  bool set_filter(std::uint32_t index, const StdFilter& f);
  void set_global_filter(NonMatching std_frames, NonMatching ext_frames);
  void start();
  void stop();
  bool started() const { return started_; }

  // Tx FIFO queue
  std::uint32_t tx_free() const;
  bool add_tx(const CanFrame& f);
  // Rx FIFO 0
  std::uint32_t rx_fill() const { return static_cast<std::uint32_t>(rx_fifo0_.size()); }
  bool pop_rx(RxElement& out);

  // Interrupts
  std::uint32_t ir() const { return ir_; }
  void clear_ir(std::uint32_t bits) { ir_ &= ~bits; }
  void set_ie(std::uint32_t ie) { ie_ = ie; update_irq(); }
  std::uint32_t ie() const { return ie_; }
  void set_line_enables(bool line0, bool line1) { ile0_ = line0; ile1_ = line1; update_irq(); }
  bool line0_enabled() const { return ile0_; }
  bool line1_enabled() const { return ile1_; }
  std::uint32_t ils() const { return ils_; }
  void update_irq();

  // Bit rate from the kernel clock and the nominal timing; 0 while not started.
  double bit_rate() const override;
  double tolerance() const override;
  void frame_received(const CanFrame& f) override;
  void frame_sent(const CanFrame& f, Sent outcome) override;
  void receive_error() override;
  std::uint32_t tx_error_count() const { return tec_; }
  std::uint32_t rx_error_count() const { return rec_; }
  bool error_passive() const { return tec_ >= 128 || rec_ >= 128; }
  bool bus_off() const { return bus_off_; }

 private:
  void kick();

  sim::EventQueue& timeline_;
  CanBus& bus_;
  std::function<std::uint32_t()> kernel_clock_;
  sim::IrqLine irq0_, irq1_;
  std::function<bool()> pins_connected_;
  Config config_{};
  std::vector<StdFilter> filters_;
  NonMatching anfs_ = NonMatching::ToFifo0, anfe_ = NonMatching::ToFifo0;
  bool started_ = false;
  double rate_ = 0;
  std::deque<CanFrame> tx_fifo_;
  bool tx_on_bus_ = false;
  std::deque<RxElement> rx_fifo0_;
  std::uint32_t ir_ = 0, ie_ = 0, ils_ = 0;
  bool ile0_ = false, ile1_ = false;
  std::uint32_t tec_ = 0, rec_ = 0;
  bool bus_off_ = false;
};

}  // namespace dev
