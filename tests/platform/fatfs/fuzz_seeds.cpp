/*
 * Builds four small card images through ImageBuilder, then drops their zero tail so that each seed
 * ends at its last used sector.
 */
#include "fuzz_seeds.h"

namespace bt::fatfs::test {
namespace {

Bytes makeSeed(const VolumeLayout &layout, uint32_t kib, const std::string &options) {
  ImageBuilder b(layout, kib, options);
  b.copy({{"F1.TXT", text("one\n")}, {"F2.TXT", text("two\n")}, {"testfile.txt", text("testfile\r\n")},
          {"big.bin", pattern(3000, 3)}});
  b.makeDir("sub");
  b.copy({{"sub/a.txt", text("a\n")}, {"sub/b.txt", text("b\n")}});
  Bytes image = b.bytes();
  size_t end = image.size();
  // Steps back a whole sector at a time and stops at the first one holding a nonzero byte.
  while (end >= kSector) {
    bool zero = true;
    for (size_t i = end - kSector; i < end && zero; ++i) zero = image[i] == 0;
    if (!zero) break;
    end -= kSector;
  }
  image.resize(end);
  return image;
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
  // The replay test takes the FAT width from the start of each name, so the fat12 and fat16
  // prefixes must stay.
  return {
      {"fat12.img", makeSeed({12, false}, 64, "-r 16")},
      {"fat12-mbr.img", makeSeed({12, true, 63}, 64, "-r 16")},
      {"fat16.img", makeSeed({16, false}, 2200, "-s 1 -r 32")},
      {"fat32.img", makeSeed({32, false}, 34000, "-f 1")},
  };
}

}  // namespace bt::fatfs::test
