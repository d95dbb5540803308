/* Configuration of the FAT file system as the board program is built with it (revision 68300).
 *
 * This layer implements the part of the API that the board uses: mounting, opening for reading,
 * reading, seeking and closing. The switches below are kept at the board's values so that code
 * written against them compiles unchanged; ff.h refuses values this layer cannot honour (long
 * file names, exFAT, sector sizes other than 512). */
#ifndef FFCONF_H_
#define FFCONF_H_

#include "cmsis_os2.h"

#define _FFCONF 68300

/* Function set */
#define _FS_READONLY 0
#define _FS_MINIMIZE 0
#define _USE_STRFUNC 2
#define _USE_FIND 0
#define _USE_MKFS 1
#define _USE_FASTSEEK 1
#define _USE_EXPAND 0
#define _USE_CHMOD 0
#define _USE_LABEL 0
#define _USE_FORWARD 0

/* Names and code page: short 8.3 names only, upper-cased through code page 850. */
#define _CODE_PAGE 850
#define _USE_LFN 0
#define _MAX_LFN 255
#define _LFN_UNICODE 0
#define _STRF_ENCODE 3
#define _FS_RPATH 0

/* Drives and volumes: one logical drive, the first FAT volume of physical drive 0. */
#define _VOLUMES 1
#define _STR_VOLUME_ID 0
#define _MULTI_PARTITION 0
#define _MIN_SS 512
#define _MAX_SS 512
#define _USE_TRIM 0
#define _FS_NOFSINFO 0

/* Disk driver functions present in the generic driver table. */
#define _USE_WRITE 1
#define _USE_IOCTL 1

/* System */
#define _FS_TINY 0
#define _FS_EXFAT 0
#define _FS_NORTC 0
#define _NORTC_MON 6
#define _NORTC_MDAY 4
#define _NORTC_YEAR 2015
#define _FS_LOCK 2

/* Reentrancy: one kernel semaphore per volume, waited for at most 1000 ms. */
#define _FS_REENTRANT 1
#define _FS_TIMEOUT 1000
#define _SYNC_t osSemaphoreId_t

#endif /* FFCONF_H_ */
