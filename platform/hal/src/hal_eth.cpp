// Ethernet MAC and DMA: set-up, start and stop with interrupts, transmit with descriptor
// bookkeeping, receive with the buffer callbacks, MAC configuration, the management bus and
// the interrupt handler, forwarded to the MAC model.
#include <optional>
#include <vector>

#include "devices/eth_mac.h"
#include "hal_internal.h"

using hal::cpu;

extern "C" {

ETH_TypeDef bt_eth = {1};
__attribute__((weak)) void HAL_ETH_MspInit(ETH_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_ETH_MspDeInit(ETH_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_ETH_TxCpltCallback(ETH_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_ETH_RxCpltCallback(ETH_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_ETH_ErrorCallback(ETH_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_ETH_RxAllocateCallback(uint8_t** buff) { *buff = nullptr; }
__attribute__((weak)) void HAL_ETH_RxLinkCallback(void** pStart, void** pEnd, uint8_t* buff, uint16_t Length) {
  (void)pStart;
  (void)pEnd;
  (void)buff;
  (void)Length;
}
__attribute__((weak)) void HAL_ETH_TxFreeCallback(uint32_t* buff) { (void)buff; }

}  // extern "C"

namespace {

// A management frame: 32 preamble bits and 32 frame bits at the MDC clock of about 2.5 MHz.
constexpr sim::Time kMdioFrame = 26 * sim::kUs;
// How long a management call polls the busy flag before it gives up.
constexpr sim::Time kMdioTimeout = 1000 * sim::kMs;
constexpr uint32_t kIrqEnables = dev::EthMac::kRi | dev::EthMac::kTi | dev::EthMac::kRbu;

dev::EthMac* model(const ETH_HandleTypeDef* h) {
  if (h == nullptr || h->Instance != ETH) return nullptr;
  return hal::model<dev::EthMac, "ETH">();
}

uint32_t* words(ETH_DMADescTypeDef* d) { return d == nullptr ? nullptr : reinterpret_cast<uint32_t*>(d); }

bool mac_clocks_on() {
  return bt_rcc_clock_enabled(BT_RCC_ETH1MAC) != 0 && bt_rcc_clock_enabled(BT_RCC_ETH1TX) != 0 &&
         bt_rcc_clock_enabled(BT_RCC_ETH1RX) != 0;
}

// Gives every receive descriptor that the driver has taken back a buffer, in ring order, until
// the driver has none left (the receive path then waits for buffers to come back).
void update_rx_descriptors(ETH_HandleTypeDef* h, dev::EthMac& m) {
  ETH_RxDescListTypeDef& rl = h->RxDescList;
  uint32_t idx = rl.RxBuildDescIdx;
  uint32_t count = rl.RxBuildDescCnt;
  while (count > 0) {
    ETH_DMADescTypeDef* d = &h->Init.RxDesc[idx];
    uint8_t* buff = m.rx_buffer(idx);
    if (buff == nullptr) {
      HAL_ETH_RxAllocateCallback(&buff);
      if (buff == nullptr) break;
    }
    d->BackupAddr0 = 1;  // holds a buffer (the model keeps its host address)
    m.rx_arm(idx, buff);
    idx = (idx + 1) % ETH_RX_DESC_CNT;
    --count;
  }
  if (rl.RxBuildDescCnt != count) {
    rl.RxBuildDescIdx = idx;
    rl.RxBuildDescCnt = count;
  }
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_ETH_Init(ETH_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // A failure the scenario asks for is the reset that never ends, after the clocks are on (so the
  // management bus still reaches the PHY).
  const bool forced = hal::forced_call_failure("HAL_ETH_Init", __builtin_return_address(0));
  if (h->gState == HAL_ETH_STATE_RESET) HAL_ETH_MspInit(h);
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  // Without its clocks the MAC's software reset never ends: the driver gives up after 500 ms.
  if (forced || m == nullptr || !mac_clocks_on()) {
    cpu().spend(500 * sim::kMs);
    h->ErrorCode = HAL_ETH_ERROR_TIMEOUT;
    h->gState = HAL_ETH_STATE_ERROR;
    return HAL_ERROR;
  }
  if (h->Init.RxDesc == nullptr || h->Init.TxDesc == nullptr || h->Init.MACAddr == nullptr ||
      h->Init.RxBuffLen == 0 || (h->Init.RxBuffLen % 4) != 0 || h->Init.RxBuffLen > 0x3FFF ||
      h->Init.MediaInterface != HAL_ETH_RMII_MODE) {
    h->ErrorCode = HAL_ETH_ERROR_PARAM;
    h->gState = HAL_ETH_STATE_ERROR;
    return HAL_ERROR;
  }
  for (uint32_t i = 0; i < ETH_RX_DESC_CNT; ++i) h->Init.RxDesc[i] = {};
  for (uint32_t i = 0; i < ETH_TX_DESC_CNT; ++i) h->Init.TxDesc[i] = {};
  m->reset(words(h->Init.RxDesc), words(h->Init.TxDesc), h->Init.RxBuffLen);
  // The driver's set-up leaves the MAC at 100 Mbit/s full duplex until the program changes it.
  m->set_mac_config(true, true);
  h->TxDescList = {};
  h->RxDescList = {};
  h->ErrorCode = HAL_ETH_ERROR_NONE;
  h->gState = HAL_ETH_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_DeInit(ETH_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  HAL_ETH_MspDeInit(h);
  h->gState = HAL_ETH_STATE_RESET;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_Start_IT(ETH_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  if (m == nullptr || h->gState != HAL_ETH_STATE_READY) return HAL_ERROR;
  h->RxDescList.ItMode = 1;
  h->RxDescList.RxBuildDescCnt = ETH_RX_DESC_CNT;
  update_rx_descriptors(h, *m);
  m->set_interrupt_enable(kIrqEnables);
  m->start();
  h->gState = HAL_ETH_STATE_STARTED;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_Stop_IT(ETH_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  if (m == nullptr || h->gState != HAL_ETH_STATE_STARTED) return HAL_ERROR;
  m->set_interrupt_enable(0);
  m->stop();
  h->RxDescList.ItMode = 0;
  h->gState = HAL_ETH_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_Transmit_IT(ETH_HandleTypeDef* h, ETH_TxPacketConfigTypeDef* c) {
  if (h == nullptr || c == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  if (m == nullptr || h->gState != HAL_ETH_STATE_STARTED) return HAL_ERROR;
  std::vector<dev::EthMac::TxPiece> pieces;
  uint32_t total = 0;
  for (ETH_BufferTypeDef* b = c->TxBuffer; b != nullptr; b = b->next) {
    if (pieces.size() == ETH_TX_DESC_CNT) {
      h->ErrorCode = h->ErrorCode | HAL_ETH_ERROR_BUSY;
      return HAL_ERROR;
    }
    pieces.push_back({b->buffer, b->len});
    total += b->len;
  }
  if (pieces.empty() || total != c->Length) {
    h->ErrorCode = h->ErrorCode | HAL_ETH_ERROR_PARAM;
    return HAL_ERROR;
  }
  const bool csum = (c->Attributes & ETH_TX_PACKETS_FEATURES_CSUM) != 0 &&
                    c->ChecksumCtrl == ETH_CHECKSUM_IPHDR_PAYLOAD_INSERT_PHDR_CALC;
  if (!m->tx_submit(pieces, csum, c->pData)) {
    h->ErrorCode = h->ErrorCode | HAL_ETH_ERROR_BUSY;
    return HAL_ERROR;
  }
  h->TxDescList.BuffersInUse += static_cast<uint32_t>(pieces.size());
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_ReleaseTxPacket(ETH_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  m->tx_release([](void* packet) {
    if (packet != nullptr) HAL_ETH_TxFreeCallback(static_cast<uint32_t*>(packet));
  });
  h->TxDescList.BuffersInUse = dev::EthMac::kTxDesc - m->tx_free();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_ReadData(ETH_HandleTypeDef* h, void** pAppBuff) {
  if (h == nullptr || pAppBuff == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  dev::EthMac* m = model(h);
  if (m == nullptr || h->gState != HAL_ETH_STATE_STARTED) return HAL_ERROR;
  ETH_RxDescListTypeDef& rl = h->RxDescList;
  // Descriptors the driver may still read: those it has not yet handed back for new buffers.
  uint32_t readable = ETH_RX_DESC_CNT - rl.RxBuildDescCnt;
  bool complete = false;
  while (readable > 0 && !complete) {
    const uint32_t idx = rl.RxDescIdx;
    if (!m->rx_ready(idx)) break;
    uint8_t* buff = m->rx_buffer(idx);
    const uint32_t len = m->rx_length(idx);
    HAL_ETH_RxLinkCallback(&rl.pRxStart, &rl.pRxEnd, buff, static_cast<uint16_t>(len));
    rl.RxDataLength += len;
    m->rx_consumed(idx);
    h->Init.RxDesc[idx].BackupAddr0 = 0;
    ++rl.RxBuildDescCnt;
    rl.RxDescIdx = (idx + 1) % ETH_RX_DESC_CNT;
    --readable;
    complete = true;  // one frame per buffer: frames never exceed the 1536-byte buffers
  }
  update_rx_descriptors(h, *m);
  if (complete) {
    *pAppBuff = rl.pRxStart;
    rl.pRxStart = nullptr;
    rl.pRxEnd = nullptr;
    rl.RxDataLength = 0;
    return HAL_OK;
  }
  return HAL_ERROR;
}

HAL_StatusTypeDef HAL_ETH_GetMACConfig(ETH_HandleTypeDef* h, ETH_MACConfigTypeDef* c) {
  if (h == nullptr || c == nullptr) return HAL_ERROR;
  dev::EthMac* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  cpu().spend(hal::kRegisterCost);
  *c = {};
  c->ChecksumOffload = ENABLE;
  c->CRCStripTypePacket = ENABLE;
  c->AutomaticPadCRCStrip = ENABLE;
  c->Watchdog = ENABLE;
  c->Jabber = ENABLE;
  c->RetryTransmission = ENABLE;
  c->DeferralCheck = DISABLE;
  c->Speed = m->speed100() ? ETH_SPEED_100M : ETH_SPEED_10M;
  c->DuplexMode = m->full_duplex() ? ETH_FULLDUPLEX_MODE : ETH_HALFDUPLEX_MODE;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_SetMACConfig(ETH_HandleTypeDef* h, ETH_MACConfigTypeDef* c) {
  if (h == nullptr || c == nullptr) return HAL_ERROR;
  dev::EthMac* m = model(h);
  if (m == nullptr || (h->gState != HAL_ETH_STATE_READY && h->gState != HAL_ETH_STATE_STARTED)) return HAL_ERROR;
  cpu().spend(hal::kRegisterCost);
  m->set_mac_config(c->Speed == ETH_SPEED_100M, c->DuplexMode == ETH_FULLDUPLEX_MODE);
  return HAL_OK;
}

void HAL_ETH_SetMDIOClockRange(ETH_HandleTypeDef* h) {
  (void)h;
  cpu().spend(hal::kRegisterCost);
}

HAL_StatusTypeDef HAL_ETH_ReadPHYRegister(ETH_HandleTypeDef* h, uint32_t PHYAddr, uint32_t PHYReg,
                                          uint32_t* pRegValue) {
  if (h == nullptr || pRegValue == nullptr) return HAL_ERROR;
  dev::EthMac* m = model(h);
  // The address register has five bits for each: other values are refused, not truncated.
  if (m == nullptr || PHYAddr > 31 || PHYReg > 31 || !mac_clocks_on()) return HAL_ERROR;
  // A frame still marked busy refuses the next one at once.
  if (m->mdio_busy()) return HAL_ERROR;
  cpu().spend(kMdioFrame);
  const std::optional<uint16_t> v = m->mdio_read(PHYAddr, PHYReg);
  if (!v) {
    cpu().spend(kMdioTimeout - kMdioFrame);
    return HAL_ERROR;
  }
  *pRegValue = *v;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_ETH_WritePHYRegister(const ETH_HandleTypeDef* h, uint32_t PHYAddr, uint32_t PHYReg,
                                           uint32_t RegValue) {
  if (h == nullptr) return HAL_ERROR;
  dev::EthMac* m = model(h);
  if (m == nullptr || PHYAddr > 31 || PHYReg > 31 || !mac_clocks_on()) return HAL_ERROR;
  if (m->mdio_busy()) return HAL_ERROR;
  cpu().spend(kMdioFrame);
  if (!m->mdio_write(PHYAddr, PHYReg, static_cast<uint16_t>(RegValue))) {
    cpu().spend(kMdioTimeout - kMdioFrame);
    return HAL_ERROR;
  }
  return HAL_OK;
}

void HAL_ETH_IRQHandler(ETH_HandleTypeDef* h) {
  dev::EthMac* m = model(h);
  if (m == nullptr) return;
  const uint32_t s = m->status();
  if (s & dev::EthMac::kRi) {
    m->clear_status(dev::EthMac::kRi);
    HAL_ETH_RxCpltCallback(h);
  }
  if (s & dev::EthMac::kTi) {
    m->clear_status(dev::EthMac::kTi);
    HAL_ETH_TxCpltCallback(h);
  }
  if (s & dev::EthMac::kAis) {
    h->ErrorCode = h->ErrorCode | HAL_ETH_ERROR_DMA;
    h->DMAErrorCode = s & (dev::EthMac::kRbu | dev::EthMac::kAis);
    m->clear_status(dev::EthMac::kRbu | dev::EthMac::kAis);
    HAL_ETH_ErrorCallback(h);
  }
}

HAL_ETH_StateTypeDef HAL_ETH_GetState(const ETH_HandleTypeDef* h) { return h->gState; }
uint32_t HAL_ETH_GetError(const ETH_HandleTypeDef* h) { return h->ErrorCode; }
uint32_t HAL_ETH_GetDMAError(const ETH_HandleTypeDef* h) { return h->DMAErrorCode; }
uint32_t HAL_ETH_GetMACError(const ETH_HandleTypeDef* h) { return h->MACErrorCode; }

}  // extern "C"
