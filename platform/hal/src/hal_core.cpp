// HAL start, the millisecond tick, delays, the interrupt controller and the core intrinsics.
#include <cstdint>

#include "devices/cache.h"
#include "devices/mpu.h"
#include "hal_internal.h"

namespace hal {

bool forced_failure(const void* ret) {
  auto& failing = devs().failing_setup;
  if (failing.empty()) return false;
  return failing.count(sim::function_at(ret)) != 0;
}

bool forced_call_failure(std::string_view call, const void* ret) {
  auto& calls = devs().failing_calls;
  if (calls.empty()) return false;
  std::string caller;
  for (auto& f : calls) {
    if (f.call != call || cpu().now() < f.from || (f.times != 0 && f.failed >= f.times)) continue;
    if (caller.empty()) caller = sim::function_at(ret);
    if (f.callers.count(caller) == 0) continue;
    ++f.failed;
    return true;
  }
  return false;
}

}  // namespace hal

using hal::cpu;
using hal::devs;
using hal::model;

namespace {
// The core's L1 caches.
dev::Cache& cache() { return *model<dev::Cache, "CACHE">(); }
}  // namespace

extern "C" {

volatile uint32_t uwTick = 0;
uint32_t uwTickPrio = 16;  // invalid until the time base is set up
HAL_TickFreqTypeDef uwTickFreq = HAL_TICK_FREQ_1KHZ;
uint32_t SystemCoreClock = 64000000u;
SCB_Type bt_scb = {0x411FC272u, 0, 0, 0, 0, SCB_CCR_UNALIGN_TRP_Msk, 0, 0, 0};

__attribute__((weak)) void HAL_MspInit(void) {}

HAL_StatusTypeDef HAL_Init(void) {
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  if (HAL_InitTick(TICK_INT_PRIORITY) != HAL_OK) return HAL_ERROR;
  HAL_MspInit();
  return HAL_OK;
}

// The default time base, for programs that do not bring their own; this board defines its own
// on TIM15, which takes the place of this one.
__attribute__((weak)) HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  (void)TickPriority;
  return HAL_ERROR;
}

void HAL_IncTick(void) { uwTick += static_cast<uint32_t>(uwTickFreq); }

uint32_t HAL_GetTick(void) {
  cpu().spend(hal::kRegisterCost);
  return uwTick;
}

void HAL_Delay(uint32_t Delay) {
  const uint32_t start = HAL_GetTick();
  uint32_t wait = Delay;
  if (wait < HAL_MAX_DELAY) wait += static_cast<uint32_t>(uwTickFreq);
  // A busy wait on the tick, as the driver does: the CPU stays with the caller.
  while ((HAL_GetTick() - start) < wait) cpu().spend(sim::kUs);
}

uint32_t HAL_GetREVID(void) { return 0x2003u; }  // silicon revision V

// ---- interrupt controller

static uint32_t g_priority_group = 0;

void HAL_NVIC_SetPriorityGrouping(uint32_t group) { g_priority_group = group; }
uint32_t HAL_NVIC_GetPriorityGrouping(void) { return g_priority_group; }

void HAL_NVIC_SetPriority(IRQn_Type irq, uint32_t preempt, uint32_t sub) {
  (void)sub;  // group 4: all bits are pre-emption priority
  cpu().nvic_set_priority(irq, preempt);
}

void HAL_NVIC_EnableIRQ(IRQn_Type irq) {
  cpu().nvic_enable(irq);
  cpu().reschedule();
}

void HAL_NVIC_DisableIRQ(IRQn_Type irq) { cpu().nvic_disable(irq); }
void HAL_NVIC_SetPendingIRQ(IRQn_Type irq) {
  cpu().nvic_set_pending(irq);
  cpu().reschedule();
}
uint32_t HAL_NVIC_GetPendingIRQ(IRQn_Type irq) { return cpu().nvic_pending(irq) ? 1u : 0u; }
void HAL_NVIC_ClearPendingIRQ(IRQn_Type irq) { cpu().nvic_clear_pending(irq); }

// ---- core intrinsics

void __disable_irq(void) {
  cpu().set_primask(true);
  cpu().spend(hal::kRegisterCost);
}

void __enable_irq(void) {
  cpu().set_primask(false);
  cpu().reschedule();
}

uint32_t __get_PRIMASK(void) { return cpu().primask() ? 1u : 0u; }

// An endless loop of NOPs must not spin the host: after a run of them with nothing else in
// between, a loop with interrupts off is a stopped board (the stop handlers end this way), and
// any other is a thread that only burns its priority level.
namespace {
struct NopRun {
  const sim::Thread* thread = nullptr;
  sim::Time end = 0;
  unsigned count = 0;
};
NopRun g_nops;
constexpr unsigned kEndlessLoop = 1000;
}  // namespace

// Where Error_Handler, which called __NOP, returns to: in the function that called it. Inline, so
// that the frames are __NOP's and Error_Handler's. aarch64 gcc gives no return address above
// level 0 (null), so there the frame records (the x29 chain, kept by -fno-omit-frame-pointer) are
// read: the caller's record holds its own return address above its frame pointer.
__attribute__((always_inline)) static inline void* error_handler_return_address() {
#if defined(__aarch64__)
  void* const* own = static_cast<void* const*>(__builtin_frame_address(0));
  void* const* caller = static_cast<void* const*>(own[0]);
  return caller != nullptr ? caller[1] : nullptr;
#else
  return __builtin_return_address(1);
#endif
}

