// Common set-up of the file system tests: a fresh fake kernel, a RAM disk linked as "0:/",
// and the volume unregistered again afterwards.
#ifndef BT_TESTS_FATFS_FIXTURE_H_
#define BT_TESTS_FATFS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_kernel.h"
#include "ff.h"
#include "image_builder.h"
#include "ram_disk.h"

namespace bt::fatfs::test {

class FatFsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetFakeKernel(); }
  void TearDown() override {
    f_mount(nullptr, "", 0);
    disk_.reset();
  }
  RamDisk &insert(Bytes image, uint32_t sectors = 0) {
    disk_.reset();
    disk_ = std::make_unique<RamDisk>(std::move(image), sectors);
    return *disk_;
  }
  RamDisk &disk() { return *disk_; }

  // Whole content of a file, read in chunks of `chunk` bytes; the result code of the first
  // failing call, or FR_OK.
  FRESULT readAll(const char *path, Bytes &out, UINT chunk = 4096) {
    FIL f{};
    FRESULT res = f_open(&f, path, FA_READ);
    if (res != FR_OK) return res;
    out.clear();
    Bytes buf(chunk);
    for (;;) {
      UINT br = 0;
      res = f_read(&f, buf.data(), chunk, &br);
      if (res != FR_OK) break;
      out.insert(out.end(), buf.begin(), buf.begin() + br);
      if (br < chunk) break;
    }
    const FRESULT closed = f_close(&f);
    return res != FR_OK ? res : closed;
  }

  FATFS fs_{};

 private:
  std::unique_ptr<RamDisk> disk_;
};

inline std::string str(const Bytes &b) { return std::string(b.begin(), b.end()); }

}  // namespace bt::fatfs::test

#endif  // BT_TESTS_FATFS_FIXTURE_H_
