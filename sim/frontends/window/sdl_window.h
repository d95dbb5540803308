// The window itself, on SDL2: built into a module of its own (bt_window_sdl.so) that boardtest
// loads only for --window, so that every other run starts without SDL2 and its libraries.
#pragma once

#include <memory>

#include "board/board.h"
#include "operator_input.h"

namespace frontend {

class SdlWindow {
 public:
  // Opens the window; throws std::runtime_error when no display can be opened.
  SdlWindow(sim::Board& board, OperatorInput& input);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool poll();
  void draw();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