void __NOP(void) {
  sim::Cpu& c = cpu();
  const sim::Thread* t = c.current();
  if (t == g_nops.thread && c.now() == g_nops.end) {
    ++g_nops.count;
  } else {
    g_nops = NopRun{t, 0, 1};
  }
  if (g_nops.count >= kEndlessLoop) {
    if (c.primask()) {
      const std::string in = sim::function_at(__builtin_return_address(0));
      if (in == "Error_Handler") {
        c.halt(sim::HaltKind::ErrorHandler, sim::function_at(error_handler_return_address()));
      } else {
        c.halt(sim::HaltKind::Fault, in);
      }
    }
    c.spin();
  }
  c.spend(2500 * sim::kNs / 1000);  // one cycle at 400 MHz
  g_nops.end = c.now();
}

void __DSB(void) { cpu().spend(hal::kRegisterCost); }
void __ISB(void) { cpu().spend(hal::kRegisterCost); }
void __DMB(void) { cpu().spend(hal::kRegisterCost); }
void __WFI(void) { cpu().spin(); }

// ---- caches

void SCB_EnableICache(void) {
  if (cache().icache_on) return;
  cache().icache_on = true;
  bt_scb.CCR |= SCB_CCR_IC_Msk;
  cpu().spend(sim::kUs);
}

void SCB_DisableICache(void) {
  cache().icache_on = false;
  bt_scb.CCR &= ~SCB_CCR_IC_Msk;
}

void SCB_EnableDCache(void) {
  if (cache().dcache_on) return;
  // Invalidate set by set and way by way, then switch on.
  cache().dcache_on = true;
  ++cache().dcache_enables;
  ++cache().whole_cache_ops;
  bt_scb.CCR |= SCB_CCR_DC_Msk;
  cpu().spend(5 * sim::kUs);
}

void SCB_DisableDCache(void) {
  if (!cache().dcache_on) return;
  cache().dcache_on = false;
  ++cache().dcache_disables;
  ++cache().whole_cache_ops;
  bt_scb.CCR &= ~SCB_CCR_DC_Msk;
  cpu().spend(5 * sim::kUs);
}

void SCB_InvalidateDCache(void) {
  ++cache().whole_cache_ops;
  cpu().spend(5 * sim::kUs);
}

void SCB_CleanDCache(void) {
  ++cache().whole_cache_ops;
  cpu().spend(5 * sim::kUs);
}

void SCB_CleanInvalidateDCache(void) {
  ++cache().whole_cache_ops;
  cpu().spend(5 * sim::kUs);
}

// Lines are reached one by one, as the core's maintenance registers take them.
static void by_lines(dev::Cache::Op op, const void* addr, int32_t size) {
  const std::uint32_t lines = cache().by_address(op, reinterpret_cast<std::uintptr_t>(addr), size);
  cpu().spend(static_cast<sim::Time>(lines) * 5 * sim::kNs);
}

void SCB_InvalidateDCache_by_Addr(void* addr, int32_t size) { by_lines(dev::Cache::Op::Invalidate, addr, size); }

void SCB_CleanDCache_by_Addr(uint32_t* addr, int32_t size) { by_lines(dev::Cache::Op::Clean, addr, size); }

void SCB_CleanInvalidateDCache_by_Addr(uint32_t* addr, int32_t size) {
  by_lines(dev::Cache::Op::CleanInvalidate, addr, size);
}

// ---- memory protection: the regions go to the unit's model; the board's unmapped address space
// refuses what region 0 refuses

void HAL_MPU_Disable(void) {
  if (auto* mpu = hal::model<dev::Mpu, "MPU">()) mpu->disable();
  cpu().spend(hal::kRegisterCost);
}
void HAL_MPU_Enable(uint32_t control) {
  if (auto* mpu = hal::model<dev::Mpu, "MPU">()) mpu->enable(control);
  cpu().spend(hal::kRegisterCost);
}
void HAL_MPU_ConfigRegion(MPU_Region_InitTypeDef* init) {
  cpu().spend(hal::kRegisterCost);
  auto* mpu = hal::model<dev::Mpu, "MPU">();
  if (init == nullptr || mpu == nullptr) return;
  dev::Mpu::Region r;
  r.enabled = init->Enable == MPU_REGION_ENABLE;
  r.base = init->BaseAddress;
  r.size = init->Size;
  r.subregion_disable = init->SubRegionDisable;
  r.tex = init->TypeExtField;
  r.cacheable = init->IsCacheable == MPU_ACCESS_CACHEABLE;
  r.bufferable = init->IsBufferable == MPU_ACCESS_BUFFERABLE;
  r.shareable = init->IsShareable == MPU_ACCESS_SHAREABLE;
  r.access = init->AccessPermission;
  r.execute_never = init->DisableExec == MPU_INSTRUCTION_ACCESS_DISABLE;
  mpu->configure(init->Number, r);
}

}  // extern "C"
