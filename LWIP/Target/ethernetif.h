/* The Ethernet interface under the TCP/IP stack: MAC bring-up, zero-copy receive, transmit
 * and the thread that follows the PHY's link. */
#ifndef ETHERNETIF_H_
#define ETHERNETIF_H_

#include "lwip/err.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "cmsis_os.h"
#include "stm32h7xx_hal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receive pool: 12 frame buffers of 1536 bytes, each 32 bytes behind its pbuf header. */
#define ETH_RX_BUFFER_CNT 12U
#define ETH_RX_BUFFER_SIZE 1536U
#define ETH_RX_BUFFER_OFFSET 32U
#define ETHIF_TX_TIMEOUT 2000U

#define RX_ALLOC_OK 0x00U
#define RX_ALLOC_ERROR 0x01U

err_t ethernetif_init(struct netif *netif);
void ethernetif_input(void *argument);
void ethernet_link_thread(void *argument);
err_t low_level_output(struct netif *netif, struct pbuf *p);
struct pbuf *low_level_input(struct netif *netif);
void pbuf_free_custom(struct pbuf *p);

int32_t ETH_PHY_IO_Init(void);
int32_t ETH_PHY_IO_DeInit(void);
int32_t ETH_PHY_IO_ReadReg(uint32_t DevAddr, uint32_t RegAddr, uint32_t *pRegVal);
int32_t ETH_PHY_IO_WriteReg(uint32_t DevAddr, uint32_t RegAddr, uint32_t RegVal);
int32_t ETH_PHY_IO_GetTick(void);

extern ETH_HandleTypeDef heth;
extern ETH_DMADescTypeDef DMARxDscrTab[ETH_RX_DESC_CNT];
extern ETH_DMADescTypeDef DMATxDscrTab[ETH_TX_DESC_CNT];
extern ETH_TxPacketConfigTypeDef TxConfig;
extern volatile uint8_t RxAllocStatus;
extern osSemaphoreId_t RxPktSemaphore;
extern osSemaphoreId_t TxPktSemaphore;

#ifdef __cplusplus
}
#endif

#endif /* ETHERNETIF_H_ */
