#include "sim/memory_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/cpu.h"

namespace sim {

namespace {
constexpr std::size_t kMaxWindows = 8;
std::array<MemoryWindow*, kMaxWindows> g_windows{};
bool g_handler_installed = false;

int prot_of(MemoryWindow::Access a) {
  switch (a) {
    case MemoryWindow::Access::None: return PROT_NONE;
    case MemoryWindow::Access::Read: return PROT_READ;
    case MemoryWindow::Access::ReadWrite: return PROT_READ | PROT_WRITE;
  }
  return PROT_NONE;
}
}  // namespace

struct FaultDispatch {
  static void on_signal(int sig, siginfo_t* info, void* uctx) {
    auto* uc = static_cast<ucontext_t*>(uctx);
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
#if defined(__x86_64__)
    const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 0x2) != 0;
    const void* pc = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#else
    const bool write = false;
    const void* pc = nullptr;
#endif
    for (MemoryWindow* w : g_windows) {
      if (w != nullptr && w->contains(addr) && w->on_fault_ && w->on_fault_(addr, write)) return;
    }
    Cpu* c = cpu_or_null();
    if (c != nullptr && c->in_board_code()) {
      c->fault_from_signal(function_at(pc));
    }
    // Not the board's: let the host crash as it would without us.
    signal(sig, SIG_DFL);
  }
};

void install_fault_handler() {
  if (g_handler_installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = &FaultDispatch::on_signal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  g_handler_installed = true;
}

MemoryWindow::MemoryWindow(std::uintptr_t base, std::size_t size) : base_(base), size_(size) {
  void* p = mmap(reinterpret_cast<void*>(base), size, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED || p != reinterpret_cast<void*>(base)) {
    if (p != MAP_FAILED) munmap(p, size);
    throw std::runtime_error("cannot map the board memory window at 0x" +
                             [&] { char b[20]; std::snprintf(b, sizeof b, "%lx", (unsigned long)base); return std::string(b); }() +
                             ": " + std::strerror(errno));
  }
  for (auto& slot : g_windows) {
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
  munmap(p, size);
  throw std::runtime_error("too many memory windows");
}

MemoryWindow::~MemoryWindow() {
  for (auto& slot : g_windows) {
    if (slot == this) slot = nullptr;
  }
  munmap(reinterpret_cast<void*>(base_), size_);
}

void MemoryWindow::prefer_large_pages() {
  madvise(reinterpret_cast<void*>(base_), size_, MADV_HUGEPAGE);
}

void MemoryWindow::protect(std::size_t offset, std::size_t length, Access access) {
  mprotect(reinterpret_cast<void*>(base_ + offset), length, prot_of(access));
}

}  // namespace sim
