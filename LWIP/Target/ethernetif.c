/* The Ethernet interface of the board: the STM32H7 MAC with its DMA under lwIP, the
 * KSZ8081RNB PHY on the management bus, zero-copy reception into a pool of DMA buffers. */
#include "ethernetif.h"

#include <string.h>

#include "lwip/etharp.h"
#include "lwip/memp.h"
#include "lwip/opt.h"
#include "lwip/tcpip.h"
#include "lwip/timeouts.h"
#include "netif/ethernet.h"
#include "ksz8081rnb.h"
#include "main.h"

/* The interface's name. */
#define IFNAME0 's'
#define IFNAME1 't'

/* The board's PHY answers to the names of the PHY this interface code was first written for. */
#define LAN8742_Object_t KSZ8081RNB_Object_t
#define LAN8742_IOCtx_t KSZ8081RNB_IOCtx_t
#define LAN8742_RegisterBusIO KSZ8081RNB_RegisterBusIO
#define LAN8742_Init KSZ8081RNB_Init
#define LAN8742_GetLinkState KSZ8081RNB_GetLinkState
#define LAN8742_STATUS_OK KSZ8081RNB_STATUS_OK
#define LAN8742_STATUS_LINK_DOWN KSZ8081RNB_STATUS_LINK_DOWN
#define LAN8742_STATUS_100MBITS_FULLDUPLEX KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX
#define LAN8742_STATUS_100MBITS_HALFDUPLEX KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX
#define LAN8742_STATUS_10MBITS_FULLDUPLEX KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX
#define LAN8742_STATUS_10MBITS_HALFDUPLEX KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX
#define LAN8742_STATUS_AUTONEGO_NOTDONE KSZ8081RNB_STATUS_AUTONEGO_NOTDONE

/* A receive pool element: the pbuf header, then the frame buffer on the next 32-byte cache
 * line, so that cache maintenance on the buffer never touches the header. */
typedef struct {
  struct pbuf_custom pbuf_custom;
} RxBuff_t;

#define RX_POOL_ELEMENT_SIZE (ETH_RX_BUFFER_OFFSET + ETH_RX_BUFFER_SIZE)

LWIP_MEMPOOL_DECLARE(RX_POOL, ETH_RX_BUFFER_CNT, RX_POOL_ELEMENT_SIZE, "Zero-copy RX PBUF pool");

/* Descriptors in the D2 SRAM, where the Ethernet DMA reaches them (0x30020000 and 0x30020100
 * on the chip, uncached through the memory protection unit). */
ETH_DMADescTypeDef DMARxDscrTab[ETH_RX_DESC_CNT] __attribute__((section(".lwip_sec")));
ETH_DMADescTypeDef DMATxDscrTab[ETH_TX_DESC_CNT] __attribute__((section(".lwip_sec")));

ETH_HandleTypeDef heth;
ETH_TxPacketConfigTypeDef TxConfig;
volatile uint8_t RxAllocStatus;
osSemaphoreId_t RxPktSemaphore = NULL;
osSemaphoreId_t TxPktSemaphore = NULL;

static LAN8742_Object_t LAN8742;
static LAN8742_IOCtx_t LAN8742_IOCtx = {ETH_PHY_IO_Init, ETH_PHY_IO_DeInit, ETH_PHY_IO_WriteReg,
                                        ETH_PHY_IO_ReadReg, ETH_PHY_IO_GetTick};

static const osThreadAttr_t ethIfAttributes = {
  .name = "EthIf",
  .stack_size = 1024,
  .priority = (osPriority_t)osPriorityRealtime,
};

static uint8_t *rxBufferOf(struct pbuf_custom *element)
{
  return (uint8_t *)element + ETH_RX_BUFFER_OFFSET;
}

static struct pbuf_custom *rxElementOf(uint8_t *buff)
{
  return (struct pbuf_custom *)(void *)(buff - ETH_RX_BUFFER_OFFSET);
}

