/* lwIP options of the board: one Ethernet interface with DHCP, raw ICMP sockets for the ping
 * client, the stack in its own thread over the kernel, checksums of IP, UDP and TCP done by
 * the Ethernet MAC. Whatever is not set here keeps lwIP's default. */
#ifndef LWIPOPTS_H_
#define LWIPOPTS_H_

#include <stdint.h>

/* ---- Operating system ---------------------------------------------------------------- */
#define NO_SYS 0
#define SYS_LIGHTWEIGHT_PROT 1
/* The socket calls of the ping thread and the link thread's interface calls take the core
 * lock instead of a round trip through the stack's mailbox. */
#define LWIP_TCPIP_CORE_LOCKING 1

#define TCPIP_THREAD_NAME "tcpip_thread"
#define TCPIP_THREAD_STACKSIZE 2048 /* bytes */
#define TCPIP_THREAD_PRIO 24        /* osPriorityNormal */
#define TCPIP_MBOX_SIZE 32

#define DEFAULT_THREAD_STACKSIZE 2048
#define DEFAULT_THREAD_PRIO 3
#define DEFAULT_RAW_RECVMBOX_SIZE 12
#define DEFAULT_UDP_RECVMBOX_SIZE 6
#define DEFAULT_TCP_RECVMBOX_SIZE 12
#define DEFAULT_ACCEPTMBOX_SIZE 12

/* ---- Memory -------------------------------------------------------------------------- */
/* Four bytes on the chip's 32-bit core. A 64-bit build holds 8-byte pointers in the pbufs
 * and pool elements, so it aligns to the pointer size, or every pbuf header would sit on a
 * misaligned address. */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define MEM_ALIGNMENT 8
#else
#define MEM_ALIGNMENT 4
#endif

/* The heap stays lwIP's own ram_heap array in the AXI SRAM. The SDRAM address below was the
 * heap's place once; it is taken back so that nothing of the stack lands in the frame buffer
 * memory. */
#define LWIP_RAM_HEAP_POINTER 0xC0C00000
#undef LWIP_RAM_HEAP_POINTER
#define MEM_SIZE 131048

#define MEMP_NUM_SYS_TIMEOUT 5 /* TCP, IP reassembly, ARP and the two DHCP timers */
#define LWIP_SUPPORT_CUSTOM_PBUF 1 /* the Ethernet driver's zero-copy receive buffers */

/* ---- Protocols ----------------------------------------------------------------------- */
#define LWIP_IPV4 1
#define LWIP_IPV6 0
#define LWIP_ARP 1
#define LWIP_ETHERNET 1
#define LWIP_ICMP 1
#define LWIP_RAW 1
#define LWIP_UDP 1
#define LWIP_TCP 1
#define LWIP_DHCP 1
#define LWIP_DNS 0
#define LWIP_IGMP 0
#define LWIP_AUTOIP 0

#define TCP_MSS 1460
#define TCP_SND_BUF 5840
#define TCP_SND_QUEUELEN 16

/* ---- Interface ----------------------------------------------------------------------- */
#define LWIP_NETIF_LINK_CALLBACK 1
#define LWIP_NETIF_REMOVE_CALLBACK 1
#define LWIP_NETIF_API 1

/* ---- Sequential and socket API ------------------------------------------------------- */
#define LWIP_NETCONN 1
#define LWIP_SOCKET 1
/* The program calls the lwip_ names; without the compatibility macros the host's own
 * socket, read, write and close keep their meaning in the files that include the stack. */
#define LWIP_COMPAT_SOCKETS 0
#define LWIP_SO_RCVTIMEO 1
#define LWIP_SO_SNDRCVTIMEO_NONSTANDARD 0 /* time-outs given as struct timeval */
#define RECV_BUFSIZE_DEFAULT 2000000000

/* ---- Checksums ----------------------------------------------------------------------- */
/* The MAC inserts and checks the IP, UDP and TCP checksums; ICMP stays in software. */
#define CHECKSUM_BY_HARDWARE 1
#if CHECKSUM_BY_HARDWARE
#define CHECKSUM_GEN_IP 0
#define CHECKSUM_GEN_UDP 0
#define CHECKSUM_GEN_TCP 0
#define CHECKSUM_CHECK_IP 0
#define CHECKSUM_CHECK_UDP 0
#define CHECKSUM_CHECK_TCP 0
#define CHECKSUM_GEN_ICMP 1
#define CHECKSUM_CHECK_ICMP 1
#else
#define CHECKSUM_GEN_IP 1
#define CHECKSUM_GEN_UDP 1
#define CHECKSUM_GEN_TCP 1
#define CHECKSUM_CHECK_IP 1
#define CHECKSUM_CHECK_UDP 1
#define CHECKSUM_CHECK_TCP 1
#define CHECKSUM_GEN_ICMP 1
#define CHECKSUM_CHECK_ICMP 1
#endif

/* ---- Statistics and debugging -------------------------------------------------------- */
/* Debug on: failed checks print on the console and the stack carries on (arch/cc.h). No
 * module's debug messages are switched on. */
#define LWIP_DEBUG 1

#ifdef BT_LWIP_BUDGETS
/* The simulated board accounts the heap and the pools as budgets and reports their
 * high-water marks, so it keeps lwIP's memory counters; the protocol counters stay off as
 * on the chip, and nothing is displayed. */
#define LWIP_STATS 1
#define LWIP_STATS_DISPLAY 0
#define MEM_STATS 1
#define MEMP_STATS 1
#define LINK_STATS 0
#define ETHARP_STATS 0
#define IP_STATS 0
#define IPFRAG_STATS 0
#define ICMP_STATS 0
#define IGMP_STATS 0
#define UDP_STATS 0
#define TCP_STATS 0
#define SYS_STATS 0
#else
#define LWIP_STATS 0
#endif

#endif /* LWIPOPTS_H_ */
