// Directories: converting a path segment into an 8.3 name, walking the entries of a directory
// and following a path from the root. Only short names exist in this configuration; entries of
// long names carry the volume-label bit and are passed over like labels.
#include <cstring>

#include "ff_core.h"

namespace bt::fatfs {
namespace {

// Upper case of the characters 0x80..0xFF of code page 850; those without an upper case of
// their own in the code page map to themselves. Names on the medium are stored upper-cased
// through the same table, so a name given in any case finds its entry.
constexpr BYTE kUpperCp850[128] = {
    0x80, 0x9A, 0x90, 0xB6, 0x8E, 0xB7, 0x8F, 0x80, 0xD2, 0xD3, 0xD4, 0xD8, 0xD7, 0xDE, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0xE2, 0x99, 0xE3, 0xEA, 0xEB, 0x98, 0x99, 0x9A, 0x9D, 0x9C, 0x9D, 0x9E, 0x9F,
    0xB5, 0xD6, 0xE0, 0xE9, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC7, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD1, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE5, 0xE5, 0xE6, 0xE8, 0xE8, 0xE9, 0xEA, 0xEB, 0xED, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

constexpr BYTE kDeletedMark = 0xE5;   // first name byte of a deleted entry
constexpr BYTE kEscapedE5 = 0x05;     // how a name really starting with 0xE5 is stored

bool isSeparator(TCHAR c) { return c == '/' || c == '\\'; }

bool isForbidden(BYTE c) {
  return c == 0x7F || (c != 0 && std::strchr("\"*+,:;<=>?[]|", c) != nullptr);
}

// Converts the next segment of *path into dp.fn and advances *path past it and its separators.
FRESULT createName(DirCursor &dp, const TCHAR **path) {
  const TCHAR *p = *path;
  BYTE *sfn = dp.fn;
  std::memset(sfn, ' ', 11);
  UINT si = 0;
  UINT i = 0;
  UINT limit = 8;
  BYTE c = 0;
  for (;;) {
    c = static_cast<BYTE>(p[si++]);
    if (c <= ' ') break;  // end of the path
    if (isSeparator(static_cast<TCHAR>(c))) {
      while (isSeparator(p[si])) ++si;
      break;
    }
    if (c == '.' || i >= limit) {
      if (limit == 11 || c != '.') return FR_INVALID_NAME;
      i = 8;
      limit = 11;
      continue;
    }
    if (c >= 0x80) c = kUpperCp850[c - 0x80];
    if (isForbidden(c)) return FR_INVALID_NAME;
    if (c >= 'a' && c <= 'z') c = static_cast<BYTE>(c - 0x20);
    sfn[i++] = c;
  }
  *path = p + si;
  if (i == 0) return FR_INVALID_NAME;
  if (sfn[0] == kDeletedMark) sfn[0] = kEscapedE5;
  sfn[11] = c <= ' ' ? kNameLast : 0;
  return FR_OK;
}

FRESULT dirRewind(DirCursor &dp) {
  FATFS *fs = dp.fs;
  DWORD cluster = dp.sclust;
  if (cluster == 0 && fs->fs_type == FS_FAT32) cluster = fs->dirbase;
  dp.dptr = 0;
  dp.clust = cluster;
  if (cluster == 0) {
    // The fixed root area of FAT12/16.
    if (fs->fs_type == FS_FAT32 || fs->n_rootdir == 0) return FR_INT_ERR;
    dp.sect = fs->dirbase;
  } else {
    dp.sect = clusterToSector(fs, cluster);
    if (dp.sect == 0) return FR_INT_ERR;
  }
  dp.dir = fs->win;
  return FR_OK;
}

// Steps to the next entry. FR_NO_FILE at the end of the table.
FRESULT dirNext(DirCursor &dp) {
  FATFS *fs = dp.fs;
  const DWORD ofs = dp.dptr + kDirEntrySize;
  if (dp.sect == 0 || ofs >= kMaxDirBytes) return FR_NO_FILE;
  if (ofs % kSectorSize == 0) {
    ++dp.sect;
    if (dp.clust == 0) {
      if (ofs / kDirEntrySize >= fs->n_rootdir) {
        dp.sect = 0;
        return FR_NO_FILE;
      }
    } else if ((ofs / kSectorSize & (fs->csize - 1U)) == 0) {
      const DWORD next = fatEntry(fs, dp.clust);
      if (next <= 1) return FR_INT_ERR;
      if (next == kFatDiskError) return FR_DISK_ERR;
      if (next >= fs->n_fatent) {
        dp.sect = 0;
        return FR_NO_FILE;
      }
      // A chain longer than the volume has clusters runs in a loop.
      if (ofs / clusterBytes(fs) >= clusterCount(fs)) return FR_INT_ERR;
      dp.clust = next;
      dp.sect = clusterToSector(fs, next);
    }
  }
  dp.dptr = ofs;
  dp.dir = fs->win + ofs % kSectorSize;
  return FR_OK;
}

FRESULT dirFind(DirCursor &dp) {
  FRESULT res = dirRewind(dp);
  while (res == FR_OK) {
    res = moveWindow(dp.fs, dp.sect);
    if (res != FR_OK) break;
    const BYTE first = dp.dir[kDirName];
    if (first == 0) return FR_NO_FILE;  // end of the used entries
    dp.attr = dp.dir[kDirAttr] & kAttrMask;
    if ((dp.dir[kDirAttr] & kAttrVolume) == 0 && std::memcmp(dp.dir, dp.fn, 11) == 0) break;
    res = dirNext(dp);
  }
  return res;
}

}  // namespace

DWORD entryCluster(const FATFS *fs, const BYTE *dir) {
  DWORD cluster = load16(dir + kDirClusterLow);
  if (fs->fs_type == FS_FAT32) cluster |= static_cast<DWORD>(load16(dir + kDirClusterHigh)) << 16;
  return cluster;
}

FRESULT followPath(DirCursor &dp, const TCHAR *path) {
  while (isSeparator(*path)) ++path;
  dp.sclust = 0;
  if (static_cast<BYTE>(*path) < ' ') {
    dp.fn[11] = kNameNone;
    return dirRewind(dp);
  }
  for (;;) {
    FRESULT res = createName(dp, &path);
    if (res != FR_OK) return res;
    res = dirFind(dp);
    const BYTE flags = dp.fn[11];
    if (res != FR_OK) {
      if (res == FR_NO_FILE && (flags & kNameLast) == 0) res = FR_NO_PATH;
      return res;
    }
    if (flags & kNameLast) return FR_OK;
    if ((dp.attr & AM_DIR) == 0) return FR_NO_PATH;
    dp.sclust = entryCluster(dp.fs, dp.dir);
  }
}

}  // namespace bt::fatfs
