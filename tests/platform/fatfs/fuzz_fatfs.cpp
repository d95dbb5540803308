/*
 * Puts the input on a RAM disk and takes it through one mount, open, read and close pass, where a
 * failed mount or open skips the later steps and leaves their codes at FR_OK.
 */
#include "fuzz_fatfs.h"

#include <vector>

#include "ram_disk.h"

namespace bt::fatfs::fuzz {

Outcome runImage(const uint8_t *data, size_t size) {
  Outcome out;
  test::RamDisk disk(std::vector<uint8_t>(data, data + size), kMediumSectors);
  FATFS fs{};
  out.mount = f_mount(&fs, "", 1);
  if (out.mount == FR_OK) {
    FIL file{};
    out.open = f_open(&file, "0:/testfile.txt", FA_READ);
    if (out.open == FR_OK) {
      out.fileSize = f_size(&file);
      std::vector<uint8_t> buf(4096);
      UINT br = 0;
      while (out.bytesRead < kReadLimit) {
        out.read = f_read(&file, buf.data(), static_cast<UINT>(buf.size()), &br);
        if (out.read != FR_OK || br == 0) break;
        if (out.head.size() < 16) out.head.append(buf.begin(), buf.begin() + std::min<UINT>(br, 16));
        out.bytesRead += br;
      }
      out.close = f_close(&file);
    }
  }
  // Runs on every path, because fs and disk are locals and the registered volume must not outlive
  // them.
  f_mount(nullptr, "", 0);
  if (out.head.size() > 16) out.head.resize(16);
  return out;
}

}  // namespace bt::fatfs::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  bt::fatfs::fuzz::runImage(data, size);
  return 0;
}
