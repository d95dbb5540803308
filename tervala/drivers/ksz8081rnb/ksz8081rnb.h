/* KSZ8081RNB 10/100 Ethernet PHY: finds the PHY on the management bus, enables
 * auto-negotiation and decodes the link state. The bus itself is the caller's, reached
 * through the five functions registered with KSZ8081RNB_RegisterBusIO. */
#ifndef KSZ8081RNB_H
#define KSZ8081RNB_H

#include <stdint.h>

/* ---- Registers ------------------------------------------------------------------------ */
#define KSZ8081RNB_REG_BMCR 0x00U      /* basic control */
#define KSZ8081RNB_REG_BMSR 0x01U      /* basic status */
#define KSZ8081RNB_REG_PHYIDR1 0x02U   /* PHY identifier 1 */
#define KSZ8081RNB_REG_PHYIDR2 0x03U   /* PHY identifier 2 */
#define KSZ8081RNB_REG_ANAR 0x04U      /* auto-negotiation advertisement */
#define KSZ8081RNB_REG_ANLPAR 0x05U    /* auto-negotiation link partner ability */
#define KSZ8081RNB_REG_ANER 0x06U      /* auto-negotiation expansion */
#define KSZ8081RNB_REG_ANNPTR 0x07U    /* auto-negotiation next page */
#define KSZ8081RNB_REG_ANLPRNPR 0x08U  /* link partner next page ability */
#define KSZ8081RNB_REG_DRCR 0x10U      /* digital reserved control */
#define KSZ8081RNB_REG_AFECR1 0x11U    /* AFE control 1 */
#define KSZ8081RNB_REG_RXERCR 0x15U    /* RXER counter */
#define KSZ8081RNB_REG_OMSOR 0x16U     /* operation mode strap override */
#define KSZ8081RNB_REG_OMSSR 0x17U     /* operation mode strap status */
#define KSZ8081RNB_REG_EXCR 0x18U      /* expanded control */
#define KSZ8081RNB_REG_ICSR 0x1BU      /* interrupt control/status */
#define KSZ8081RNB_REG_LINKMDCSR 0x1DU /* LinkMD control/status */
#define KSZ8081RNB_REG_PHYCR1 0x1EU    /* PHY control 1 */
#define KSZ8081RNB_REG_PHYCR2 0x1FU    /* PHY control 2 */

/* Basic control */
#define KSZ8081RNB_BMCR_SOFT_RESET 0x8000U
#define KSZ8081RNB_BMCR_LOOPBACK 0x4000U
#define KSZ8081RNB_BMCR_SPEED_SELECT 0x2000U
#define KSZ8081RNB_BMCR_ANEG_EN 0x1000U
#define KSZ8081RNB_BMCR_POWER_DOWN 0x0800U
#define KSZ8081RNB_BMCR_ISOLATE 0x0400U
#define KSZ8081RNB_BMCR_RESTART_ANEG 0x0200U
#define KSZ8081RNB_BMCR_DUPLEX_MODE 0x0100U
#define KSZ8081RNB_BMCR_COLLISION_TEST 0x0080U

/* Basic status */
#define KSZ8081RNB_BMSR_100BASE_T4 0x8000U
#define KSZ8081RNB_BMSR_100BASE_TX_FD 0x4000U
#define KSZ8081RNB_BMSR_100BASE_TX_HD 0x2000U
#define KSZ8081RNB_BMSR_10BASE_T_FD 0x1000U
#define KSZ8081RNB_BMSR_10BASE_T_HD 0x0800U
#define KSZ8081RNB_BMSR_MF_PREAMBLE 0x0040U
#define KSZ8081RNB_BMSR_ANEG_COMPLETE 0x0020U
#define KSZ8081RNB_BMSR_REMOTE_FAULT 0x0010U
#define KSZ8081RNB_BMSR_ANEG_ABILITY 0x0008U
#define KSZ8081RNB_BMSR_LINK_STAT 0x0004U
#define KSZ8081RNB_BMSR_JABBER_DETECT 0x0002U
#define KSZ8081RNB_BMSR_EXTENDED_CAP 0x0001U

/* Auto-negotiation advertisement and link partner ability */
#define KSZ8081RNB_ANAR_NEXT_PAGE 0x8000U
#define KSZ8081RNB_ANAR_REMOTE_FAULT 0x2000U
#define KSZ8081RNB_ANAR_PAUSE 0x0C00U
#define KSZ8081RNB_ANAR_100BASE_T4 0x0200U
#define KSZ8081RNB_ANAR_100BASE_TX_FD 0x0100U
#define KSZ8081RNB_ANAR_100BASE_TX 0x0080U
#define KSZ8081RNB_ANAR_10BASE_T_FD 0x0040U
#define KSZ8081RNB_ANAR_10BASE_T 0x0020U
#define KSZ8081RNB_ANAR_SELECTOR_FIELD 0x001FU
#define KSZ8081RNB_ANLPAR_ACKNOWLEDGE 0x4000U

/* Auto-negotiation expansion */
#define KSZ8081RNB_ANER_PARALLEL_DETECT_FAULT 0x0010U
#define KSZ8081RNB_ANER_LP_NEXT_PAGE_ABLE 0x0008U
#define KSZ8081RNB_ANER_NEXT_PAGE_ABLE 0x0004U
#define KSZ8081RNB_ANER_PAGE_RECEIVED 0x0002U
#define KSZ8081RNB_ANER_LP_ANEG_ABLE 0x0001U

