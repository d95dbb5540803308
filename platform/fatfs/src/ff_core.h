// Internal pieces of the FAT file system shared by the volume, directory and file parts.
#ifndef BT_FATFS_FF_CORE_H_
#define BT_FATFS_FF_CORE_H_

#include "diskio.h"
#include "ff.h"

namespace bt::fatfs {

constexpr UINT kSectorSize = _MAX_SS;
constexpr UINT kDirEntrySize = 32;
// A directory never holds more than 64 Ki entries, whatever its cluster chain says.
constexpr DWORD kMaxDirBytes = 0x200000;
constexpr DWORD kMaxFat12Clusters = 0xFF5;
constexpr DWORD kMaxFat16Clusters = 0xFFF5;
constexpr DWORD kMaxFat32Clusters = 0x0FFFFFF5;
// fatEntry() answers 1 for a cluster number outside the volume, kFatDiskError when the FAT
// sector cannot be read, else the raw FAT value.
constexpr DWORD kFatDiskError = 0xFFFFFFFF;
constexpr DWORD kNoSector = 0xFFFFFFFF;

// Directory entry layout
constexpr UINT kDirName = 0;
constexpr UINT kDirAttr = 11;
constexpr UINT kDirClusterHigh = 20;
constexpr UINT kDirClusterLow = 26;
constexpr UINT kDirFileSize = 28;
constexpr BYTE kAttrVolume = 0x08;
constexpr BYTE kAttrMask = 0x3F;

// Flags kept in the twelfth byte of a converted name.
constexpr BYTE kNameLast = 0x04;    // last segment of the path
constexpr BYTE kNameNone = 0x80;    // the path names the root directory itself

inline WORD load16(const BYTE *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD load32(const BYTE *p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Holds a volume's lock for the length of one API call.
class VolumeGuard {
 public:
  VolumeGuard() = default;
  VolumeGuard(const VolumeGuard &) = delete;
  VolumeGuard &operator=(const VolumeGuard &) = delete;
  ~VolumeGuard() { release(); }
  bool acquire(FATFS *fs);
  void release();

 private:
  bool held_ = false;
  _SYNC_t sobj_{};
};

// Logical drive named at the start of *path ("0:" or none); strips it. -1 when invalid.
int driveOfPath(const TCHAR **path);
// Registered volume of a logical drive.
FATFS *&volumeOf(int vol);

// Resolves the drive of *path, locks its volume and mounts it if needed.
FRESULT findVolume(const TCHAR **path, VolumeGuard &guard, FATFS **fs);
// Checks that an object belongs to the current mount of a ready volume and locks it.
FRESULT validate(const _FDID *obj, VolumeGuard &guard, FATFS **fs);

FRESULT moveWindow(FATFS *fs, DWORD sector);
DWORD fatEntry(FATFS *fs, DWORD cluster);
// First sector of a cluster, 0 when the cluster is not a data cluster of the volume.
DWORD clusterToSector(const FATFS *fs, DWORD cluster);
inline DWORD clusterCount(const FATFS *fs) { return fs->n_fatent - 2; }
inline DWORD clusterBytes(const FATFS *fs) { return static_cast<DWORD>(fs->csize) * kSectorSize; }

// Cursor over the entries of one directory.
struct DirCursor {
  FATFS *fs = nullptr;
  DWORD sclust = 0;       // first cluster; 0 = root directory
  DWORD clust = 0;        // current cluster; 0 = fixed FAT12/16 root area
  DWORD sect = 0;         // current sector; 0 = end of the table
  DWORD dptr = 0;         // byte offset of the current entry
  BYTE *dir = nullptr;    // current entry in the volume window
  BYTE attr = 0;          // attributes of the entry found
  BYTE fn[12] = {};       // name looked for, 8.3 padded, plus the name flags
};

FRESULT followPath(DirCursor &dp, const TCHAR *path);
DWORD entryCluster(const FATFS *fs, const BYTE *dir);

// Open-object table: files open at the same time on all volumes.
FRESULT checkLock(const DirCursor &dp);
UINT addLock(const DirCursor &dp);
FRESULT releaseLock(UINT id);
void clearLocks(const FATFS *fs);

}  // namespace bt::fatfs

#endif  // BT_FATFS_FF_CORE_H_
