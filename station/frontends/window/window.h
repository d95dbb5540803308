// The real-time window: the panel at 1024 x 600 with the five board LEDs beside it. Mouse presses
// on the panel are touches, keys 1 to 4 hold the carrier board's buttons, closing the window (or
// Escape) ends the run.
#pragma once

#include <memory>
#include <string>

#include "board/board.h"
#include "operator_input.h"

namespace frontend {

class Window {
 public:
  // Opens the window, its mouse and keys acting through `input`; throws std::runtime_error when no
  // display can be opened.
  Window(sim::Board& board, OperatorInput& input);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles the waiting input and redraws when a frame is due. False once the window was closed.
  bool poll();
  void draw();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
