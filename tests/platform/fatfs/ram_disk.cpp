/*
 * Serves a byte vector to FatFs as a read-only drive of 512-byte sectors. The driver table holds
 * plain static functions, so they find their disk through active_, which the constructor sets and
 * the destructor clears. Reads and most ioctl commands are refused until an initialize call
 * succeeds, and injected faults are consulted on each call that they concern.
 */
#include "ram_disk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace bt::fatfs::test {

RamDisk *RamDisk::active_ = nullptr;
const Diskio_drvTypeDef RamDisk::driver_ = {&RamDisk::initialize, &RamDisk::status,
                                            &RamDisk::read, &RamDisk::write, &RamDisk::ioctl};

// A partial last sector counts as whole: 513 bytes give 2 sectors.
RamDisk::RamDisk(std::vector<uint8_t> image, uint32_t sectors)
    : image_(std::move(image)),
      sectors_(std::max<uint32_t>(sectors, static_cast<uint32_t>((image_.size() + 511) / 512))) {
  if (active_ != nullptr) throw std::logic_error("one RAM disk at a time");
  if (FATFS_LinkDriver(&driver_, path_) != 0) throw std::runtime_error("cannot link the RAM disk");
  // Set last, so a constructor that throws leaves active_ as it was.
  active_ = this;
}

RamDisk::~RamDisk() {
  FATFS_UnLinkDriver(path_);
  active_ = nullptr;
}

DSTATUS RamDisk::initialize(BYTE) {
  RamDisk &d = *active_;
  ++d.counters_.initializeCalls;
  // Only STA_NOINIT keeps the drive down; other status bits still let reads through.
  d.initialized_ = (d.faults_.initStatus & STA_NOINIT) == 0;
  return d.faults_.initStatus;
}

DSTATUS RamDisk::status(BYTE) {
  const RamDisk &d = *active_;
  return static_cast<DSTATUS>(d.faults_.status | (d.initialized_ ? 0 : STA_NOINIT));
}

DRESULT RamDisk::read(BYTE, BYTE *buff, DWORD sector, UINT count) {
  RamDisk &d = *active_;
  ++d.counters_.reads;
  // The sum is 64-bit, so a sector near the top of the DWORD range cannot wrap past the check.
  if (buff == nullptr || count == 0 || uint64_t{sector} + count > d.sectors_) {
    ++d.counters_.badRequests;
    return RES_PARERR;
  }
  if (!d.initialized_) return RES_NOTRDY;
  if (sector <= d.faults_.failLast && sector + count - 1 >= d.faults_.failFirst) return RES_ERROR;
  d.counters_.sectorsRead += count;
  const uint64_t begin = uint64_t{sector} * 512;
  const uint64_t end = begin + uint64_t{count} * 512;
  const uint64_t have = std::min<uint64_t>(end, d.image_.size());
  // Zeros cover what the image lacks: with 700 bytes, sector 1 gets 188 bytes and 324 zeros.
  std::memset(buff, 0, count * 512);
  if (have > begin) std::memcpy(buff, d.image_.data() + begin, have - begin);
  return RES_OK;
}

DRESULT RamDisk::write(BYTE, const BYTE *, DWORD, UINT) { return RES_WRPRT; }

DRESULT RamDisk::ioctl(BYTE, BYTE cmd, void *buff) {
  const RamDisk &d = *active_;
  if (!d.initialized_) return RES_NOTRDY;
  switch (cmd) {
    case CTRL_SYNC:
      return RES_OK;
    case GET_SECTOR_COUNT:
      *static_cast<DWORD *>(buff) = d.sectors_;
      return RES_OK;
    case GET_SECTOR_SIZE:
      *static_cast<WORD *>(buff) = 512;
      return RES_OK;
    case GET_BLOCK_SIZE:
      *static_cast<DWORD *>(buff) = 1;
      return RES_OK;
    default:
      return RES_PARERR;
  }
}

}  // namespace bt::fatfs::test
