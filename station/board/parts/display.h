// Display and touch: the LTDC that scans the frame buffer at the pixel clock of PLL3 R, the DSI
// host with the LCD70DSI panel (reset line PB0), and the panel's touch controller on I2C3 (its
// interrupt on PB10, its reset on PH6). The widget library's board-time hooks are set here too.
#pragma once

#include <memory>

#include "board/part.h"
#include "devices/display.h"
#include "devices/touch.h"

namespace dev {
class Sdram;
}

namespace sim {

class DisplayPart : public Part {
 public:
  struct Config {
    dev::PanelConfig panel;
    dev::TouchConfig touch;
  };

  explicit DisplayPart(Board& board);
  ~DisplayPart() override;
  DisplayPart(const DisplayPart&) = delete;
  DisplayPart& operator=(const DisplayPart&) = delete;
  void power_on() override;

  dev::Ltdc& ltdc() { return *ltdc_; }
  const dev::DsiPanel& panel() const { return *panel_; }
  dev::TouchController& touch() { return *touch_; }

 private:
  std::unique_ptr<dev::Ltdc> ltdc_;
  std::unique_ptr<dev::DsiPanel> panel_;
  std::unique_ptr<dev::TouchController> touch_;
  dev::Sdram* sdram_ = nullptr;  // holds the frame buffers
};

}  // namespace sim
