// A disk in memory registered as drive "0:/" through the generic driver table, with the faults
// a card can show: no medium, a drive that never starts, sectors that cannot be read.
#ifndef BT_TESTS_FATFS_RAM_DISK_H_
#define BT_TESTS_FATFS_RAM_DISK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ff_gen_drv.h"

namespace bt::fatfs::test {

struct DiskFaults {
  DSTATUS initStatus = 0;     // what the driver's initialize answers
  DSTATUS status = 0;         // what its status answers
  uint32_t failFirst = 1;     // reads touching sectors failFirst..failLast fail
  uint32_t failLast = 0;      // (none while failLast < failFirst)
};

struct DiskCounters {
  int initializeCalls = 0;
  int reads = 0;
  uint32_t sectorsRead = 0;
  int badRequests = 0;        // reads of no sector, past the medium, or without buffer
};

// Only one exists at a time: the driver table has no room for a context pointer.
class RamDisk {
 public:
  // `sectors` > image size / 512 makes a larger medium whose remaining sectors read as zero.
  explicit RamDisk(std::vector<uint8_t> image, uint32_t sectors = 0);
  ~RamDisk();
  RamDisk(const RamDisk &) = delete;
  RamDisk &operator=(const RamDisk &) = delete;

  DiskFaults &faults() { return faults_; }
  const DiskCounters &counters() const { return counters_; }
  std::vector<uint8_t> &image() { return image_; }
  const char *path() const { return path_; }
  uint32_t sectors() const { return sectors_; }

 private:
  static DSTATUS initialize(BYTE lun);
  static DSTATUS status(BYTE lun);
  static DRESULT read(BYTE lun, BYTE *buff, DWORD sector, UINT count);
  static DRESULT write(BYTE lun, const BYTE *buff, DWORD sector, UINT count);
  static DRESULT ioctl(BYTE lun, BYTE cmd, void *buff);
  static RamDisk *active_;
  static const Diskio_drvTypeDef driver_;

  std::vector<uint8_t> image_;
  uint32_t sectors_;
  DiskFaults faults_;
  DiskCounters counters_;
  bool initialized_ = false;
  char path_[4] = {};
};

}  // namespace bt::fatfs::test

#endif  // BT_TESTS_FATFS_RAM_DISK_H_
