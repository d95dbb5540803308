// Files: the open-object table and f_open, f_read, f_lseek, f_close.
//
// Reading follows the cluster chain from the directory entry. Each step checks the next cluster
// against the volume, and a file never has more clusters than the volume: a chain that would
// need more is a loop, and the read stops with FR_INT_ERR instead of going round it.
#include <cstring>

#include "ff_core.h"

namespace bt::fatfs {
namespace {

struct OpenObject {
  const FATFS *fs = nullptr;  // 0 = free slot
  DWORD clu = 0;              // first cluster of the directory holding the entry
  DWORD ofs = 0;              // offset of the entry in that directory
  UINT readers = 0;
};

OpenObject (&openObjects())[_FS_LOCK] {
  static OpenObject table[_FS_LOCK];
  return table;
}

bool sameEntry(const OpenObject &o, const DirCursor &dp) {
  return o.fs == dp.fs && o.clu == dp.sclust && o.ofs == dp.dptr;
}

// Cluster that holds byte fptr of a file positioned at a cluster boundary, after `current`.
// Returns 0 and sets *res on failure.
DWORD nextFileCluster(FATFS *fs, DWORD current, FSIZE_t fptr, FRESULT *res) {
  const DWORD next = fatEntry(fs, current);
  if (next == kFatDiskError) {
    *res = FR_DISK_ERR;
    return 0;
  }
  if (next < 2 || next >= fs->n_fatent || fptr / clusterBytes(fs) >= clusterCount(fs)) {
    *res = FR_INT_ERR;
    return 0;
  }
  return next;
}

FRESULT abortFile(FIL *fp, FRESULT res) {
  fp->err = static_cast<BYTE>(res);
  return res;
}

}  // namespace

FRESULT checkLock(const DirCursor &dp) {
  bool freeSlot = false;
  for (const OpenObject &o : openObjects()) {
    if (o.fs == nullptr) {
      freeSlot = true;
    } else if (sameEntry(o, dp)) {
      return FR_OK;  // already open for reading: readers share the entry
    }
  }
  return freeSlot ? FR_OK : FR_TOO_MANY_OPEN_FILES;
}

UINT addLock(const DirCursor &dp) {
  OpenObject(&table)[_FS_LOCK] = openObjects();
  UINT slot = _FS_LOCK;
  for (UINT i = 0; i < _FS_LOCK; ++i) {
    if (table[i].fs != nullptr && sameEntry(table[i], dp)) {
      slot = i;
      break;
    }
  }
  if (slot == _FS_LOCK) {
    for (UINT i = 0; i < _FS_LOCK && slot == _FS_LOCK; ++i)
      if (table[i].fs == nullptr) slot = i;
    if (slot == _FS_LOCK) return 0;
    table[slot] = OpenObject{dp.fs, dp.sclust, dp.dptr, 0};
  }
  ++table[slot].readers;
  return slot + 1;
}

FRESULT releaseLock(UINT id) {
  if (id == 0 || id > _FS_LOCK) return FR_INT_ERR;
  OpenObject &o = openObjects()[id - 1];
  if (o.readers > 0) --o.readers;
  if (o.readers == 0) o = OpenObject{};
  return FR_OK;
}

void clearLocks(const FATFS *fs) {
  for (OpenObject &o : openObjects())
    if (o.fs == fs) o = OpenObject{};
}

}  // namespace bt::fatfs

using namespace bt::fatfs;

