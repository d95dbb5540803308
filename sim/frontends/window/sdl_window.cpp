/*
 * Shows the board's panel and five LEDs in an SDL window and passes mouse and keyboard input to
 * OperatorInput. The caller has to keep calling poll(): each call empties the event queue,
 * forwards finger and button changes, redraws when a frame is due and reports whether the window
 * should stay open. Drawing reads the board's state afresh each time. The C functions at the end
 * wrap the class behind an opaque pointer: open, then poll or draw, then close once.
 */
#include "sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "board/screen.h"
#include "operator_input.h"
#include "parts/gpio.h"

namespace frontend {

namespace {
constexpr int kSide = 120;  // the LED column right of the panel
constexpr int kWidth = sim::screen::kWidth + kSide;
constexpr int kHeight = sim::screen::kHeight;
// Shortest time between redraws from poll(), about 30 frames a second.
constexpr auto kFrame = std::chrono::milliseconds(33);
}  // namespace

// Board and input are held by reference, so both must outlive the window.
struct SdlWindow::Impl {
  sim::Board& board;
  OperatorInput& input;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Nothing sets this back to true, so poll() keeps returning false after a close request.
  bool open = true;
  // True from a left press on the panel until the left button is released; moves and lifts are
  // forwarded only in between.
  bool finger = false;
  std::chrono::steady_clock::time_point last_draw{};

  Impl(sim::Board& b, OperatorInput& in) : board(b), input(in) {}
};

// A constructor that throws gets no destructor call, so each failure path below releases by hand
// what was already created.
SdlWindow::SdlWindow(sim::Board& board, OperatorInput& input) : impl_(std::make_unique<Impl>(board, input)) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  impl_->window = SDL_CreateWindow("Corvane-STM32H757 board test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kWidth, kHeight, 0);
  if (impl_->window == nullptr) {
    // Copy the message first: the clean-up calls may change SDL's error text.
    std::string e = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot open a window: " + e);
  }
  impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
  // Without a software renderer, take whichever driver SDL finds first.
  if (impl_->renderer == nullptr) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, 0);
  impl_->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     sim::screen::kWidth, sim::screen::kHeight);
  // One test covers both steps, since creating a texture on a null renderer also yields null.
  // Destroying the renderer frees its textures too.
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
  // Reverse order of creation: the renderer would free the texture itself, so the texture has to
  // go first.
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
        // A held key sends repeated key-down events; only the real press and release count.
        if (e.key.repeat != 0) break;
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE && e.type == SDL_KEYDOWN) w.open = false;
        // The digit key codes are consecutive, so key 1 gives button 0 and key 4 gives button 3.
        if (k >= SDLK_1 && k <= SDLK_4) {
          w.input.button(static_cast<int>(k - SDLK_1), e.type == SDL_KEYDOWN);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        // Presses on the LED column are ignored. Only x needs the check, as the window is exactly
        // as high as the panel.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.x < sim::screen::kWidth) {
          w.finger = true;
          w.input.finger_down(e.button.x, e.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        // Dragging onto the LED column sends no moves but keeps the finger down at its last panel
        // position.
        if (w.finger && e.motion.x < sim::screen::kWidth) w.input.finger_move(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        // No position check here: a release over the LED column must still lift the finger.
        if (e.button.button == SDL_BUTTON_LEFT && w.finger) {
          w.finger = false;
          w.input.finger_lift();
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
  // Taken before the work, so the interval runs from start to start; a direct call to draw() also
  // postpones the next redraw from poll().
  w.last_draw = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> rgb = sim::screen::panel_rgb(w.board);
  // The pitch is three bytes per pixel with no padding between rows.
  SDL_UpdateTexture(w.texture, nullptr, rgb.data(), sim::screen::kWidth * 3);
  SDL_SetRenderDrawColor(w.renderer, 40, 40, 40, 255);
  SDL_RenderClear(w.renderer);
  SDL_Rect panel{0, 0, sim::screen::kWidth, sim::screen::kHeight};
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &panel);
  // The five board LEDs, top to bottom in id order: amber when lit.
  for (int i = 0; i < 5; ++i) {
    const bool lit = w.board.part<sim::GpioPart>().leds().lit(static_cast<std::size_t>(i));
    SDL_SetRenderDrawColor(w.renderer, lit ? 255 : 70, lit ? 170 : 60, lit ? 0 : 40, 255);
    // Centred in the 120-pixel column (40 + 40 + 40), one every 100 pixels: LED 0 starts at y 60,
    // LED 4 at y 460.
    SDL_Rect led{sim::screen::kWidth + 40, 60 + i * 100, 40, 40};
    SDL_RenderFillRect(w.renderer, &led);
  }
  SDL_RenderPresent(w.renderer);
}

}  // namespace frontend

// What boardtest finds by name once it has loaded this module (see window.cpp). Errors cross as
// text: the caller turns them back into an exception.
extern "C" {

// Returns null on failure, with the message cut to fit error_size. On success the caller owns the
// pointer and must hand it to bt_window_close.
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
