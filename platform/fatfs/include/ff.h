/* FAT file system API (revision 68300): the calls the board program makes on drive "0:/".
 *
 * Reading only: f_mount, f_open (FA_READ), f_read, f_lseek, f_close. FAT12, FAT16 and FAT32
 * volumes, on a bare medium or in the first FAT partition of an MBR, with 8.3 names. Opening
 * for writing answers FR_WRITE_PROTECTED: nothing on the board writes to the card. */
#ifndef FF_H_
#define FF_H_

#define _FATFS 68300

#include "integer.h"
#include "ffconf.h"

#if _FATFS != _FFCONF
#error "ffconf.h does not match this FAT file system revision"
#endif
#if _MIN_SS != 512 || _MAX_SS != 512
#error "only 512-byte sectors are supported"
#endif
#if _USE_LFN != 0 || _FS_EXFAT != 0
#error "long file names and exFAT are not supported"
#endif
#if _VOLUMES != 1 || _MULTI_PARTITION != 0 || _FS_RPATH != 0 || _FS_TINY != 0
#error "one volume, no partition selection, no relative paths, no tiny buffers"
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char TCHAR;
#define _T(x) x
#define _TEXT(x) x

typedef DWORD FSIZE_t;

/* Volume object: one per mounted logical drive, with its 512-byte sector window. */
typedef struct {
  BYTE fs_type;    /* 0 = not mounted, else FS_FAT12 / FS_FAT16 / FS_FAT32 */
  BYTE drv;        /* physical drive number */
  BYTE n_fats;     /* number of FAT copies (1 or 2) */
  BYTE wflag;      /* window is dirty (never set: nothing is written) */
  BYTE fsi_flag;   /* FSINFO state (unused when reading) */
  WORD id;         /* mount id: file objects of an older mount are refused */
  WORD n_rootdir;  /* root directory entries (FAT12/16) */
  WORD csize;      /* sectors per cluster */
#if _FS_REENTRANT
  _SYNC_t sobj;    /* volume lock */
#endif
  DWORD last_clst; /* last allocated cluster (unknown: 0xFFFFFFFF) */
  DWORD free_clst; /* free clusters (unknown: 0xFFFFFFFF) */
  DWORD n_fatent;  /* number of FAT entries = clusters + 2 */
  DWORD fsize;     /* sectors per FAT */
  DWORD volbase;   /* first sector of the volume */
  DWORD fatbase;   /* first sector of the first FAT */
  DWORD dirbase;   /* root directory: first sector (FAT12/16) or first cluster (FAT32) */
  DWORD database;  /* first sector of cluster 2 */
  DWORD winsect;   /* sector held in win[] (none: 0xFFFFFFFF) */
  BYTE win[_MAX_SS];
} FATFS;

/* Identification of an object on a volume. */
typedef struct {
  FATFS *fs;       /* volume, or 0 when the object is not valid */
  WORD id;         /* mount id of the volume when the object was opened */
  BYTE attr;       /* attributes */
  BYTE stat;       /* chain state (unused: no contiguous-file shortcut) */
  DWORD sclust;    /* first cluster (0 = none, or the root directory) */
  FSIZE_t objsize; /* size in bytes */
#if _FS_LOCK != 0
  UINT lockid;     /* 1-based index in the open-object table */
#endif
} _FDID;

/* File object. */
typedef struct {
  _FDID obj;
  BYTE flag;       /* open mode */
  BYTE err;        /* sticky error: once set, every further call on the file returns it */
  FSIZE_t fptr;    /* read pointer */
  DWORD clust;     /* cluster of fptr (of fptr - 1 on a cluster boundary) */
  DWORD sect;      /* sector held in buf[] (0 = none) */
#if !_FS_READONLY
  DWORD dir_sect;  /* sector of the directory entry */
  BYTE *dir_ptr;   /* directory entry in the volume window when the file was opened */
#endif
  BYTE buf[_MAX_SS];
} FIL;

typedef enum {
  FR_OK = 0,               /* Succeeded */
  FR_DISK_ERR,             /* A hard error occurred in the low level disk I/O layer */
  FR_INT_ERR,              /* Assertion failed (inconsistent volume structure) */
  FR_NOT_READY,            /* The physical drive cannot work */
  FR_NO_FILE,              /* Could not find the file */
  FR_NO_PATH,              /* Could not find the path */
  FR_INVALID_NAME,         /* The path name format is invalid */
  FR_DENIED,               /* Access denied */
  FR_EXIST,                /* Access denied due to prohibited access */
  FR_INVALID_OBJECT,       /* The file/directory object is invalid */
  FR_WRITE_PROTECTED,      /* The physical drive is write protected */
  FR_INVALID_DRIVE,        /* The logical drive number is invalid */
  FR_NOT_ENABLED,          /* The volume has no work area */
  FR_NO_FILESYSTEM,        /* There is no valid FAT volume */
  FR_MKFS_ABORTED,         /* The f_mkfs() aborted */
  FR_TIMEOUT,              /* Could not get a grant to access the volume within defined period */
  FR_LOCKED,               /* The operation is rejected according to the file sharing policy */
  FR_NOT_ENOUGH_CORE,      /* LFN working buffer could not be allocated */
  FR_TOO_MANY_OPEN_FILES,  /* Number of open files > _FS_LOCK */
  FR_INVALID_PARAMETER     /* Given parameter is invalid */
} FRESULT;

FRESULT f_mount(FATFS *fs, const TCHAR *path, BYTE opt);
FRESULT f_open(FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
FRESULT f_close(FIL *fp);

#define f_eof(fp) ((int)((fp)->fptr == (fp)->obj.objsize))
#define f_error(fp) ((fp)->err)
#define f_tell(fp) ((fp)->fptr)
#define f_size(fp) ((fp)->obj.objsize)
#define f_rewind(fp) f_lseek((fp), 0)
#define f_unmount(path) f_mount(0, path, 0)

/* Time stamp source, defined by the board (it has no calendar and answers 0). */
#if !_FS_READONLY && !_FS_NORTC
DWORD get_fattime(void);
#endif

/* Volume lock hooks, defined next to the kernel they use. */
#if _FS_REENTRANT
int ff_cre_syncobj(BYTE vol, _SYNC_t *sobj);
int ff_req_grant(_SYNC_t sobj);
void ff_rel_grant(_SYNC_t sobj);
int ff_del_syncobj(_SYNC_t sobj);
#endif

/* Open modes */
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30

/* File system types */
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3
#define FS_EXFAT 4

/* File attributes */
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_DIR 0x10
#define AM_ARC 0x20

#ifdef __cplusplus
}
#endif

#endif /* FF_H_ */
