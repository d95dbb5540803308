/* KSZ8081RNB 10/100 Ethernet PHY driver. */
#include "ksz8081rnb.h"

#include <stddef.h>

int32_t KSZ8081RNB_RegisterBusIO(KSZ8081RNB_Object_t *pObj, KSZ8081RNB_IOCtx_t *ioctx)
{
  /* Init and DeInit are optional; without register access or a clock there is no driver. */
  if (pObj == NULL || ioctx == NULL || ioctx->ReadReg == NULL || ioctx->WriteReg == NULL ||
      ioctx->GetTick == NULL) {
    return KSZ8081RNB_STATUS_ERROR;
  }
  pObj->IO.Init = ioctx->Init;
  pObj->IO.DeInit = ioctx->DeInit;
  pObj->IO.ReadReg = ioctx->ReadReg;
  pObj->IO.WriteReg = ioctx->WriteReg;
  pObj->IO.GetTick = ioctx->GetTick;
  return KSZ8081RNB_STATUS_OK;
}

int32_t KSZ8081RNB_Init(KSZ8081RNB_Object_t *pObj)
{
  uint32_t regvalue = 0;
  uint32_t addr;
  int32_t status = KSZ8081RNB_STATUS_OK;

  if (pObj->Is_Initialized != 0U) {
    return KSZ8081RNB_STATUS_OK;
  }

  if (pObj->IO.Init != NULL) {
    (void)pObj->IO.Init();
  }

  /* Scan the bus for the identifier; the first address that answers with it is the PHY. */
  pObj->DevAddr = KSZ8081RNB_MAX_DEV_ADDR + 1U;
  for (addr = 0; addr <= KSZ8081RNB_MAX_DEV_ADDR; addr++) {
    if (pObj->IO.ReadReg(addr, KSZ8081RNB_REG_PHYIDR1, &regvalue) < 0) {
      status = KSZ8081RNB_STATUS_READ_ERROR;
      continue;
    }
    if (regvalue == KSZ8081RNB_PHY_ID1) {
      pObj->DevAddr = addr;
      status = KSZ8081RNB_STATUS_OK;
      break;
    }
  }

  if (pObj->DevAddr > KSZ8081RNB_MAX_DEV_ADDR) {
    status = KSZ8081RNB_STATUS_ADDRESS_ERROR;
  }

  if (status == KSZ8081RNB_STATUS_OK) {
    pObj->Is_Initialized = 1;
  }

  /* Auto-negotiation is enabled in every case; the caller learns the outcome from status. */
  (void)KSZ8081RNB_StartAutoNego(pObj);

  return status;
}

int32_t KSZ8081RNB_StartAutoNego(KSZ8081RNB_Object_t *pObj)
{
  uint32_t readval = 0;

  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_BMCR, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  if (pObj->IO.WriteReg(pObj->DevAddr, KSZ8081RNB_REG_BMCR, readval | KSZ8081RNB_BMCR_ANEG_EN) < 0) {
    return KSZ8081RNB_STATUS_WRITE_ERROR;
  }
  return KSZ8081RNB_STATUS_OK;
}

int32_t KSZ8081RNB_GetLinkState(KSZ8081RNB_Object_t *pObj)
{
  uint32_t readval = 0;

  /* The link bit latches low: the first read reports a loss since the last poll, the second
   * the link as it is now. */
  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_BMSR, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_BMSR, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  if ((readval & KSZ8081RNB_BMSR_LINK_STAT) == 0U) {
    return KSZ8081RNB_STATUS_LINK_DOWN;
  }

  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_BMCR, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  if ((readval & KSZ8081RNB_BMCR_ANEG_EN) == 0U) {
    /* Forced mode: the link runs as set in the control register. */
    if ((readval & KSZ8081RNB_BMCR_SPEED_SELECT) != 0U) {
      return ((readval & KSZ8081RNB_BMCR_DUPLEX_MODE) != 0U) ? KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX
                                                           : KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX;
    }
    return ((readval & KSZ8081RNB_BMCR_DUPLEX_MODE) != 0U) ? KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX
                                                         : KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX;
  }

  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_BMSR, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  if ((readval & KSZ8081RNB_BMSR_ANEG_COMPLETE) == 0U) {
    return KSZ8081RNB_STATUS_AUTONEGO_NOTDONE;
  }

  /* What auto-negotiation settled on. */
  if (pObj->IO.ReadReg(pObj->DevAddr, KSZ8081RNB_REG_PHYCR1, &readval) < 0) {
    return KSZ8081RNB_STATUS_READ_ERROR;
  }
  switch (readval & KSZ8081RNB_PHYCR1_OPERATION_MODE) {
    case KSZ8081RNB_PHYCR1_OPMODE_10BT_HD:
      return KSZ8081RNB_STATUS_10MBITS_HALFDUPLEX;
    case KSZ8081RNB_PHYCR1_OPMODE_100BTX_HD:
      return KSZ8081RNB_STATUS_100MBITS_HALFDUPLEX;
    case KSZ8081RNB_PHYCR1_OPMODE_10BT_FD:
      return KSZ8081RNB_STATUS_10MBITS_FULLDUPLEX;
    case KSZ8081RNB_PHYCR1_OPMODE_100BTX_FD:
      return KSZ8081RNB_STATUS_100MBITS_FULLDUPLEX;
    default:
      return KSZ8081RNB_STATUS_AUTONEGO_NOTDONE;
  }
}
