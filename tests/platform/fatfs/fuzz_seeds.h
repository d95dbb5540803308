// Small cards for the fuzz corpus, made with mkfs.fat and mtools: FAT12 bare and behind an
// MBR, FAT16 and FAT32, each with testfile.txt, a few other files and a subdirectory. Trailing
// zero sectors are cut off (the fuzz medium reads as zero past the input).
#ifndef BT_TESTS_FATFS_FUZZ_SEEDS_H_
#define BT_TESTS_FATFS_FUZZ_SEEDS_H_

#include <string>
#include <utility>
#include <vector>

#include "image_builder.h"

namespace bt::fatfs::test {

std::vector<std::pair<std::string, Bytes>> fuzzSeeds();

}  // namespace bt::fatfs::test

#endif  // BT_TESTS_FATFS_FUZZ_SEEDS_H_
