// The window itself, on SDL2: built into a module of its own (bt_window_sdl.so) that boardtest
// loads only for --window (window.cpp), so that every other run starts without SDL2 and its
// libraries. Only the C functions at the end cross the module's edge.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <stdexcept>

#include "board/board.h"
#include "board/screen.h"
#include "operator_input.h"
#include "parts/gpio.h"

namespace frontend {

namespace {
constexpr int kSide = 120;  // the LED column right of the panel
constexpr int kWidth = sim::screen::kWidth + kSide;
constexpr int kHeight = sim::screen::kHeight;
constexpr auto kFrame = std::chrono::milliseconds(33);
}  // namespace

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
  sim::Board& board_;
  OperatorInput& input_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool open_ = true;
  bool finger_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

SdlWindow::SdlWindow(sim::Board& board, OperatorInput& input) : board_(board), input_(input) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  window_ = SDL_CreateWindow("Corvane-STM32H757 board test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kWidth, kHeight, 0);
  if (window_ == nullptr) {
    std::string e = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot open a window: " + e);
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     sim::screen::kWidth, sim::screen::kHeight);
  if (renderer_ == nullptr || texture_ == nullptr) {
    std::string e = SDL_GetError();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw std::runtime_error("cannot draw in the window: " + e);
  }
  draw();
}

SdlWindow::~SdlWindow() {
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlWindow::poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open_ = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE && e.type == SDL_KEYDOWN) open_ = false;
        if (k >= SDLK_1 && k <= SDLK_4) {
          input_.button(static_cast<int>(k - SDLK_1), e.type == SDL_KEYDOWN);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.x < sim::screen::kWidth) {
          finger_ = true;
          input_.finger_down(e.button.x, e.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (finger_ && e.motion.x < sim::screen::kWidth) input_.finger_move(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && finger_) {
          finger_ = false;
          input_.finger_lift();
        }
        break;
      default:
        break;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ >= kFrame) draw();
  return open_;
}

void SdlWindow::draw() {
  last_draw_ = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> rgb = sim::screen::panel_rgb(board_);
  SDL_UpdateTexture(texture_, nullptr, rgb.data(), sim::screen::kWidth * 3);
  SDL_SetRenderDrawColor(renderer_, 40, 40, 40, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect panel{0, 0, sim::screen::kWidth, sim::screen::kHeight};
  SDL_RenderCopy(renderer_, texture_, nullptr, &panel);
  // The five board LEDs, top to bottom in id order: amber when lit.
  for (int i = 0; i < 5; ++i) {
    const bool lit = board_.part<sim::GpioPart>().leds().lit(static_cast<std::size_t>(i));
    SDL_SetRenderDrawColor(renderer_, lit ? 255 : 70, lit ? 170 : 60, lit ? 0 : 40, 255);
    SDL_Rect led{sim::screen::kWidth + 40, 60 + i * 100, 40, 40};
    SDL_RenderFillRect(renderer_, &led);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace frontend

// What boardtest finds by name once it has loaded this module (see window.cpp). Errors cross as
// text: the caller turns them back into an exception.
extern "C" {

__attribute__((visibility("default"))) void* bt_window_open(sim::Board* board, frontend::OperatorInput* input,
                                                            char* error, std::size_t error_size) {
  try {
    return new frontend::SdlWindow(*board, *input);
  } catch (const std::exception& e) {
    std::snprintf(error, error_size, "%s", e.what());
    return nullptr;
  }
}

__attribute__((visibility("default"))) bool bt_window_poll(void* w) { return static_cast<frontend::SdlWindow*>(w)->poll(); }

__attribute__((visibility("default"))) void bt_window_draw(void* w) { static_cast<frontend::SdlWindow*>(w)->draw(); }

__attribute__((visibility("default"))) void bt_window_close(void* w) { delete static_cast<frontend::SdlWindow*>(w); }

}  // extern "C"
