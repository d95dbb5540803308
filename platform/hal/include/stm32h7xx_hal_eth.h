/* Ethernet MAC with its DMA: descriptor rings, transmit and receive with buffer callbacks,
 * MAC configuration, the management (MDIO) bus and the interrupt. */
#ifndef STM32H7XX_HAL_ETH_H_
#define STM32H7XX_HAL_ETH_H_

#include "stm32h7xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares an Ethernet driver interface in which frames move through two descriptor rings and the
   application supplies the memory through callbacks. For sending, a chain of buffers is queued and
   later released, which hands the packet back to its owner. For receiving, the driver asks for
   buffers, links the filled ones into a frame and returns that frame from HAL_ETH_ReadData. The
   handle holds both rings' positions, so sending and releasing work on the same counters. MAC and
   PHY access use the same handle. */
typedef struct { uint32_t index; } ETH_TypeDef;
extern ETH_TypeDef bt_eth;
#define ETH (&bt_eth)

/* Sizes the arrays in the handle, so the rings given through Init.TxDesc and Init.RxDesc need as
   many descriptors as these two counts. */
#define ETH_TX_DESC_CNT 4U
#define ETH_RX_DESC_CNT 4U

/* One DMA descriptor: four words of the DMA, two of the driver (the buffer addresses it
 * handed out). On the host the words hold indexes into the model's rings. */
typedef struct {
  volatile uint32_t DESC0;
  volatile uint32_t DESC1;
  volatile uint32_t DESC2;
  volatile uint32_t DESC3;
  uint32_t BackupAddr0;
  uint32_t BackupAddr1;
} ETH_DMADescTypeDef;

typedef enum { HAL_ETH_MII_MODE = 0x00U, HAL_ETH_RMII_MODE = 0x01U } ETH_MediaInterfaceTypeDef;

typedef struct {
  uint8_t *MACAddr;
  ETH_MediaInterfaceTypeDef MediaInterface;
  ETH_DMADescTypeDef *TxDesc;
  ETH_DMADescTypeDef *RxDesc;
  /* Applies to every receive buffer, so each one handed out by HAL_ETH_RxAllocateCallback must be
     at least this long. The HAL requires a multiple of 4. */
  uint32_t RxBuffLen;
} ETH_InitTypeDef;

/* One piece of a frame; a null next ends the chain. A 14-byte header followed by a 1000-byte
   payload can be two nodes, with Length 1014 in the packet configuration. */
typedef struct ETH_BufferTypeDef {
  uint8_t *buffer;
  uint32_t len;
  struct ETH_BufferTypeDef *next;
} ETH_BufferTypeDef;

typedef struct {
  /* Mask of the ETH_TX_PACKETS_FEATURES_ bits, telling the driver which of the fields below to
     use. With CSUM and CRCPAD set, 0x21, it takes ChecksumCtrl and CRCPadCtrl. */
  uint32_t Attributes;
  uint32_t Length;
  ETH_BufferTypeDef *TxBuffer;
  uint32_t SrcAddrCtrl;
  uint32_t CRCPadCtrl;
  uint32_t ChecksumCtrl;
  uint32_t MaxSegmentSize;
  uint32_t PayloadLen;
  uint32_t TCPHeaderLen;
  uint32_t VlanTag;
  uint32_t VlanCtrl;
  uint32_t InnerVlanTag;
  uint32_t InnerVlanCtrl;
  /* The application's own reference to the packet, handed back through HAL_ETH_TxFreeCallback once
     the frame is released. */
  void *pData;
} ETH_TxPacketConfigTypeDef;

#define ETH_TX_PACKETS_FEATURES_CSUM 0x00000001U
#define ETH_TX_PACKETS_FEATURES_SAIC 0x00000002U
#define ETH_TX_PACKETS_FEATURES_VLANTAG 0x00000004U
#define ETH_TX_PACKETS_FEATURES_INNERVLANTAG 0x00000008U
#define ETH_TX_PACKETS_FEATURES_TSO 0x00000010U
#define ETH_TX_PACKETS_FEATURES_CRCPAD 0x00000020U

