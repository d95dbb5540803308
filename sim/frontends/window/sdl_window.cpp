#include "sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "board/screen.h"
#include "parts/display.h"
#include "parts/gpio.h"
#include "parts/operator.h"

namespace frontend {

namespace {
constexpr int kSide = 120;  // the LED column right of the panel
constexpr int kWidth = sim::screen::kWidth + kSide;
constexpr int kHeight = sim::screen::kHeight;
constexpr auto kFrame = std::chrono::milliseconds(33);
}  // namespace

struct SdlWindow::Impl {
  sim::Board& board;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool open = true;
  bool finger = false;
  sim::Time pressed_at = 0;
  std::chrono::steady_clock::time_point last_draw{};

  explicit Impl(sim::Board& b) : board(b) {}

  // Input reaches the board as events of the board's own time line.
  void at_now(std::function<void()> fn) { board.cpu().at(board.cpu().now(), [fn = std::move(fn)] { fn(); }); }

  void touch(bool down, int x, int y) {
    if (down) {
      pressed_at = board.cpu().now();
      at_now([this, x, y] { board.part<sim::DisplayPart>().touch().press(x, y); });
      return;
    }
    // A quick click can come and go between two slices of board time: the finger stays on the
    // glass long enough for the controller to report it.
    constexpr sim::Time kMinHold = 40 * sim::kMs;
    const sim::Time up = std::max(board.cpu().now(), pressed_at + kMinHold);
    board.cpu().at(up, [this] { board.part<sim::DisplayPart>().touch().release(); });
  }
};

SdlWindow::SdlWindow(sim::Board& board) : impl_(std::make_unique<Impl>(board)) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  impl_->window = SDL_CreateWindow("Corvane-STM32H757 board test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kWidth, kHeight, 0);
  if (impl_->window == nullptr) {
    std::string e = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot open a window: " + e);
  }
  impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (impl_->renderer == nullptr) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, 0);
  impl_->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     sim::screen::kWidth, sim::screen::kHeight);
  if (impl_->renderer == nullptr || impl_->texture == nullptr) {
    std::string e = SDL_GetError();
    if (impl_->renderer != nullptr) SDL_DestroyRenderer(impl_->renderer);
    SDL_DestroyWindow(impl_->window);
    SDL_Quit();
    throw std::runtime_error("cannot draw in the window: " + e);
  }
  draw();
}

SdlWindow::~SdlWindow() {
  SDL_DestroyTexture(impl_->texture);
  SDL_DestroyRenderer(impl_->renderer);
  SDL_DestroyWindow(impl_->window);
  SDL_Quit();
}

bool SdlWindow::poll() {
  Impl& w = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        w.open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) w.open = false;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE && e.type == SDL_KEYDOWN) w.open = false;
        if (k >= SDLK_1 && k <= SDLK_4) {
          const int button = static_cast<int>(k - SDLK_1);
          const bool down = e.type == SDL_KEYDOWN;
          w.at_now([&w, button, down] { w.board.part<sim::OperatorPart>().op().hold(button, down); });
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.x < sim::screen::kWidth) {
          w.finger = true;
          w.touch(true, e.button.x, e.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (w.finger && e.motion.x < sim::screen::kWidth) {
          const int x = e.motion.x, y = e.motion.y;
          w.at_now([&w, x, y] { w.board.part<sim::DisplayPart>().touch().move(x, y); });
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && w.finger) {
          w.finger = false;
          w.touch(false, 0, 0);
        }
        break;
      default:
        break;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - w.last_draw >= kFrame) draw();
  return w.open;
}

void SdlWindow::draw() {
  Impl& w = *impl_;
  w.last_draw = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> rgb = sim::screen::panel_rgb(w.board);
  SDL_UpdateTexture(w.texture, nullptr, rgb.data(), sim::screen::kWidth * 3);
  SDL_SetRenderDrawColor(w.renderer, 40, 40, 40, 255);
  SDL_RenderClear(w.renderer);
  SDL_Rect panel{0, 0, sim::screen::kWidth, sim::screen::kHeight};
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &panel);
  // The five board LEDs, top to bottom in id order: amber when lit.
  for (int i = 0; i < 5; ++i) {
    const bool lit = w.board.part<sim::GpioPart>().leds().lit(static_cast<std::size_t>(i));
    SDL_SetRenderDrawColor(w.renderer, lit ? 255 : 70, lit ? 170 : 60, lit ? 0 : 40, 255);
    SDL_Rect led{sim::screen::kWidth + 40, 60 + i * 100, 40, 40};
    SDL_RenderFillRect(w.renderer, &led);
  }
  SDL_RenderPresent(w.renderer);
}

}  // namespace frontend

// What boardtest finds by name once it has loaded this module (see window.cpp). Errors cross as
// text: the caller turns them back into an exception.
extern "C" {

__attribute__((visibility("default"))) void* bt_window_open(sim::Board* board, char* error, std::size_t error_size) {
  try {
    return new frontend::SdlWindow(*board);
  } catch (const std::exception& e) {
    std::snprintf(error, error_size, "%s", e.what());
    return nullptr;
  }
}

__attribute__((visibility("default"))) bool bt_window_poll(void* w) { return static_cast<frontend::SdlWindow*>(w)->poll(); }

__attribute__((visibility("default"))) void bt_window_draw(void* w) { static_cast<frontend::SdlWindow*>(w)->draw(); }

__attribute__((visibility("default"))) void bt_window_close(void* w) { delete static_cast<frontend::SdlWindow*>(w); }

}  // extern "C"
