// The fuzz entry point driven with deterministic damage to small cards, so that every build
// (also one without libFuzzer) runs it, under the sanitizers where the tree has them.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "fake_kernel.h"
#include "fuzz_fatfs.h"
#include "fuzz_seeds.h"

namespace bt::fatfs::test {
namespace {

using fuzz::Outcome;

class FatFsFuzzReplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { seeds_ = new std::vector<std::pair<std::string, Bytes>>(fuzzSeeds()); }
  static void TearDownTestSuite() { delete seeds_; }
  void SetUp() override { resetFakeKernel(); }
  void TearDown() override {
    EXPECT_EQ(fakeKernel().live(), 0) << "every run gives its semaphore back";
    EXPECT_EQ(fakeKernel().misuse, 0);
  }
  static std::vector<std::pair<std::string, Bytes>> *seeds_;
};
std::vector<std::pair<std::string, Bytes>> *FatFsFuzzReplay::seeds_ = nullptr;

// What holds for every outcome, whatever the image.
void expectConsistent(const Outcome &o, const std::string &what) {
  if (o.mount != FR_OK) {
    EXPECT_TRUE(o.mount == FR_NO_FILESYSTEM || o.mount == FR_DISK_ERR || o.mount == FR_INT_ERR) << what;
    return;
  }
  EXPECT_LE(o.open, FR_INVALID_PARAMETER) << what;
  if (o.open != FR_OK) return;
  EXPECT_EQ(o.close, FR_OK) << what;
  EXPECT_LE(o.bytesRead, std::min(o.fileSize, fuzz::kReadLimit + 4096)) << what;
  if (o.read == FR_OK && o.fileSize < fuzz::kReadLimit) {
    EXPECT_EQ(o.bytesRead, o.fileSize) << what;
  }
}

TEST_F(FatFsFuzzReplay, SeedsReadTheTestFile) {
  ASSERT_EQ(seeds_->size(), 4u);
  for (const auto &[name, image] : *seeds_) {
    const Outcome o = fuzz::runImage(image.data(), image.size());
    std::printf("%s: %zu bytes\n", name.c_str(), image.size());
    EXPECT_EQ(o.mount, FR_OK) << name;
    EXPECT_EQ(o.open, FR_OK) << name;
    EXPECT_EQ(o.read, FR_OK) << name;
    EXPECT_EQ(o.head, "testfile\r\n") << name;
  }
}

TEST_F(FatFsFuzzReplay, DamagedSeedsEndWithAResult) {
  std::mt19937 rng(20240601);
  // Values that sit on the edges of the fields they land in.
  const uint32_t interesting[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0xFF5, 0xFF7, 0xFFF, 0xFFF5,
                                  0xFFF7, 0xFFFF, 0x0FFFFFF7, 0x0FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
  int failures = 0;
  int successes = 0;
  for (const auto &[name, seed] : *seeds_) {
    // Damage lands where the structures are: the partition table, the boot sector, the start
    // of the FAT and of the root directory.
    const int bits = name.rfind("fat12", 0) == 0 ? 12 : name.rfind("fat16", 0) == 0 ? 16 : 32;
    const Layout l(seed, bits);
    const uint64_t root = bits == 32 ? l.clusterOffset(l.rootCluster) : l.rootOffset();
    const std::pair<uint64_t, uint64_t> regions[] = {
        {446, 66}, {l.base, 90}, {l.fatOffset(0), 1024}, {root, 1024}};
    for (int m = 0; m < 150; ++m) {
      Bytes image = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const auto &[start, length] = regions[rng() % std::size(regions)];
        const size_t at = static_cast<size_t>(std::min<uint64_t>(start + rng() % length, image.size() - 1));
        switch (rng() % 3) {
          case 0:
            image[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
          case 1:
            image[at] = static_cast<uint8_t>(rng());
            break;
          default: {
            const uint32_t v = interesting[rng() % std::size(interesting)];
            for (size_t i = 0; i < 4 && at + i < image.size(); ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
          }
        }
      }
      // Now and then a card cut short.
      if (m % 25 == 24) image.resize(rng() % image.size());
      const Outcome o = fuzz::runImage(image.data(), image.size());
      expectConsistent(o, name + " mutant " + std::to_string(m));
      (o.mount == FR_OK && o.open == FR_OK && o.read == FR_OK ? successes : failures)++;
    }
  }
  // The damage reaches the structures: some cards still read, others fail.
  std::printf("damaged cards: %d read the file, %d failed\n", successes, failures);
  EXPECT_GT(successes, 0);
  EXPECT_GT(failures, 0);
}

TEST_F(FatFsFuzzReplay, EmptyAndPatternedMedia) {
  const Bytes inputs[] = {{}, Bytes(512, 0), Bytes(4096, 0xFF), pattern(8192, 9)};
  for (const Bytes &in : inputs) {
    const Outcome o = fuzz::runImage(in.data(), in.size());
    EXPECT_EQ(o.mount, FR_NO_FILESYSTEM) << in.size();
  }
}

}  // namespace
}  // namespace bt::fatfs::test