#define ETH_CHECKSUM_DISABLE 0x00000000U
#define ETH_CHECKSUM_IPHDR_INSERT 0x00010000U
#define ETH_CHECKSUM_IPHDR_PAYLOAD_INSERT 0x00020000U
#define ETH_CHECKSUM_IPHDR_PAYLOAD_INSERT_PHDR_CALC 0x00030000U

/* Disabling is the non-zero code here. A configuration cleared to zero therefore asks for both CRC
   and padding when the CRCPAD attribute is set. */
#define ETH_CRC_PAD_DISABLE 0x30000000U
#define ETH_CRC_PAD_INSERT 0x00000000U
#define ETH_CRC_INSERT 0x10000000U

/* MAC configuration: the settings the program reads and changes. Speed and duplex keep the
 * values the register bits have (10 Mbit/s and half duplex are 0). */
#define ETH_SPEED_10M 0x00000000U
#define ETH_SPEED_100M 0x00004000U
#define ETH_HALFDUPLEX_MODE 0x00000000U
#define ETH_FULLDUPLEX_MODE 0x00002000U

/* HAL_ETH_SetMACConfig applies the whole structure, so fill it with HAL_ETH_GetMACConfig first and
   then change single fields such as Speed and DuplexMode. */
typedef struct {
  uint32_t SourceAddrControl;
  FunctionalState ChecksumOffload;
  uint32_t InterPacketGapVal;
  FunctionalState GiantPacketSizeLimitControl;
  FunctionalState Support2KPacket;
  FunctionalState CRCStripTypePacket;
  FunctionalState AutomaticPadCRCStrip;
  FunctionalState Watchdog;
  FunctionalState Jabber;
  FunctionalState JumboPacket;
  uint32_t Speed;
  uint32_t DuplexMode;
  FunctionalState LoopbackMode;
  FunctionalState CarrierSenseBeforeTransmit;
  FunctionalState ReceiveOwn;
  FunctionalState CarrierSenseDuringTransmit;
  FunctionalState RetryTransmission;
  uint32_t BackOffLimit;
  FunctionalState DeferralCheck;
  uint32_t PreambleLength;
} ETH_MACConfigTypeDef;

typedef enum {
  HAL_ETH_STATE_RESET = 0x00U,
  HAL_ETH_STATE_READY = 0x10U,
  HAL_ETH_STATE_ERROR = 0x40U,
  HAL_ETH_STATE_STARTED = 0x23U
} HAL_ETH_StateTypeDef;

/* Separate bits, so one code can report several causes: DMA and MAC errors together read 0x18.
   Test with a mask, not with equality. */
#define HAL_ETH_ERROR_NONE 0x00000000U
#define HAL_ETH_ERROR_PARAM 0x00000001U
#define HAL_ETH_ERROR_BUSY 0x00000002U
#define HAL_ETH_ERROR_TIMEOUT 0x00000004U
#define HAL_ETH_ERROR_DMA 0x00000008U
#define HAL_ETH_ERROR_MAC 0x00000010U

/* DMA channel status bits (HAL_ETH_GetDMAError). */
#define ETH_DMACSR_TI 0x00000001U
#define ETH_DMACSR_TBU 0x00000004U
#define ETH_DMACSR_RI 0x00000040U
#define ETH_DMACSR_RBU 0x00000080U
#define ETH_DMACSR_FBE 0x00001000U
#define ETH_DMACSR_AIS 0x00004000U
#define ETH_DMACSR_NIS 0x00008000U

typedef struct {
  uint32_t TxDescList[ETH_TX_DESC_CNT];
  uint32_t CurTxDesc;
  void *PacketAddress[ETH_TX_DESC_CNT];
  /* Descriptors queued but not yet released, starting at releaseIndex. With releaseIndex 2 and
     three in use, slots 2, 3 and 0 are taken and CurTxDesc is 1. */
  uint32_t BuffersInUse;
  uint32_t releaseIndex;
} ETH_TxDescListTypeDef;

typedef struct {
  uint32_t RxDescList[ETH_RX_DESC_CNT];
  uint32_t ItMode;
  uint32_t RxDescIdx;
  uint32_t RxDescCnt;
  uint32_t RxDataLength;
  /* Next descriptor that needs a fresh buffer; RxBuildDescCnt says how many are waiting. If no
     buffer can be allocated they stay waiting for a later refill. */
  uint32_t RxBuildDescIdx;
  uint32_t RxBuildDescCnt;
  uint32_t pRxLastRxDesc;
  void *pRxStart;
  void *pRxEnd;
} ETH_RxDescListTypeDef;

