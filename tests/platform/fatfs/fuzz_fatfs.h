// The file system fuzz entry: the input bytes are the start of a card, the rest of a 64 MiB
// medium reads as zero. The SD card test's sequence runs on it: mount, open testfile.txt,
// read it all, close.
#ifndef BT_TESTS_FATFS_FUZZ_FATFS_H_
#define BT_TESTS_FATFS_FUZZ_FATFS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "ff.h"

namespace bt::fatfs::fuzz {

constexpr uint32_t kMediumSectors = 64u * 1024 * 1024 / 512;
// Reading stops here even if the file says it is larger (a loop can make it read a whole
// volume; this keeps each fuzz run short).
constexpr uint32_t kReadLimit = 1024 * 1024;

struct Outcome {
  FRESULT mount = FR_OK;
  FRESULT open = FR_OK;
  FRESULT read = FR_OK;
  FRESULT close = FR_OK;
  uint32_t fileSize = 0;
  uint32_t bytesRead = 0;
  std::string head;  // first bytes read (up to 16)
};

Outcome runImage(const uint8_t *data, size_t size);

}  // namespace bt::fatfs::fuzz

#endif  // BT_TESTS_FATFS_FUZZ_FATFS_H_