extern "C" {

FRESULT f_open(FIL *fp, const TCHAR *path, BYTE mode) {
  if (fp == nullptr) return FR_INVALID_OBJECT;
  mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS | FA_OPEN_APPEND;
  VolumeGuard guard;
  FATFS *fs = nullptr;
  FRESULT res = findVolume(&path, guard, &fs);
  // Nothing on the board writes to a card; this layer reads only.
  if (res == FR_OK && (mode & ~FA_READ) != 0) res = FR_WRITE_PROTECTED;
  DirCursor dp;
  dp.fs = fs;
  if (res == FR_OK) {
    res = followPath(dp, path);
    if (res == FR_OK) res = (dp.fn[11] & kNameNone) ? FR_INVALID_NAME : checkLock(dp);
  }
  if (res == FR_OK && (dp.attr & AM_DIR)) res = FR_NO_FILE;
  if (res == FR_OK) {
    fp->obj.lockid = addLock(dp);
    if (fp->obj.lockid == 0) res = FR_INT_ERR;
  }
  if (res != FR_OK) {
    fp->obj.fs = nullptr;
    return res;
  }
  fp->dir_sect = fs->winsect;
  fp->dir_ptr = dp.dir;
  fp->obj.sclust = entryCluster(fs, dp.dir);
  fp->obj.objsize = load32(dp.dir + kDirFileSize);
  fp->obj.attr = dp.attr;
  fp->obj.stat = 0;
  fp->obj.fs = fs;
  fp->obj.id = fs->id;
  fp->flag = mode;
  fp->err = 0;
  fp->sect = 0;
  fp->fptr = 0;
  fp->clust = 0;
  std::memset(fp->buf, 0, sizeof fp->buf);
  return FR_OK;
}

FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br) {
  if (br == nullptr) return FR_INVALID_PARAMETER;
  *br = 0;
  if (fp == nullptr) return FR_INVALID_OBJECT;
  VolumeGuard guard;
  FATFS *fs = nullptr;
  FRESULT res = validate(&fp->obj, guard, &fs);
  if (res != FR_OK) return res;
  if (fp->err != FR_OK) return static_cast<FRESULT>(fp->err);
  if ((fp->flag & FA_READ) == 0) return FR_DENIED;
  if (buff == nullptr && btr > 0) return FR_INVALID_PARAMETER;

  const FSIZE_t remain = fp->obj.objsize - fp->fptr;
  if (btr > remain) btr = static_cast<UINT>(remain);
  BYTE *out = static_cast<BYTE *>(buff);
  while (btr > 0) {
    UINT count = 0;
    if (fp->fptr % kSectorSize == 0) {
      const UINT sectorInCluster = static_cast<UINT>(fp->fptr / kSectorSize & (fs->csize - 1U));
      if (sectorInCluster == 0) {
        DWORD cluster = fp->obj.sclust;
        if (fp->fptr != 0) {
          cluster = nextFileCluster(fs, fp->clust, fp->fptr, &res);
          if (cluster == 0) return abortFile(fp, res);
        }
        if (cluster < 2) return abortFile(fp, FR_INT_ERR);
        fp->clust = cluster;
      }
      DWORD sector = clusterToSector(fs, fp->clust);
      if (sector == 0) return abortFile(fp, FR_INT_ERR);
      sector += sectorInCluster;
      UINT sectors = btr / kSectorSize;
      if (sectors > 0) {
        // Whole sectors go straight into the caller's buffer, up to the end of the cluster.
        if (sectorInCluster + sectors > fs->csize) sectors = fs->csize - sectorInCluster;
        if (disk_read(fs->drv, out, sector, sectors) != RES_OK) return abortFile(fp, FR_DISK_ERR);
        count = sectors * kSectorSize;
      } else {
        if (fp->sect != sector && disk_read(fs->drv, fp->buf, sector, 1) != RES_OK)
          return abortFile(fp, FR_DISK_ERR);
        fp->sect = sector;
      }
    }
    if (count == 0) {
      const UINT inSector = static_cast<UINT>(fp->fptr % kSectorSize);
      count = kSectorSize - inSector;
      if (count > btr) count = btr;
      std::memcpy(out, fp->buf + inSector, count);
    }
    out += count;
    fp->fptr += count;
    *br += count;
    btr -= count;
  }
  return FR_OK;
}

FRESULT f_lseek(FIL *fp, FSIZE_t ofs) {
  if (fp == nullptr) return FR_INVALID_OBJECT;
  VolumeGuard guard;
  FATFS *fs = nullptr;
  FRESULT res = validate(&fp->obj, guard, &fs);
  if (res != FR_OK) return res;
  if (fp->err != FR_OK) return static_cast<FRESULT>(fp->err);

  // A file open for reading cannot be stretched: the pointer stops at its end.
  if (ofs > fp->obj.objsize) ofs = fp->obj.objsize;
  const FSIZE_t before = fp->fptr;
  const DWORD bytesPerCluster = clusterBytes(fs);
  fp->fptr = 0;
  DWORD sector = 0;
  if (ofs > 0) {
    DWORD cluster;
    if (before > 0 && (ofs - 1) / bytesPerCluster >= (before - 1) / bytesPerCluster) {
      // Forward within or past the current cluster: walk on from it.
      fp->fptr = (before - 1) & ~static_cast<FSIZE_t>(bytesPerCluster - 1);
      ofs -= fp->fptr;
      cluster = fp->clust;
    } else {
      cluster = fp->obj.sclust;
      fp->clust = cluster;
    }
    if (cluster != 0) {
      while (ofs > bytesPerCluster) {
        ofs -= bytesPerCluster;
        fp->fptr += bytesPerCluster;
        cluster = nextFileCluster(fs, cluster, fp->fptr, &res);
        if (cluster == 0) return abortFile(fp, res);
        fp->clust = cluster;
      }
      fp->fptr += ofs;
      if (ofs % kSectorSize != 0) {
        sector = clusterToSector(fs, cluster);
        if (sector == 0) return abortFile(fp, FR_INT_ERR);
        sector += static_cast<DWORD>(ofs / kSectorSize);
      }
    }
  }
  if (fp->fptr % kSectorSize != 0 && sector != fp->sect) {
    if (disk_read(fs->drv, fp->buf, sector, 1) != RES_OK) return abortFile(fp, FR_DISK_ERR);
    fp->sect = sector;
  }
  return FR_OK;
}

FRESULT f_close(FIL *fp) {
  if (fp == nullptr) return FR_INVALID_OBJECT;
  VolumeGuard guard;
  FATFS *fs = nullptr;
  FRESULT res = validate(&fp->obj, guard, &fs);
  if (res != FR_OK) return res;
  res = releaseLock(fp->obj.lockid);
  if (res == FR_OK) fp->obj.fs = nullptr;
  return res;
}

}  // extern "C"