/* Maps a PHY link state to the MAC's settings; 0 for states that carry none. */
static int linkStateToMac(int32_t state, uint32_t *duplex, uint32_t *speed)
{
  switch (state)
  {
  case LAN8742_STATUS_100MBITS_FULLDUPLEX:
    *duplex = ETH_FULLDUPLEX_MODE;
    *speed = ETH_SPEED_100M;
    return 1;
  case LAN8742_STATUS_100MBITS_HALFDUPLEX:
    *duplex = ETH_HALFDUPLEX_MODE;
    *speed = ETH_SPEED_100M;
    return 1;
  case LAN8742_STATUS_10MBITS_FULLDUPLEX:
    *duplex = ETH_FULLDUPLEX_MODE;
    *speed = ETH_SPEED_10M;
    return 1;
  case LAN8742_STATUS_10MBITS_HALFDUPLEX:
    *duplex = ETH_HALFDUPLEX_MODE;
    *speed = ETH_SPEED_10M;
    return 1;
  default:
    return 0;
  }
}

static void low_level_init(struct netif *netif)
{
  HAL_StatusTypeDef hal_eth_init_status;
  int32_t PHYLinkState;
  uint32_t duplex = ETH_FULLDUPLEX_MODE;
  uint32_t speed = ETH_SPEED_100M;
  ETH_MACConfigTypeDef MACConf = {};
  uint8_t MACAddr[6] = {0x00, 0x80, 0xE1, 0x00, 0x00, 0x00};

  heth.Instance = ETH;
  heth.Init.MACAddr = &MACAddr[0];
  heth.Init.MediaInterface = HAL_ETH_RMII_MODE;
  heth.Init.TxDesc = DMATxDscrTab;
  heth.Init.RxDesc = DMARxDscrTab;
  heth.Init.RxBuffLen = 1536;
  hal_eth_init_status = HAL_ETH_Init(&heth);

  memset(&TxConfig, 0, sizeof(TxConfig));
  TxConfig.Attributes = ETH_TX_PACKETS_FEATURES_CSUM | ETH_TX_PACKETS_FEATURES_CRCPAD;
  TxConfig.ChecksumCtrl = ETH_CHECKSUM_IPHDR_PAYLOAD_INSERT_PHDR_CALC;
  TxConfig.CRCPadCtrl = ETH_CRC_PAD_INSERT;

  LWIP_MEMPOOL_INIT(RX_POOL);
  RxAllocStatus = RX_ALLOC_OK;

  netif->hwaddr_len = ETH_HWADDR_LEN;
  memcpy(netif->hwaddr, heth.Init.MACAddr, ETH_HWADDR_LEN);
  netif->mtu = 1500;
  netif->flags |= NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP;

  RxPktSemaphore = osSemaphoreNew(1, 0, NULL);
  TxPktSemaphore = osSemaphoreNew(1, 0, NULL);
  osThreadNew(ethernetif_input, netif, &ethIfAttributes);

  /* The PHY leaves reset 10 ms after its reset line comes back up. */
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_15, GPIO_PIN_RESET);
  osDelay(10);
  HAL_GPIO_WritePin(GPIOH, GPIO_PIN_15, GPIO_PIN_SET);
  osDelay(10);

  LAN8742_RegisterBusIO(&LAN8742, &LAN8742_IOCtx);
  if (LAN8742_Init(&LAN8742) != LAN8742_STATUS_OK)
  {
    netif_set_link_down(netif);
    netif_set_down(netif);
    return;
  }

  if (hal_eth_init_status != HAL_OK)
  {
    Error_Handler();
  }

  PHYLinkState = LAN8742_GetLinkState(&LAN8742);
  if (PHYLinkState <= LAN8742_STATUS_LINK_DOWN)
  {
    netif_set_link_down(netif);
    netif_set_down(netif);
    return;
  }
  /* Auto-negotiation not done yet: start at the MAC's defaults, 100 Mbit/s full duplex. */
  (void)linkStateToMac(PHYLinkState, &duplex, &speed);
  HAL_ETH_GetMACConfig(&heth, &MACConf);
  MACConf.DuplexMode = duplex;
  MACConf.Speed = speed;
  HAL_ETH_SetMACConfig(&heth, &MACConf);
  HAL_ETH_Start_IT(&heth);
  netif_set_up(netif);
  netif_set_link_up(netif);
}

