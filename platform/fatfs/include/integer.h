/* Integer types of the FAT file system API. The board is a 32-bit machine; on the host the
 * widths are pinned with <stdint.h> so that a DWORD stays 32 bits (an unsigned long would not). */
#ifndef FF_INTEGER_H_
#define FF_INTEGER_H_

#include <stdint.h>

typedef int INT;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t WORD;
typedef uint16_t WCHAR;
typedef int32_t LONG;
typedef uint32_t DWORD;
typedef uint64_t QWORD;

#endif /* FF_INTEGER_H_ */
