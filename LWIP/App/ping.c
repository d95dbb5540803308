/* ICMP echo client over a raw socket of the TCP/IP stack. */
#include "ping.h"

#include <stdio.h>
#include <string.h>

#include "FreeRTOS.h"
#include "task.h"
#include "lwip/inet_chksum.h"
#include "lwip/mem.h"
#include "lwip/opt.h"
#include "lwip/prot/icmp.h"
#include "lwip/prot/ip.h"
#include "lwip/prot/ip4.h"
#include "lwip/sockets.h"

#define PING_THREAD_STACKSIZE 2048
#define PING_THREAD_PRIO 24 /* osPriorityNormal */

static const ip_addr_t *ping_target;
/* Number of the latest request, advanced before each send, so the first carries 1 and 65535 is
   followed by 0; ping_recv accepts only a reply with this number. */
static u16_t ping_seq_num;
static u32_t ping_time;

/* Fills in an echo request of len bytes, header included; len must be no less than the 8-byte
   header, or data_len wraps round to a huge count. */
static void ping_prepare_echo(struct icmp_echo_hdr *iecho, u16_t len)
{
  size_t i;
  size_t data_len = len - sizeof(struct icmp_echo_hdr);

  ICMPH_TYPE_SET(iecho, ICMP_ECHO);
  ICMPH_CODE_SET(iecho, 0);
  /* The checksum covers its own field, so that field must be zero until the sum is taken, after
     the last payload byte is written. */
  iecho->chksum = 0;
  iecho->id = lwip_htons(PING_ID);
  ++ping_seq_num;
  iecho->seqno = lwip_htons(ping_seq_num);

  for (i = 0; i < data_len; i++)
  {
    ((char *)iecho)[sizeof(struct icmp_echo_hdr) + i] = (char)i;
  }

  iecho->chksum = inet_chksum(iecho, len);
}

static err_t ping_send(int s, const ip_addr_t *addr)
{
  int err;
  struct icmp_echo_hdr *iecho;
  struct sockaddr_in to;
  size_t ping_size = sizeof(struct icmp_echo_hdr) + PING_DATA_SIZE;

  iecho = (struct icmp_echo_hdr *)mem_malloc((mem_size_t)ping_size);
  if (!iecho)
  {
    return ERR_MEM;
  }

  ping_prepare_echo(iecho, (u16_t)ping_size);

  memset(&to, 0, sizeof(to));
  to.sin_len = sizeof(to);
  to.sin_family = AF_INET;
  /* Without an address, the zeroed destination stays 0.0.0.0. */
  if (addr != NULL)
  {
    inet_addr_from_ip4addr(&to.sin_addr, ip_2_ip4(addr));
  }

  err = lwip_sendto(s, iecho, ping_size, 0, (struct sockaddr *)&to, sizeof(to));

  mem_free(iecho);

  return (err ? ERR_OK : ERR_VAL);
}

/* Prints the bytes in memory order, which is reading order because lwIP keeps addresses in network
   byte order; NULL prints as 0.0.0.0. */
static void ping_print_addr(const char *prefix, const ip4_addr_t *a, const char *suffix)
{
  const u8_t *b = (const u8_t *)a;
  if (a == NULL)
  {
    printf("%s%hu.%hu.%hu.%hu%s", prefix, (unsigned short)0, (unsigned short)0, (unsigned short)0,
           (unsigned short)0, suffix);
    return;
  }
  printf("%s%hu.%hu.%hu.%hu%s", prefix, (unsigned short)b[0], (unsigned short)b[1], (unsigned short)b[2],
         (unsigned short)b[3], suffix);
}

/* Reads until the reply to the latest request arrives or a receive fails; the time-out applies to
   each receive, so a dropped packet starts a new wait. */
static void ping_recv(int s)
{
  char buf[64];
  int len;
  struct sockaddr_in from;
  struct ip_hdr *iphdr;
  struct icmp_echo_hdr *iecho;
  socklen_t fromlen = sizeof(from);

  while ((len = lwip_recvfrom(s, buf, sizeof(buf), 0, (struct sockaddr *)&from, &fromlen)) > 0)
  {
    /* The call overwrites fromlen with the sender address's size, so it is restored for the next
       pass. */
    fromlen = sizeof(from);
    if (len >= (int)(sizeof(struct ip_hdr) + sizeof(struct icmp_echo_hdr)))
    {
      ip4_addr_t fromaddr;
      int hlen;
      if (from.sin_family == AF_INET)
      {
        inet_addr_to_ip4addr(&fromaddr, &from.sin_addr);
        ping_print_addr("ping: recv ", &fromaddr, "");
      }
      else
      {
        ping_print_addr("ping: recv ", NULL, "");
      }
      printf(" %lu ms\r\n", (unsigned long)(sys_now() - ping_time));
      pingMs = (int)(sys_now() - ping_time);

      iphdr = (struct ip_hdr *)buf;
      /* A plain IP header gives 20, one with 4 bytes of options 24. */
      hlen = IPH_HL_BYTES(iphdr);
      /* The echo header behind the IP header, options and all, must fit what was read. */
      if (hlen + (int)sizeof(struct icmp_echo_hdr) <= len)
      {
        iecho = (struct icmp_echo_hdr *)(buf + hlen);
        /* A late reply to an earlier request carries an older number and is dropped here. */
        if ((iecho->id == lwip_htons(PING_ID)) && (iecho->seqno == lwip_htons(ping_seq_num)))
        {
          pingRxCount++;
          return;
        }
      }
      puts("ping: drop\r");
    }
  }

  /* Any receive error counts as a time-out, not just an expired wait. */
  if (len < 0)
  {
    pingTimeoutCount++;
    printf("ping: recv - %lu ms - timeout\r\n", (unsigned long)(sys_now() - ping_time));
  }
}

static void ping_thread(void *arg)
{
  int s;
  uint32_t notifiedValue;
  struct timeval timeout;
  int ret;

  (void)arg;
  /* 1000 ms becomes 1 s and 0 us; 1500 would become 1 s and 500000 us. */
  timeout.tv_sec = PING_RCV_TIMEO / 1000;
  timeout.tv_usec = (PING_RCV_TIMEO % 1000) * 1000;

  if ((s = lwip_socket(AF_INET, SOCK_RAW, IP_PROTO_ICMP)) < 0)
  {
    vTaskDelete(NULL);
    return;
  }

  ret = lwip_setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  LWIP_ASSERT("setting receive timeout failed", ret == 0);
  LWIP_UNUSED_ARG(ret);

  for (;;)
  {
    /* No bits are cleared on entry, so a trigger set during the previous round is still seen;
       several such triggers merge into one request. */
    if (xTaskNotifyWait(0, 0xFFFFFFFFUL, &notifiedValue, portMAX_DELAY) != pdTRUE || notifiedValue == 0)
    {
      continue;
    }
    if (ping_send(s, ping_target) == ERR_OK)
    {
      pingTxCount++;
      ping_print_addr("ping: send ", ping_target ? ip_2_ip4(ping_target) : NULL, "\r");
      printf("\n");
      ping_time = sys_now();
      ping_recv(s);
    }
    else
    {
      ping_print_addr("ping: send ", ping_target ? ip_2_ip4(ping_target) : NULL, " - error\r");
      printf("\n");
      pingSendErrorCount++;
    }
  }
}

sys_thread_t ping_init(const ip_addr_t *ping_addr)
{
  /* Set before the thread exists, since it may run as soon as it is created. */
  ping_target = ping_addr;
  return sys_thread_new("ping_thread", ping_thread, NULL, PING_THREAD_STACKSIZE, PING_THREAD_PRIO);
}
