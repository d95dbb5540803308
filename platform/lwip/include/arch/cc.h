/* Compiler and C library glue of lwIP on the board. */
#ifndef LWIP_ARCH_CC_H
#define LWIP_ARCH_CC_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h> /* struct timeval of the socket time-outs comes from the C library */

#ifdef __cplusplus
extern "C" {
#endif

/* The C library already defines struct timeval and errno (one per thread). */
#define LWIP_TIMEVAL_PRIVATE 0
#define LWIP_ERRNO_STDINCLUDE 1

/* Debian's package routes the socket address length through these macros, which its own
 * port defines; with lwIP's own socket structures (which carry a length byte) they mean what
 * the upstream sources write in their place. */
#define IP4ADDR_SOCKADDR_SET_LEN(sin) ((sin)->sin_len = (u8_t)sizeof(struct sockaddr_in))
#define IP6ADDR_SOCKADDR_SET_LEN(sin6) ((sin6)->sin6_len = (u8_t)sizeof(struct sockaddr_in6))
#define IPADDR_SOCKADDR_GET_LEN(addr) ((addr)->sa.sa_len)

/* Diagnostics go to the board console through the C library's printf (the build renames it to
 * the board's). A failed check prints its text and the stack carries on, as the board does. */
#define LWIP_PLATFORM_DIAG(x) \
  do {                        \
    printf x;                 \
  } while (0)
#define LWIP_PLATFORM_ASSERT(x)                                                   \
  do {                                                                            \
    printf("Assertion \"%s\" failed at line %d in %s\n", x, __LINE__, __FILE__); \
  } while (0)

/* The stack's pools and heap on a 32-byte boundary, the core's cache line: the driver cleans and
 * invalidates packet buffers by address, and the lines that takes (and the board time charged for
 * them) depend on where a buffer starts within a line. Left to the compiler, the arrays start on
 * 32 bytes on x86-64 but on 8 or 16 on aarch64, and the same scenario's packets went out some
 * nanoseconds apart. */
#define LWIP_DECLARE_MEMORY_ALIGNED(variable_name, size) \
  u8_t variable_name[LWIP_MEM_ALIGN_BUFFER(size)] __attribute__((aligned(32)))

/* DHCP transaction ids and similar: a fixed-seed generator, so that two runs of the same
 * scenario send the same bytes. */
uint32_t bt_lwip_rand(void);
#define LWIP_RAND() bt_lwip_rand()

#ifdef __cplusplus
}
#endif

#endif /* LWIP_ARCH_CC_H */
