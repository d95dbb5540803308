#include "sim/memory_window.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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
bool starts_with_any(const std::string& name, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (name.rfind(p, 0) == 0) return true;
  }
  return false;
}

// Who made a faulting access: the innermost frame in this program's own code that is not the C++
// library's (a memcpy or a std::vector member works for whoever called it). `simulator` tells the
// simulator and its world (models, frontends) from the board program and the platform under it.
struct FaultOwner {
  std::string function;
  bool simulator = false;
};

FaultOwner fault_owner(const void* pc) {
  Dl_info own{};
  dladdr(reinterpret_cast<const void*>(&function_at), &own);
  void* frames[64];
  const int n = backtrace(frames, 64);
  int from = 0, end = n;
  while (from < n && frames[from] != pc) ++from;
  if (from == n) {  // no unwinding through the signal frame: the faulting instruction alone
    frames[0] = const_cast<void*>(pc);
    from = 0;
    end = 1;
  }
  for (int i = from; i < end; ++i) {
    Dl_info at{};
    if (dladdr(frames[i], &at) == 0 || at.dli_fbase != own.dli_fbase) continue;
    std::string name = function_at(frames[i]);
    if (starts_with_any(name, {"std::", "__gnu_cxx::"})) continue;
    const bool simulator = starts_with_any(name, {"sim::", "dev::", "world::", "frontend::", "report::", "scenario::"});
    return {std::move(name), simulator};
  }
  return {function_at(pc), false};
}

// The simulator's own crash: said as such on stderr, then the signal's default action, so that
// the exit status is the signal's and never a verdict (0, 1) or a usage error (2).
void report_simulator_fault(int sig, const std::string& where, std::uintptr_t addr) {
  char msg[512];
  const int len = std::snprintf(msg, sizeof msg,
                                "boardtest: simulator fault (%s at address 0x%lx) in %s: a fault of the "
                                "simulator, not of the board\n",
                                sig == SIGBUS ? "SIGBUS" : "SIGSEGV", static_cast<unsigned long>(addr), where.c_str());
  if (len > 0) {
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, msg, std::min<std::size_t>(static_cast<std::size_t>(len), sizeof msg - 1));
  }
}

#if defined(__aarch64__)
// The write bit of the data abort's syndrome where the kernel saved one (an ESR record among the
// signal frame's extra contexts), else the faulting instruction decoded.
bool aarch64_fault_is_write(const ucontext_t* uc, std::uintptr_t addr) {
  constexpr std::uint32_t kEsrMagic = 0x45535201;
  const auto* p = reinterpret_cast<const std::uint8_t*>(uc->uc_mcontext.__reserved);
  const auto* end = p + sizeof uc->uc_mcontext.__reserved;
  while (p + 8 <= end) {
    std::uint32_t magic = 0, size = 0;
    std::memcpy(&magic, p, 4);
    std::memcpy(&size, p + 4, 4);
    if (magic == 0 || size < 8 || size > static_cast<std::size_t>(end - p)) break;
    if (magic == kEsrMagic && size >= 16) {
      std::uint64_t esr = 0;
      std::memcpy(&esr, p + 8, 8);
      const std::uint64_t ec = esr >> 26;
      if (ec == 0x24 || ec == 0x25) return ((esr >> 6) & 1) != 0;  // data abort: WnR
      break;
    }
    p += size;
  }
  // A jump into a window faults on the fetch itself: there is no instruction to read.
  if (addr - uc->uc_mcontext.pc < 4) return false;
  std::uint32_t insn = 0;
  std::memcpy(&insn, reinterpret_cast<const void*>(uc->uc_mcontext.pc), 4);
  return a64_access_writes(insn);
}
#endif

}  // namespace

struct FaultDispatch {
  static void on_signal(int sig, siginfo_t* info, void* uctx) {
    auto* uc = static_cast<ucontext_t*>(uctx);
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
#if defined(__x86_64__)
    const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 0x2) != 0;
    const void* pc = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    const void* pc = reinterpret_cast<const void*>(uc->uc_mcontext.pc);
    const bool write = aarch64_fault_is_write(uc, addr);
#else
#error "the fault handler reads the faulting pc and access kind for x86-64 and aarch64 only"
#endif
    bool in_window = false;
    for (MemoryWindow* w : g_windows) {
      if (w == nullptr || !w->contains(addr)) continue;
      if (w->on_fault_ && w->on_fault_(addr, write)) return;
      in_window = true;
    }
    Cpu* c = cpu_or_null();
    const FaultOwner owner = fault_owner(pc);
    // The board's code, or the platform under it, touched memory it does not own, or anything
    // touched a board window where nothing answers (a DMA from the unmapped flash, as on the chip):
    // a board fault. A model or the simulator itself faulting elsewhere is the simulator's crash,
    // whatever thread it ran on.
    if (c != nullptr && c->in_board_code() && (in_window || !owner.simulator)) {
      c->fault_from_signal(function_at(pc));
    }
    report_simulator_fault(sig, owner.function, addr);
    signal(sig, SIG_DFL);
  }
};

bool a64_access_writes(std::uint32_t insn) {
  // DC ZVA zeroes a whole block: the C library's memset uses it for large areas.
  if ((insn & 0xFFFFFFE0u) == 0xD50B7420u) return true;
  // SVE (bits 28:25 = 0010): its memory instructions have bit 31 set, and its stores bits 31:29
  // all set. The C library's memset and memcpy use them where the processor has SVE.
  if (((insn >> 25) & 0xF) == 0x2) return (insn >> 29) == 0x7;
  if ((insn & 0x0A000000u) != 0x08000000u) return false;  // not a load or a store
  const std::uint32_t op0 = (insn >> 28) & 0x3;           // bits 29:28
  const bool l_bit = ((insn >> 22) & 1) != 0;
  const bool v = ((insn >> 26) & 1) != 0;
  if (op0 == 0x0) {
    // Exclusives and ordered accesses (bits 29:27 = 001) and the SIMD structure forms (bits
    // 29:27 = 000 with bit 26 set): bit 22 is L, except compare-and-swap (bit 23 set with bit 21
    // set among the exclusives) that always writes.
    if (!v && ((insn >> 23) & 1) && ((insn >> 21) & 1)) return true;
    return !l_bit;
  }
  // Loads of a literal (bit 24 clear); with bit 24 set the unscaled release/acquire forms, whose
  // opc 00 stores.
  if (op0 == 0x1) return ((insn >> 24) & 1) != 0 && ((insn >> 22) & 0x3) == 0;
  if (op0 == 0x2) return !l_bit;  // pairs: bit 22 is L
  // Single registers (bits 29:28 = 11). Atomic memory operations (bit 24 clear, bit 21 set, bits
  // 11:10 = 00) read and write.
  if (((insn >> 24) & 1) == 0 && ((insn >> 21) & 1) && ((insn >> 10) & 0x3) == 0) return true;
  const std::uint32_t opc = (insn >> 22) & 0x3;
  if (v) return (opc & 1) == 0;  // SIMD&FP: opc 00 and 10 (128 bits) store
  return opc == 0;                // integer: only opc 00 stores; 10 and 11 load sign-extended
}

void install_fault_handler() {
  if (g_handler_installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = &FaultDispatch::on_signal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
  // The first backtrace loads the unwinder; do it now rather than inside the handler.
  void* frame[1];
  backtrace(frame, 1);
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