err_t low_level_output(struct netif *netif, struct pbuf *p)
{
  uint32_t i = 0U;
  struct pbuf *q = NULL;
  err_t errval = ERR_OK;
  ETH_BufferTypeDef Txbuffer[ETH_TX_DESC_CNT];

  (void)netif;
  memset(Txbuffer, 0, ETH_TX_DESC_CNT * sizeof(ETH_BufferTypeDef));

  for (q = p; q != NULL; q = q->next)
  {
    if (i >= ETH_TX_DESC_CNT)
    {
      return ERR_IF;
    }
    Txbuffer[i].buffer = (uint8_t *)q->payload;
    Txbuffer[i].len = q->len;
    /* The DMA reads the payload from memory, not from the data cache. */
    SCB_CleanDCache_by_Addr((uint32_t *)q->payload, q->len);
    if (i > 0)
    {
      Txbuffer[i - 1].next = &Txbuffer[i];
    }
    if (q->next == NULL)
    {
      Txbuffer[i].next = NULL;
    }
    i++;
  }

  TxConfig.Length = p->tot_len;
  TxConfig.TxBuffer = Txbuffer;
  TxConfig.pData = p;

  pbuf_ref(p);

  do
  {
    if (HAL_ETH_Transmit_IT(&heth, &TxConfig) == HAL_OK)
    {
      errval = ERR_OK;
    }
    else
    {
      if (HAL_ETH_GetError(&heth) & HAL_ETH_ERROR_BUSY)
      {
        /* Every descriptor is taken: wait for a sent frame, release the finished ones and
         * try again. The busy mark is cleared first, or a later refusal for another reason
         * (the MAC stopped when the cable went) would look busy too and retry for ever. */
        heth.ErrorCode = heth.ErrorCode & ~HAL_ETH_ERROR_BUSY;
        osSemaphoreAcquire(TxPktSemaphore, ETHIF_TX_TIMEOUT);
        HAL_ETH_ReleaseTxPacket(&heth);
        errval = ERR_BUF;
      }
      else
      {
        pbuf_free(p);
        errval = ERR_IF;
      }
    }
  } while (errval == ERR_BUF);

  return errval;
}

struct pbuf *low_level_input(struct netif *netif)
{
  struct pbuf *p = NULL;

  (void)netif;
  if (RxAllocStatus == RX_ALLOC_OK)
  {
    HAL_ETH_ReadData(&heth, (void **)&p);
  }
  return p;
}

void ethernetif_input(void *argument)
{
  struct pbuf *p = NULL;
  struct netif *netif = (struct netif *)argument;

  for (;;)
  {
    if (osSemaphoreAcquire(RxPktSemaphore, osWaitForever) == osOK)
    {
      do
      {
        p = low_level_input(netif);
        if (p != NULL)
        {
          if (netif->input(p, netif) != ERR_OK)
          {
            pbuf_free(p);
          }
        }
      } while (p != NULL);
    }
  }
}

err_t ethernetif_init(struct netif *netif)
{
  LWIP_ASSERT("netif != NULL", (netif != NULL));
  if (netif == NULL)
  {
    /* Nothing to bring up; the stack's check above has said so on the console. */
    return ERR_ARG;
  }

  netif->name[0] = IFNAME0;
  netif->name[1] = IFNAME1;
  netif->output = etharp_output;
  netif->linkoutput = low_level_output;

  low_level_init(netif);

  return ERR_OK;
}

void pbuf_free_custom(struct pbuf *p)
{
  struct pbuf_custom *custom_pbuf = (struct pbuf_custom *)p;
  LWIP_MEMPOOL_FREE(RX_POOL, custom_pbuf);

  /* The pool had run dry: the receive path waits for a buffer; wake it. */
  if (RxAllocStatus == RX_ALLOC_ERROR)
  {
    RxAllocStatus = RX_ALLOC_OK;
    osSemaphoreRelease(RxPktSemaphore);
  }
}

void HAL_ETH_RxCpltCallback(ETH_HandleTypeDef *handlerEth)
{
  (void)handlerEth;
  osSemaphoreRelease(RxPktSemaphore);
}

void HAL_ETH_TxCpltCallback(ETH_HandleTypeDef *handlerEth)
{
  (void)handlerEth;
  osSemaphoreRelease(TxPktSemaphore);
}

void HAL_ETH_ErrorCallback(ETH_HandleTypeDef *handlerEth)
{
  if ((HAL_ETH_GetDMAError(handlerEth) & ETH_DMACSR_RBU) == ETH_DMACSR_RBU)
  {
    osSemaphoreRelease(RxPktSemaphore);
  }
}

/* PHY bus functions. Bus addresses run from 0 to 31; the driver addresses 32 when it found no
 * PHY, and such a request is refused here rather than sent to whichever device a truncated
 * address would reach. */
