// Loads the SDL2 window module on first use. Linking SDL2 into boardtest would load it and its
// fifty-odd libraries at every start, which costs more than a whole short run of the board.
#include "window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace frontend {

struct Window::Impl {
  using Open = void* (*)(sim::Board*, OperatorInput*, char*, std::size_t);
  using Poll = bool (*)(void*);
  using Act = void (*)(void*);
  void* window = nullptr;
  Poll poll = nullptr;
  Act draw = nullptr;
  Act close = nullptr;
};

namespace {

// The module sits beside the executable (the build puts both in the build directory).
std::filesystem::path module_path() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the window module: " + ec.message());
  return exe.parent_path() / BT_WINDOW_MODULE;
}

void* symbol(void* module, const char* name) {
  void* s = dlsym(module, name);
  if (s == nullptr) throw std::runtime_error(std::string("window module without ") + name);
  return s;
}

}  // namespace

Window::Window(sim::Board& board, OperatorInput& input) : impl_(std::make_unique<Impl>()) {
  const std::string path = module_path().string();
  // Never unloaded: SDL2 leaves handlers and threads behind that outlive the window.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw std::runtime_error(std::string("cannot load the window module: ") + dlerror());
  const auto open = reinterpret_cast<Impl::Open>(symbol(module, "bt_window_open"));
  impl_->poll = reinterpret_cast<Impl::Poll>(symbol(module, "bt_window_poll"));
  impl_->draw = reinterpret_cast<Impl::Act>(symbol(module, "bt_window_draw"));
  impl_->close = reinterpret_cast<Impl::Act>(symbol(module, "bt_window_close"));
  char error[512] = "";
  impl_->window = open(&board, &input, error, sizeof error);
  if (impl_->window == nullptr) throw std::runtime_error(error);
}

Window::~Window() { impl_->close(impl_->window); }

bool Window::poll() { return impl_->poll(impl_->window); }

void Window::draw() { impl_->draw(impl_->window); }

}  // namespace frontend
