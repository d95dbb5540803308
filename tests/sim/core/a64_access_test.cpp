// The aarch64 fault handler's decoding of the faulting instruction (where the signal frame has no
// syndrome, as under qemu-user): a store must reach a window's fault handler as a write, or a
// write-protected page would be opened for reading only and the store fault again forever. The
// encodings are the assembler's.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/memory_window.h"

namespace {

struct Case {
  std::uint32_t insn;
  const char* text;
  bool writes;
};

TEST(A64Access, StoresAndAtomicsWriteLoadsAndTheRestDoNot) {
  const Case cases[] = {
      // single registers: immediate, unscaled, register offset, pre/post-index
      {0xb9000260, "str w0, [x19]", true},
      {0xb9400261, "ldr w1, [x19]", false},
      {0x39000c20, "strb w0, [x1, #3]", true},
      {0x39800020, "ldrsb x0, [x1]", false},
      {0xb9800420, "ldrsw x0, [x1, #4]", false},
      {0x79c00020, "ldrsh w0, [x1]", false},
      {0xf81f8020, "stur x0, [x1, #-8]", true},
      {0xf85f8020, "ldur x0, [x1, #-8]", false},
      {0xf8226820, "str x0, [x1, x2]", true},
      {0xf8627820, "ldr x0, [x1, x2, lsl #3]", false},
      {0xf8008420, "str x0, [x1], #8", true},
      {0xf8408c20, "ldr x0, [x1, #8]!", false},
      // SIMD&FP registers: a 128-bit store has opc 10
      {0x3d800020, "str q0, [x1]", true},
      {0x3dc00020, "ldr q0, [x1]", false},
      {0xfd000020, "str d0, [x1]", true},
      {0xbd400020, "ldr s0, [x1]", false},
      // pairs (what memcpy uses)
      {0xa90107e0, "stp x0, x1, [sp, #16]", true},
      {0xa94107e0, "ldp x0, x1, [sp, #16]", false},
      {0xad000440, "stp q0, q1, [x2]", true},
      {0xad400440, "ldp q0, q1, [x2]", false},
      {0xa8000440, "stnp x0, x1, [x2]", true},
      // exclusives, ordered, compare-and-swap, atomics
      {0xc8037c20, "stxr w3, x0, [x1]", true},
      {0xc85f7c20, "ldxr x0, [x1]", false},
      {0x889ffc20, "stlr w0, [x1]", true},
      {0x88dffc20, "ldar w0, [x1]", false},
      {0x885ffc20, "ldaxr w0, [x1]", false},
      {0x8802fc20, "stlxr w2, w0, [x1]", true},
      {0x88a07c41, "cas w0, w1, [x2]", true},
      {0xc8e0fc41, "casal x0, x1, [x2]", true},
      {0xb8200041, "ldadd w0, w1, [x2]", true},
      {0xf8e08041, "swpal x0, x1, [x2]", true},
      // SIMD structures
      {0x4c007000, "st1 {v0.16b}, [x0]", true},
      {0x4c407000, "ld1 {v0.16b}, [x0]", false},
      {0x4c9fa000, "st1 {v0.16b, v1.16b}, [x0], #32", true},
      {0x0d409000, "ld1 {v0.s}[1], [x0]", false},
      {0x0d009000, "st1 {v0.s}[1], [x0]", true},
      // SVE, which the C library's memset and memcpy use where the processor has it
      {0xe400e000, "st1b {z0.b}, p0, [x0]", true},
      {0xa400a000, "ld1b {z0.b}, p0/z, [x0]", false},
      {0xe5804000, "str z0, [x0]", true},
      {0x85804000, "ldr z0, [x0]", false},
      {0xe581a000, "st1d {z0.d}, p0, [x0, z1.d]", true},
      {0xc5c1c000, "ld1d {z0.d}, p0/z, [x0, z1.d]", false},
      {0xe5800000, "str p0, [x0]", true},
      {0xe410e000, "stnt1b {z0.b}, p0, [x0]", true},
      {0x04210000, "add z0.b, z0.b, z1.b", false},
      // the C library's memset zeroes large areas by cache block
      {0xd50b7431, "dc zva, x17", true},
      {0xd50b7e20, "dc civac, x0", false},
      // neither a load nor a store that writes
      {0x58000000, "ldr x0, <literal>", false},
      {0xf9800000, "prfm pldl1keep, [x0]", false},
      {0x8b020020, "add x0, x1, x2", false},
      {0x14000000, "b .", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::a64_access_writes(c.insn), c.writes) << c.text;
}

}  // namespace
