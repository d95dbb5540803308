// A host fault taken while a board thread runs: the board's own code faulting is a board halt; a
// model or the simulator faulting on its behalf is the simulator's crash, never a verdict.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "cmsis_os2.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"
#include "sim/memory_window.h"

// An address no one maps (the first page), kept out of the compiler's sight.
int* volatile g_bad_address = reinterpret_cast<int*>(16);
// A length the compiler cannot see, so that memcpy is the C library's, not inlined moves.
volatile std::size_t g_copy_bytes = 64;

// Board code that follows a bad pointer.
extern "C" __attribute__((noinline)) void board_follows_a_bad_pointer() { *g_bad_address = 1; }

// Stand-ins for a device model and a world model that fault while serving the board.
namespace dev {
// (A body of its own: the compiler folds identical functions into one.)
__attribute__((noinline)) void model_follows_a_bad_pointer() { *g_bad_address = 2; }
}  // namespace dev
namespace world {
__attribute__((noinline)) void model_copies_from_a_bad_pointer(char* out) { std::memcpy(out, g_bad_address, g_copy_bytes); }
}  // namespace world

namespace {

// One board thread running `body` on a CPU and kernel of its own, for 10 ms of board time.
struct OneThreadBoard {
  sim::Cpu cpu;
  rtos::Kernel kernel{cpu};
  std::function<void()> body;

  explicit OneThreadBoard(std::function<void()> b) : body(std::move(b)) {
    sim::bind_cpu(&cpu);
    rtos::bind_kernel(&kernel);
    sim::install_fault_handler();
    rtos::create_reset_thread([this] {
      osKernelInitialize();
      osThreadAttr_t attr{};
      attr.name = "faulty";
      attr.stack_size = 4096;
      osThreadNew([](void* self) { static_cast<OneThreadBoard*>(self)->body(); }, this, &attr);
      osKernelStart();
    });
    cpu.run_until(10 * sim::kMs);
  }
  ~OneThreadBoard() {
    rtos::bind_kernel(nullptr);
    sim::bind_cpu(nullptr);
  }
};

TEST(HostFault, TheBoardsOwnBadPointerHaltsTheBoardWithAFault) {
  OneThreadBoard board([] { board_follows_a_bad_pointer(); });
  ASSERT_TRUE(board.cpu.halt_info().has_value());
  EXPECT_EQ(board.cpu.halt_info()->kind, sim::HaltKind::Fault);
  EXPECT_EQ(board.cpu.halt_info()->where, "board_follows_a_bad_pointer");
}

TEST(HostFaultDeathTest, AModelFaultingForTheBoardIsTheSimulatorsCrash) {
  struct Case {
    std::function<void()> body;
    const char* message;
  };
  const Case cases[] = {
      // The model's own instruction faults.
      {[] { dev::model_follows_a_bad_pointer(); },
       "boardtest: simulator fault \\(SIGSEGV at address 0x10\\) in dev::model_follows_a_bad_pointer: a fault of "
       "the simulator, not of the board"},
      // The C library's memcpy faults for the model that called it: the model is named.
      {[] {
         char out[64];
         world::model_copies_from_a_bad_pointer(out);
       },
       "simulator fault \\(SIGSEGV at address 0x10\\) in world::model_copies_from_a_bad_pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(OneThreadBoard{c.body}, ::testing::KilledBySignal(SIGSEGV), c.message);
  }
}

}  // namespace
