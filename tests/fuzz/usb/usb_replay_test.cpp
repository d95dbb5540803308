// The fuzz entry's rig, run over a well-behaved stick (which must come up) and over copies of it
// that are cut short or have bytes changed; after each, the good stick must come up again.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "usb_rig.h"

namespace {

TEST(UsbReplay, AGoodStickComesUpAfterEveryDamagedOne) {
  const std::vector<std::uint8_t> good = usbtest::good_stick();
  ASSERT_TRUE(usbtest::feed_device(good.data(), good.size()));
  ASSERT_EQ(usbtest::units_ready(), 1u) << "the rig's stick must come up";
  std::uint32_t seed = 0x2545F491u;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 60; ++i) {
    std::vector<std::uint8_t> bad = good;
    if (i % 3 == 0) {
      bad.resize(rnd() % bad.size());  // cut short
    } else {
      for (int k = 0; k <= i % 5; ++k) bad[rnd() % bad.size()] = static_cast<std::uint8_t>(rnd());
    }
    ASSERT_TRUE(usbtest::feed_device(bad.data(), bad.size())) << "input " << i;
    const std::uint64_t before = usbtest::units_ready();
    ASSERT_TRUE(usbtest::feed_device(good.data(), good.size()));
    EXPECT_EQ(usbtest::units_ready(), before + 1) << "after input " << i;
  }
  EXPECT_EQ(usbtest::disconnections(), 121u);
}

// The fuzz target starts from the same stick, so that inputs begin past the descriptors.
TEST(UsbReplay, TheFuzzSeedIsTheGoodStick) {
  std::ifstream in(BT_USB_FUZZ_SEED, std::ios::binary);
  const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seed, usbtest::good_stick());
}

}  // namespace