typedef struct __ETH_HandleTypeDef {
  ETH_TypeDef *Instance;
  ETH_InitTypeDef Init;
  ETH_TxDescListTypeDef TxDescList;
  ETH_RxDescListTypeDef RxDescList;
  volatile HAL_ETH_StateTypeDef gState;
  volatile uint32_t ErrorCode;
  volatile uint32_t DMAErrorCode;
  volatile uint32_t MACErrorCode;
  volatile uint32_t MACWakeUpEvent;
  volatile uint32_t MACLPIEvent;
  volatile uint32_t IsPtpConfigured;
} ETH_HandleTypeDef;

HAL_StatusTypeDef HAL_ETH_Init(ETH_HandleTypeDef *heth);
HAL_StatusTypeDef HAL_ETH_DeInit(ETH_HandleTypeDef *heth);
void HAL_ETH_MspInit(ETH_HandleTypeDef *heth);
void HAL_ETH_MspDeInit(ETH_HandleTypeDef *heth);

HAL_StatusTypeDef HAL_ETH_Start_IT(ETH_HandleTypeDef *heth);
HAL_StatusTypeDef HAL_ETH_Stop_IT(ETH_HandleTypeDef *heth);
HAL_StatusTypeDef HAL_ETH_Transmit_IT(ETH_HandleTypeDef *heth, ETH_TxPacketConfigTypeDef *pTxConfig);
/* Completed frames keep their descriptors until this runs. Without regular calls the ring fills up
   and further transmits fail. */
HAL_StatusTypeDef HAL_ETH_ReleaseTxPacket(ETH_HandleTypeDef *heth);
/* Delivers one complete frame per call, so callers repeat it until it stops returning HAL_OK. */
HAL_StatusTypeDef HAL_ETH_ReadData(ETH_HandleTypeDef *heth, void **pAppBuff);

HAL_StatusTypeDef HAL_ETH_GetMACConfig(ETH_HandleTypeDef *heth, ETH_MACConfigTypeDef *macconf);
HAL_StatusTypeDef HAL_ETH_SetMACConfig(ETH_HandleTypeDef *heth, ETH_MACConfigTypeDef *macconf);
void HAL_ETH_SetMDIOClockRange(ETH_HandleTypeDef *heth);
HAL_StatusTypeDef HAL_ETH_ReadPHYRegister(ETH_HandleTypeDef *heth, uint32_t PHYAddr, uint32_t PHYReg,
                                          uint32_t *pRegValue);
HAL_StatusTypeDef HAL_ETH_WritePHYRegister(const ETH_HandleTypeDef *heth, uint32_t PHYAddr, uint32_t PHYReg,
                                           uint32_t RegValue);

void HAL_ETH_IRQHandler(ETH_HandleTypeDef *heth);
void HAL_ETH_TxCpltCallback(ETH_HandleTypeDef *heth);
void HAL_ETH_RxCpltCallback(ETH_HandleTypeDef *heth);
void HAL_ETH_ErrorCallback(ETH_HandleTypeDef *heth);
void HAL_ETH_RxAllocateCallback(uint8_t **buff);
/* Called for each filled buffer of a frame: the first sets both pointers, later ones are appended
   at the end. With RxBuffLen 1000, a 1514-byte frame arrives as 1000 and then 514 bytes. */
void HAL_ETH_RxLinkCallback(void **pStart, void **pEnd, uint8_t *buff, uint16_t Length);
void HAL_ETH_TxFreeCallback(uint32_t *buff);

HAL_ETH_StateTypeDef HAL_ETH_GetState(const ETH_HandleTypeDef *heth);
uint32_t HAL_ETH_GetError(const ETH_HandleTypeDef *heth);
uint32_t HAL_ETH_GetDMAError(const ETH_HandleTypeDef *heth);
uint32_t HAL_ETH_GetMACError(const ETH_HandleTypeDef *heth);

#ifdef __cplusplus
}
#endif

#endif