int32_t ETH_PHY_IO_Init(void)
{
  HAL_ETH_SetMDIOClockRange(&heth);
  return 0;
}

int32_t ETH_PHY_IO_DeInit(void)
{
  return 0;
}

int32_t ETH_PHY_IO_ReadReg(uint32_t DevAddr, uint32_t RegAddr, uint32_t *pRegVal)
{
  if (DevAddr > KSZ8081RNB_MAX_DEV_ADDR)
  {
    return -1;
  }
  if (HAL_ETH_ReadPHYRegister(&heth, DevAddr, RegAddr, pRegVal) != HAL_OK)
  {
    return -1;
  }
  return 0;
}

int32_t ETH_PHY_IO_WriteReg(uint32_t DevAddr, uint32_t RegAddr, uint32_t RegVal)
{
  if (DevAddr > KSZ8081RNB_MAX_DEV_ADDR)
  {
    return -1;
  }
  if (HAL_ETH_WritePHYRegister(&heth, DevAddr, RegAddr, RegVal) != HAL_OK)
  {
    return -1;
  }
  return 0;
}

int32_t ETH_PHY_IO_GetTick(void)
{
  return (int32_t)HAL_GetTick();
}

void ethernet_link_thread(void *argument)
{
  ETH_MACConfigTypeDef MACConf = {};
  int32_t PHYLinkState = 0;
  uint32_t linkchanged = 0U, speed = 0U, duplex = 0U;
  struct netif *netif = (struct netif *)argument;

  for (;;)
  {
    PHYLinkState = LAN8742_GetLinkState(&LAN8742);

    if (netif_is_link_up(netif) && (PHYLinkState <= LAN8742_STATUS_LINK_DOWN))
    {
      HAL_ETH_Stop_IT(&heth);
      LOCK_TCPIP_CORE();
      netif_set_down(netif);
      netif_set_link_down(netif);
      UNLOCK_TCPIP_CORE();
    }
    else if (!netif_is_link_up(netif) && (PHYLinkState > LAN8742_STATUS_LINK_DOWN))
    {
      if (linkStateToMac(PHYLinkState, &duplex, &speed))
      {
        linkchanged = 1;
      }

      if (linkchanged)
      {
        HAL_ETH_GetMACConfig(&heth, &MACConf);
        MACConf.DuplexMode = duplex;
        MACConf.Speed = speed;
        HAL_ETH_SetMACConfig(&heth, &MACConf);
        HAL_ETH_Start_IT(&heth);
        LOCK_TCPIP_CORE();
        netif_set_up(netif);
        netif_set_link_up(netif);
        UNLOCK_TCPIP_CORE();
      }
    }

    osDelay(100);
  }
}

void HAL_ETH_RxAllocateCallback(uint8_t **buff)
{
  struct pbuf_custom *p = (struct pbuf_custom *)LWIP_MEMPOOL_ALLOC(RX_POOL);
  if (p)
  {
    *buff = rxBufferOf(p);
    p->custom_free_function = pbuf_free_custom;
    pbuf_alloced_custom(PBUF_RAW, 0, PBUF_REF, p, *buff, ETH_RX_BUFFER_SIZE);
  }
  else
  {
    RxAllocStatus = RX_ALLOC_ERROR;
    *buff = NULL;
  }
}

void HAL_ETH_RxLinkCallback(void **pStart, void **pEnd, uint8_t *buff, uint16_t Length)
{
  struct pbuf **ppStart = (struct pbuf **)pStart;
  struct pbuf **ppEnd = (struct pbuf **)pEnd;
  struct pbuf *p = NULL;

  p = (struct pbuf *)rxElementOf(buff);
  p->next = NULL;
  p->tot_len = 0;
  p->len = Length;

  if (!*ppStart)
  {
    *ppStart = p;
  }
  else
  {
    (*ppEnd)->next = p;
  }
  *ppEnd = p;

  for (p = *ppStart; p != NULL; p = p->next)
  {
    p->tot_len += Length;
  }

  /* The DMA wrote the frame to memory: drop what the data cache holds of it. */
  SCB_InvalidateDCache_by_Addr((uint32_t *)buff, Length);
}

void HAL_ETH_TxFreeCallback(uint32_t *buff)
{
  pbuf_free((struct pbuf *)buff);
}
