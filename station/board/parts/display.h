// Display and touch: the LTDC that scans the frame buffer at the pixel clock of PLL3 R, the DSI
// host with the LCD70DSI panel (reset line PB0), and the panel's touch controller on I2C3 (its
// interrupt on PB10, its reset on PH6). The widget library's board-time hooks are set here too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/part.h"
#include "devices/display.h"
#include "devices/touch.h"
#include "sim/time.h"

namespace dev {
class Sdram;
}

namespace sim {

class Board;

// Whether the panel showed the results table: a frame the program presented while the panel was
// up with its backlight on, the CB Test tab shown, and the table's area in that frame not one flat
// colour (its grid and texts drawn). After a frame whose table area was flat the next look waits
// a board second, so that a broken frame buffer costs little; the report looks once more at the
// frame shown at the end.
class TableWatch {
 public:
  enum class Stage { NoFrame, NoTable, PanelOff, BacklightOff, OtherTab, Flat, Drawn };
  explicit TableWatch(Board& board) : board_(board) {}
  // A frame the program presented (`at_end`: the frame scanned when the run ended).
  void presented(std::uint32_t address, bool at_end);
  // Looks at the frame the controller scans now (once a frame was presented), after the run.
  void look_now();

  // When the table was first seen on the panel.
  const std::optional<Time>& drawn_at() const { return drawn_at_; }
  // Why it was not (empty once it was), as far as the run got.
  std::string why_not() const;

 private:
  Stage look(std::uint32_t address, bool at_end) const;

  Board& board_;
  Stage best_ = Stage::NoFrame;
  std::optional<Time> drawn_at_;
  std::optional<Time> flat_at_;
};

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
  TableWatch& table_watch() { return table_watch_; }

 private:
  std::unique_ptr<dev::Ltdc> ltdc_;
  std::unique_ptr<dev::DsiPanel> panel_;
  std::unique_ptr<dev::TouchController> touch_;
  dev::Sdram* sdram_ = nullptr;  // holds the frame buffers
  TableWatch table_watch_;
};

}  // namespace sim
