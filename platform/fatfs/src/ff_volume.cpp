// Volumes: the logical drive table, the volume lock, the sector window, FAT access and the
// mount, which finds and checks the boot sector before anything else of the volume is trusted.
#include <cstring>

#include "ff_core.h"

namespace bt::fatfs {
namespace {

// Boot sector layout
constexpr UINT kBpbBytesPerSector = 11;
constexpr UINT kBpbSectorsPerCluster = 13;
constexpr UINT kBpbReservedSectors = 14;
constexpr UINT kBpbNumFats = 16;
constexpr UINT kBpbRootEntries = 17;
constexpr UINT kBpbTotalSectors16 = 19;
constexpr UINT kBpbFatSize16 = 22;
constexpr UINT kBpbTotalSectors32 = 32;
constexpr UINT kBpbFatSize32 = 36;
constexpr UINT kBpbFsVersion32 = 42;
constexpr UINT kBpbRootCluster32 = 44;
constexpr UINT kBsFsType = 54;
constexpr UINT kBsFsType32 = 82;
constexpr UINT kBsSignature = 510;
constexpr UINT kMbrTable = 446;
constexpr UINT kPartEntrySize = 16;
constexpr UINT kPartSystem = 4;
constexpr UINT kPartStartLba = 8;

enum class BootSector { Fat, ValidNotFat, NotBootSector, DiskError };

struct Registry {
  FATFS *volumes[_VOLUMES] = {};
  WORD lastMountId = 0;
};

Registry &registry() {
  static Registry r;
  return r;
}

BootSector checkBootSector(FATFS *fs, DWORD sector) {
  fs->winsect = kNoSector;
  if (moveWindow(fs, sector) != FR_OK) return BootSector::DiskError;
  if (load16(fs->win + kBsSignature) != 0xAA55) return BootSector::NotBootSector;
  const BYTE jump = fs->win[0];
  if (jump == 0xE9 || (jump == 0xEB && fs->win[2] == 0x90)) {
    if ((load32(fs->win + kBsFsType) & 0xFFFFFF) == 0x544146) return BootSector::Fat;      // "FAT"
    if (load32(fs->win + kBsFsType32) == 0x33544146) return BootSector::Fat;               // "FAT3"
  }
  return BootSector::ValidNotFat;
}

// Finds the FAT boot sector: sector 0 itself, or the first FAT partition of an MBR there.
BootSector locateVolume(FATFS *fs, DWORD *bootSector) {
  *bootSector = 0;
  BootSector kind = checkBootSector(fs, 0);
  if (kind != BootSector::ValidNotFat) return kind;
  DWORD starts[4];
  for (UINT i = 0; i < 4; ++i) {
    const BYTE *entry = fs->win + kMbrTable + i * kPartEntrySize;
    starts[i] = entry[kPartSystem] ? load32(entry + kPartStartLba) : 0;
  }
  kind = BootSector::NotBootSector;
  for (DWORD start : starts) {
    if (start == 0) continue;
    kind = checkBootSector(fs, start);
    if (kind == BootSector::Fat) {
      *bootSector = start;
      break;
    }
  }
  return kind;
}

// Reads the geometry of the volume whose boot sector is in the window. Every figure comes from
// the medium, so each one is checked before it is used to compute a sector number.
FRESULT readGeometry(FATFS *fs, DWORD bootSector) {
  const BYTE *bs = fs->win;
  if (load16(bs + kBpbBytesPerSector) != kSectorSize) return FR_NO_FILESYSTEM;

  QWORD fatSize = load16(bs + kBpbFatSize16);
  if (fatSize == 0) fatSize = load32(bs + kBpbFatSize32);
  const BYTE numFats = bs[kBpbNumFats];
  if (numFats != 1 && numFats != 2) return FR_NO_FILESYSTEM;
  const BYTE clusterSize = bs[kBpbSectorsPerCluster];
  if (clusterSize == 0 || (clusterSize & (clusterSize - 1)) != 0) return FR_NO_FILESYSTEM;
  const WORD rootEntries = load16(bs + kBpbRootEntries);
  if (rootEntries % (kSectorSize / kDirEntrySize) != 0) return FR_NO_FILESYSTEM;
  QWORD totalSectors = load16(bs + kBpbTotalSectors16);
  if (totalSectors == 0) totalSectors = load32(bs + kBpbTotalSectors32);
  const WORD reserved = load16(bs + kBpbReservedSectors);
  if (reserved == 0) return FR_NO_FILESYSTEM;

  const QWORD systemSectors =
      reserved + fatSize * numFats + rootEntries / (kSectorSize / kDirEntrySize);
  if (totalSectors < systemSectors) return FR_NO_FILESYSTEM;
  const QWORD clusters = (totalSectors - systemSectors) / clusterSize;
  if (clusters == 0 || clusters > kMaxFat32Clusters) return FR_NO_FILESYSTEM;
  // Sector numbers are 32 bits wide: the whole volume must be addressable.
  if (bootSector + totalSectors > 0xFFFFFFFFull) return FR_NO_FILESYSTEM;

  BYTE type = FS_FAT32;
  if (clusters <= kMaxFat16Clusters) type = FS_FAT16;
  if (clusters <= kMaxFat12Clusters) type = FS_FAT12;

  const QWORD entries = clusters + 2;
  QWORD fatBytes = 0;
  DWORD dirBase = 0;
  if (type == FS_FAT32) {
    if (load16(bs + kBpbFsVersion32) != 0 || rootEntries != 0) return FR_NO_FILESYSTEM;
    dirBase = load32(bs + kBpbRootCluster32);
    fatBytes = entries * 4;
  } else {
    if (rootEntries == 0) return FR_NO_FILESYSTEM;
    dirBase = static_cast<DWORD>(bootSector + reserved + fatSize * numFats);
    fatBytes = type == FS_FAT16 ? entries * 2 : entries * 3 / 2 + (entries & 1);
  }
  // Each FAT must hold an entry for every cluster.
  if (fatSize < (fatBytes + kSectorSize - 1) / kSectorSize) return FR_NO_FILESYSTEM;

  fs->n_fats = numFats;
  fs->csize = clusterSize;
  fs->n_rootdir = rootEntries;
  fs->fsize = static_cast<DWORD>(fatSize);
  fs->n_fatent = static_cast<DWORD>(entries);
  fs->volbase = bootSector;
  fs->fatbase = bootSector + reserved;
  fs->dirbase = dirBase;
  fs->database = static_cast<DWORD>(bootSector + systemSectors);
  fs->last_clst = 0xFFFFFFFF;
  fs->free_clst = 0xFFFFFFFF;
  fs->fsi_flag = 0x80;
  fs->fs_type = type;
  return FR_OK;
}

FRESULT mountVolume(FATFS *fs, int vol) {
  if (fs->fs_type != 0) {
    // Mounted before and the drive still up: nothing to read again.
    if ((disk_status(fs->drv) & STA_NOINIT) == 0) return FR_OK;
  }
  fs->fs_type = 0;
  fs->drv = static_cast<BYTE>(vol);
  fs->wflag = 0;
  // A drive that says there is no medium is not ready either, whatever its other bits say.
  if (disk_initialize(fs->drv) & (STA_NOINIT | STA_NODISK)) return FR_NOT_READY;

  DWORD bootSector = 0;
  switch (locateVolume(fs, &bootSector)) {
    case BootSector::Fat:
      break;
    case BootSector::DiskError:
      return FR_DISK_ERR;
    default:
      return FR_NO_FILESYSTEM;
  }
  const FRESULT res = readGeometry(fs, bootSector);
  if (res != FR_OK) return res;
  Registry &r = registry();
  fs->id = ++r.lastMountId;
  clearLocks(fs);
  return FR_OK;
}

}  // namespace

bool VolumeGuard::acquire(FATFS *fs) {
  release();
#if _FS_REENTRANT
  if (!ff_req_grant(fs->sobj)) return false;
  sobj_ = fs->sobj;
  held_ = true;
#else
  (void)fs;
#endif
  return true;
}

void VolumeGuard::release() {
#if _FS_REENTRANT
  if (held_) ff_rel_grant(sobj_);
#endif
  held_ = false;
}

int driveOfPath(const TCHAR **path) {
  const TCHAR *p = *path;
  if (p == nullptr) return -1;
  // A drive prefix is whatever comes before a ':' that precedes the first separator.
  const TCHAR *colon = p;
  while (static_cast<BYTE>(*colon) >= '!' && *colon != ':') ++colon;
  if (*colon != ':') return 0;
  if (colon == p + 1 && p[0] >= '0' && p[0] <= '9' && p[0] - '0' < _VOLUMES) {
    *path = colon + 1;
    return p[0] - '0';
  }
  return -1;
}

FATFS *&volumeOf(int vol) { return registry().volumes[vol]; }

FRESULT findVolume(const TCHAR **path, VolumeGuard &guard, FATFS **out) {
  *out = nullptr;
  const int vol = driveOfPath(path);
  if (vol < 0) return FR_INVALID_DRIVE;
  FATFS *fs = volumeOf(vol);
  if (fs == nullptr) return FR_NOT_ENABLED;
  if (!guard.acquire(fs)) return FR_TIMEOUT;
  *out = fs;
  return mountVolume(fs, vol);
}

FRESULT validate(const _FDID *obj, VolumeGuard &guard, FATFS **out) {
  *out = nullptr;
  if (obj == nullptr || obj->fs == nullptr || obj->fs->fs_type == 0 || obj->id != obj->fs->id)
    return FR_INVALID_OBJECT;
  if (!guard.acquire(obj->fs)) return FR_TIMEOUT;
  if (disk_status(obj->fs->drv) & STA_NOINIT) {
    guard.release();
    return FR_INVALID_OBJECT;
  }
  *out = obj->fs;
  return FR_OK;
}

FRESULT moveWindow(FATFS *fs, DWORD sector) {
  if (sector == fs->winsect) return FR_OK;
  if (disk_read(fs->drv, fs->win, sector, 1) != RES_OK) {
    // What is in the window now cannot be trusted.
    fs->winsect = kNoSector;
    return FR_DISK_ERR;
  }
  fs->winsect = sector;
  return FR_OK;
}

DWORD fatEntry(FATFS *fs, DWORD cluster) {
  if (cluster < 2 || cluster >= fs->n_fatent) return 1;
  switch (fs->fs_type) {
    case FS_FAT12: {
      // 12-bit entries may straddle two sectors.
      UINT offset = cluster + cluster / 2;
      if (moveWindow(fs, fs->fatbase + offset / kSectorSize) != FR_OK) return kFatDiskError;
      UINT value = fs->win[offset % kSectorSize];
      ++offset;
      if (moveWindow(fs, fs->fatbase + offset / kSectorSize) != FR_OK) return kFatDiskError;
      value |= static_cast<UINT>(fs->win[offset % kSectorSize]) << 8;
      return (cluster & 1) ? value >> 4 : value & 0xFFF;
    }
    case FS_FAT16:
      if (moveWindow(fs, fs->fatbase + cluster / (kSectorSize / 2)) != FR_OK) return kFatDiskError;
      return load16(fs->win + cluster * 2 % kSectorSize);
    case FS_FAT32:
      if (moveWindow(fs, fs->fatbase + cluster / (kSectorSize / 4)) != FR_OK) return kFatDiskError;
      return load32(fs->win + cluster * 4 % kSectorSize) & 0x0FFFFFFF;
    default:
      return 1;
  }
}

DWORD clusterToSector(const FATFS *fs, DWORD cluster) {
  if (cluster < 2 || cluster - 2 >= clusterCount(fs)) return 0;
  return (cluster - 2) * fs->csize + fs->database;
}

}  // namespace bt::fatfs

using namespace bt::fatfs;

extern "C" FRESULT f_mount(FATFS *fs, const TCHAR *path, BYTE opt) {
  const TCHAR *rest = path;
  const int vol = driveOfPath(&rest);
  if (vol < 0) return FR_INVALID_DRIVE;

  FATFS *&slot = volumeOf(vol);
  if (FATFS *old = slot) {
    clearLocks(old);
#if _FS_REENTRANT
    if (!ff_del_syncobj(old->sobj)) return FR_INT_ERR;
#endif
    old->fs_type = 0;
    // Its lock is gone: the old object must not stay registered, whatever happens next.
    slot = nullptr;
  }
  if (fs != nullptr) {
    fs->fs_type = 0;
#if _FS_REENTRANT
    if (!ff_cre_syncobj(static_cast<BYTE>(vol), &fs->sobj)) return FR_INT_ERR;
#endif
    fs->winsect = kNoSector;
  }
  slot = fs;
  if (fs == nullptr || opt != 1) return FR_OK;

  VolumeGuard guard;
  FATFS *mounted = nullptr;
  return findVolume(&path, guard, &mounted);
}
