#include "fiber.h"

#include <cstdint>
#include <cstdlib>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define BT_HAVE_VALGRIND 1
#endif

#ifdef BT_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__x86_64__)
// bt_fiber_switch(void** save_sp, void* load_sp): pushes what the System V ABI asks a callee to
// keep (rbx, rbp, r12 to r15, MXCSR and the x87 control word), stores the stack pointer, loads the
// other one and pops the same frame from it. A new fiber's stack holds such a frame whose return
// address is the trampoline. It leaves by an indirect jump rather than ret: a ret to another stack
// than the call's always misses the processor's return prediction, where the jump's target is
// predicted from where it went before (half the time of a switch, tools/bench/fiber_switch.cpp).
asm(R"(
    .text
    .globl bt_fiber_switch
    .hidden bt_fiber_switch
    .type bt_fiber_switch, @function
bt_fiber_switch:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    popq %rcx
    jmpq *%rcx
    .cfi_endproc
    .size bt_fiber_switch, .-bt_fiber_switch
)");
#elif defined(__aarch64__)
// bt_fiber_switch(void** save_sp, void* load_sp): stores what AAPCS64 asks a callee to keep
// (x19 to x28, the frame pointer x29, the link register x30, the low halves d8 to d15 of v8 to
// v15, and FPCR) in a 176-byte frame below sp (a multiple of 16, so sp stays aligned), stores sp,
// loads the other one, and loads the same frame from it, then branches to the loaded x30 (br, not
// ret, as on x86-64). A new fiber's frame holds bt_fiber_start as x30 and the trampoline as x19.
//
// bt_fiber_start calls the trampoline with a null frame pointer, and its unwind information says
// the return address is undefined: backtraces from a fiber end there.
asm(R"(
    .text
    .globl bt_fiber_switch
    .hidden bt_fiber_switch
    .type bt_fiber_switch, %function
    .p2align 4
bt_fiber_switch:
    .cfi_startproc
    sub sp, sp, #176
    stp x19, x20, [sp, #0]
    stp x21, x22, [sp, #16]
    stp x23, x24, [sp, #32]
    stp x25, x26, [sp, #48]
    stp x27, x28, [sp, #64]
    stp x29, x30, [sp, #80]
    stp d8, d9, [sp, #96]
    stp d10, d11, [sp, #112]
    stp d12, d13, [sp, #128]
    stp d14, d15, [sp, #144]
    mrs x9, fpcr
    str x9, [sp, #160]
    mov x9, sp
    str x9, [x0]
    mov sp, x1
    ldr x9, [sp, #160]
    msr fpcr, x9
    ldp x19, x20, [sp, #0]
    ldp x21, x22, [sp, #16]
    ldp x23, x24, [sp, #32]
    ldp x25, x26, [sp, #48]
    ldp x27, x28, [sp, #64]
    ldp x29, x30, [sp, #80]
    ldp d8, d9, [sp, #96]
    ldp d10, d11, [sp, #112]
    ldp d12, d13, [sp, #128]
    ldp d14, d15, [sp, #144]
    add sp, sp, #176
    br x30
    .cfi_endproc
    .size bt_fiber_switch, .-bt_fiber_switch

    .globl bt_fiber_start
    .hidden bt_fiber_start
    .type bt_fiber_start, %function
bt_fiber_start:
    .cfi_startproc
    .cfi_undefined x30
    mov x29, xzr
    blr x19
    brk #0
    .cfi_endproc
    .size bt_fiber_start, .-bt_fiber_start
)");
extern "C" void bt_fiber_start();
#else
#error "the fiber switch is written for x86-64 and aarch64"
#endif

namespace sim {

Fiber::Fiber() {
  // The host context: its registers are saved into ctx_ on the first switch away.
}

Fiber::Fiber(std::function<void()> body, std::size_t stack_bytes)
    : stack_(new char[stack_bytes]), stack_bytes_(stack_bytes), body_(std::move(body)) {
  auto top = (reinterpret_cast<std::uintptr_t>(stack_.get()) + stack_bytes_) & ~std::uintptr_t{15};
#if defined(__x86_64__)
  // The first frame bt_fiber_switch pops: control words, six registers, the trampoline as return
  // address, and a null return address above it so that the trampoline starts aligned as after
  // a call and backtraces end there.
  auto* frame = reinterpret_cast<std::uint64_t*>(top) - 9;
  std::uint32_t mxcsr = 0;
  std::uint16_t fpucw = 0;
  asm volatile("stmxcsr %0; fnstcw %1" : "=m"(mxcsr), "=m"(fpucw));
  frame[0] = mxcsr | (static_cast<std::uint64_t>(fpucw) << 32);
  for (int i = 1; i <= 6; ++i) frame[i] = 0;
  frame[7] = reinterpret_cast<std::uint64_t>(&Fiber::trampoline);
  frame[8] = 0;
#else
  // The first frame bt_fiber_switch loads (22 words, see above): the trampoline in x19,
  // bt_fiber_start as the return address in x30, this thread's FPCR, zeros elsewhere.
  auto* frame = reinterpret_cast<std::uint64_t*>(top) - 22;
  for (int i = 0; i < 22; ++i) frame[i] = 0;
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  frame[0] = reinterpret_cast<std::uint64_t>(&Fiber::trampoline);
  frame[11] = reinterpret_cast<std::uint64_t>(&bt_fiber_start);
  frame[20] = fpcr;
#endif
  sp_ = frame;
  asan_bottom_ = stack_.get();
  asan_size_ = stack_bytes_;
#ifdef BT_HAVE_VALGRIND
  valgrind_id_ = VALGRIND_STACK_REGISTER(stack_.get(), stack_.get() + stack_bytes_);
#endif
}

Fiber::~Fiber() {
#ifdef BT_HAVE_VALGRIND
  if (stack_) VALGRIND_STACK_DEREGISTER(valgrind_id_);
#endif
}

void Fiber::trampoline() {
  Fiber* self = arriving_;
#ifdef BT_FIBER_ASAN
  self->asan_finish();
#endif
  self->body_();
  std::abort();  // a fiber body never returns
}

void Fiber::asan_start([[maybe_unused]] Fiber& to) {
#ifdef BT_FIBER_ASAN
  __sanitizer_start_switch_fiber(&fake_stack_, to.asan_bottom_, to.asan_size_);
#endif
}

void Fiber::asan_finish() {
#ifdef BT_FIBER_ASAN
  const void* old_bottom = nullptr;
  std::size_t old_size = 0;
  __sanitizer_finish_switch_fiber(fake_stack_, &old_bottom, &old_size);
  if (leaving_ != nullptr && leaving_->stack_ == nullptr) {
    // The host context learns its own stack from the first switch away from it.
    leaving_->asan_bottom_ = old_bottom;
    leaving_->asan_size_ = old_size;
  }
#endif
}

void Fiber::resume_from_signal(Fiber& to) {
  void* abandoned = nullptr;
  bt_fiber_switch(&abandoned, to.sp_);
  std::abort();
}

}  // namespace sim
