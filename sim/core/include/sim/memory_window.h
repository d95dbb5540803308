// Board memory windows at their real addresses (the QSPI flash at 0x90000000, the SDRAM at
// 0xC0000000), mapped into the host process before the board starts. The board program reads and
// writes them with plain processor accesses; a device model that needs to see accesses keeps pages
// protected and handles the faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sim {

class MemoryWindow {
 public:
  // Called on a protection fault inside the window: return true when the access may be retried
  // (the handler changed the protection), false to let it stand as a board fault.
  using FaultFn = std::function<bool(std::uintptr_t address, bool write)>;

  MemoryWindow(std::uintptr_t base, std::size_t size);
  ~MemoryWindow();
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

  std::uintptr_t base() const { return base_; }
  std::size_t size() const { return size_; }
  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(base_); }
  bool contains(std::uintptr_t a) const { return a >= base_ && a - base_ < size_; }

  enum class Access { None, Read, ReadWrite };
  void protect(std::size_t offset, std::size_t length, Access access);
  void protect_all(Access access) { protect(0, size_, access); }
  void set_fault_handler(FaultFn fn) { on_fault_ = std::move(fn); }
  // Ask the host for large pages: a window the board fills whole costs far fewer page faults.
  void prefer_large_pages();

  static constexpr std::size_t kPage = 4096;

 private:
  friend struct FaultDispatch;
  std::uintptr_t base_;
  std::size_t size_;
  FaultFn on_fault_;
};

// Installs the process's SIGSEGV/SIGBUS handler once: faults inside a window go to its handler,
// other faults of board code halt the board with a fault, anything else crashes as usual.
void install_fault_handler();

// Whether an A64 load/store instruction writes (a store, or an atomic read-modify-write); false
// for anything else. The aarch64 fault handler decodes the faulting instruction with it where the
// signal frame carries no syndrome (qemu-user gives none); defined on every host.
bool a64_access_writes(std::uint32_t insn);

}  // namespace sim