/* Interrupt control/status: enables in the high byte, events (cleared by reading) in the low */
#define KSZ8081RNB_INT_JABBER 0x80U
#define KSZ8081RNB_INT_RECEIVE_ERROR 0x40U
#define KSZ8081RNB_INT_PAGE_RECEIVED 0x20U
#define KSZ8081RNB_INT_PARALLEL_DETECT_FAULT 0x10U
#define KSZ8081RNB_INT_LP_ACKNOWLEDGE 0x08U
#define KSZ8081RNB_INT_LINK_DOWN 0x04U
#define KSZ8081RNB_INT_REMOTE_FAULT 0x02U
#define KSZ8081RNB_INT_LINK_UP 0x01U
#define KSZ8081RNB_ICSR_ENABLE_SHIFT 8U

/* PHY control 1 */
#define KSZ8081RNB_PHYCR1_ENABLE_PAUSE 0x0200U
#define KSZ8081RNB_PHYCR1_LINK_STATUS 0x0100U
#define KSZ8081RNB_PHYCR1_POLARITY_STATUS 0x0080U
#define KSZ8081RNB_PHYCR1_MDIX_STATE 0x0020U
#define KSZ8081RNB_PHYCR1_ENERGY_DETECT 0x0010U
#define KSZ8081RNB_PHYCR1_PHY_ISOLATE 0x0008U
#define KSZ8081RNB_PHYCR1_OPERATION_MODE 0x0007U
#define KSZ8081RNB_PHYCR1_OPMODE_AUTONEGO 0x0000U
#define KSZ8081RNB_PHYCR1_OPMODE_10BT_HD 0x0001U
#define KSZ8081RNB_PHYCR1_OPMODE_100BTX_HD 0x0002U
#define KSZ8081RNB_PHYCR1_OPMODE_10BT_FD 0x0005U
#define KSZ8081RNB_PHYCR1_OPMODE_100BTX_FD 0x0006U

/* PHY control 2 */
#define KSZ8081RNB_PHYCR2_HP_MDIX 0x8000U
#define KSZ8081RNB_PHYCR2_MDIX_SELECT 0x4000U
#define KSZ8081RNB_PHYCR2_PAIR_SWAP_DISABLE 0x2000U
#define KSZ8081RNB_PHYCR2_FORCE_LINK 0x0800U
#define KSZ8081RNB_PHYCR2_POWER_SAVING 0x0400U
#define KSZ8081RNB_PHYCR2_INTERRUPT_LEVEL 0x0200U
#define KSZ8081RNB_PHYCR2_ENABLE_JABBER 0x0100U
#define KSZ8081RNB_PHYCR2_RMII_50MHZ_CLOCK 0x0080U
#define KSZ8081RNB_PHYCR2_LED_MODE 0x0030U
#define KSZ8081RNB_PHYCR2_DISABLE_TRANSMITTER 0x0008U
#define KSZ8081RNB_PHYCR2_REMOTE_LOOPBACK 0x0004U
#define KSZ8081RNB_PHYCR2_DISABLE_SCRAMBLER 0x0001U

/* Identifier */
#define KSZ8081RNB_PHY_ID1 0x0022U
#define KSZ8081RNB_PHY_ID2 0x1560U
#define KSZ8081RNB_MAX_DEV_ADDR 31U

/* ---- Status codes ------------------------------------------------------------------------ */
#define KSZ8081RNB_STATUS_READ_ERROR ((int32_t)-5)
#define KSZ8081RNB_STATUS_WRITE_ERROR ((int32_t)-4)
#define KSZ8081RNB_STATUS_ADDRESS_ERROR ((int32_t)-3)
#define KSZ8081RNB_STATUS_RESET_TIMEOUT ((int32_t)-2)
#define KSZ8081RNB_STATUS_ERROR ((int32_t)-1)
#define KSZ8081RNB_STATUS_OK ((int32_t)0)
#define KSZ8081RNB_STATUS_LINK_DOWN ((int32_t)1)
#define KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX ((int32_t)2)
#define KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX ((int32_t)3)
#define KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX ((int32_t)4)
#define KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX ((int32_t)5)
#define KSZ8081RNB_STATUS_AUTONEGO_NOTDONE ((int32_t)6)

/* ---- Bus functions and the driver object --------------------------------------------------- */
/* Each returns a negative value on failure. */
typedef int32_t (*KSZ8081RNB_Init_Func)(void);
typedef int32_t (*KSZ8081RNB_DeInit_Func)(void);
typedef int32_t (*KSZ8081RNB_WriteReg_Func)(uint32_t DevAddr, uint32_t RegAddr, uint32_t RegVal);
typedef int32_t (*KSZ8081RNB_ReadReg_Func)(uint32_t DevAddr, uint32_t RegAddr, uint32_t *pRegVal);
typedef int32_t (*KSZ8081RNB_GetTick_Func)(void);

typedef struct {
  KSZ8081RNB_Init_Func Init;
  KSZ8081RNB_DeInit_Func DeInit;
  KSZ8081RNB_WriteReg_Func WriteReg;
  KSZ8081RNB_ReadReg_Func ReadReg;
  KSZ8081RNB_GetTick_Func GetTick;
} KSZ8081RNB_IOCtx_t;

typedef struct {
  uint32_t DevAddr;        /* the PHY's bus address once found */
  uint32_t Is_Initialized; /* 1 after an Init that found the PHY */
  KSZ8081RNB_IOCtx_t IO;
  void *pData; /* the caller's */
} KSZ8081RNB_Object_t;

int32_t KSZ8081RNB_RegisterBusIO(KSZ8081RNB_Object_t *pObj, KSZ8081RNB_IOCtx_t *ioctx);
int32_t KSZ8081RNB_Init(KSZ8081RNB_Object_t *pObj);
int32_t KSZ8081RNB_StartAutoNego(KSZ8081RNB_Object_t *pObj);
int32_t KSZ8081RNB_GetLinkState(KSZ8081RNB_Object_t *pObj);

#endif /* KSZ8081RNB_H */
