// FDCAN in classic CAN mode: set-up, filters, start, notifications, the Tx FIFO queue, Rx FIFO 0
// and the interrupt handler, forwarded to the controller model.
#include "devices/fdcan.h"
#include "hal_internal.h"

using hal::cpu;

extern "C" {

FDCAN_GlobalTypeDef bt_fdcan1 = {1};
// Weak default: a definition of the same name in the program replaces it at link time.
__attribute__((weak)) void HAL_FDCAN_MspInit(FDCAN_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_FDCAN_RxFifo0Callback(FDCAN_HandleTypeDef* h, uint32_t its) {
  (void)h;
  (void)its;
}

}  // extern "C"

namespace {

// Null for a null handle, another Instance or an absent model. Callers differ in what they make of
// it: set-up, start and stop still succeed, while sending and receiving fail.
dev::Fdcan* model(const FDCAN_HandleTypeDef* h) {
  if (h == nullptr || h->Instance != FDCAN1) return nullptr;
  return hal::model<dev::Fdcan, "FDCAN1">();
}

// Both bounds are included.
bool in_range(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Message RAM element sizes in data bytes, by the driver's FDCAN_DATA_BYTES_... code.
uint32_t element_bytes(uint32_t code) {
  // The sizes do not grow evenly, hence a table. Zero marks an unknown code, and HAL_FDCAN_Init
  // refuses the configuration on it.
  switch (code) {
    case FDCAN_DATA_BYTES_8: return 8;
    case FDCAN_DATA_BYTES_12: return 12;
    case FDCAN_DATA_BYTES_16: return 16;
    case FDCAN_DATA_BYTES_20: return 20;
    case FDCAN_DATA_BYTES_24: return 24;
    case FDCAN_DATA_BYTES_32: return 32;
    case FDCAN_DATA_BYTES_48: return 48;
    case FDCAN_DATA_BYTES_64: return 64;
    default: return 0;
  }
}

// Adds the code to those already recorded, so several errors can stand side by side until a
// successful init or start clears them. State is not touched.
HAL_StatusTypeDef fail(FDCAN_HandleTypeDef* h, uint32_t code) {
  h->ErrorCode = h->ErrorCode | code;
  return HAL_ERROR;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_FDCAN_Init(FDCAN_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // Only a handle in RESET gets its lock, callbacks and hardware hook set up; a second init from
  // another state skips this. RxFifo0Callback is overwritten here, so a program's own must be
  // assigned after the first init, while a MspInitCallback set beforehand is kept.
  if (h->State == HAL_FDCAN_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    h->RxFifo0Callback = HAL_FDCAN_RxFifo0Callback;
    if (h->MspInitCallback == nullptr) h->MspInitCallback = HAL_FDCAN_MspInit;
    // The hook has to run before the clock test below, as it is the usual place for a program to
    // switch the peripheral clock on.
    h->MspInitCallback(h);
  }
  cpu().spend(hal::kCallCost);
  const FDCAN_InitTypeDef& in = h->Init;
  // Without its bus clock the controller never acknowledges the initialisation request.
  if (bt_rcc_clock_enabled(BT_RCC_FDCAN) == 0) {
    // Charges the time the driver would spend waiting, then leaves the handle in ERROR, which
    // filter set-up, start and notifications refuse.
    cpu().spend(10 * sim::kMs);
    h->ErrorCode = h->ErrorCode | HAL_FDCAN_ERROR_TIMEOUT;
    h->State = HAL_FDCAN_STATE_ERROR;
    return HAL_ERROR;
  }
  // The timing values must be at least 1 (prescaler 0 is refused, 512 accepted), while the element
  // counts may be zero. A refusal comes before the model is touched and leaves State as it was.
  if (!in_range(in.NominalPrescaler, 1, 512) || !in_range(in.NominalTimeSeg1, 1, 256) ||
      !in_range(in.NominalTimeSeg2, 1, 128) || !in_range(in.NominalSyncJumpWidth, 1, 128) ||
      in.StdFiltersNbr > 128 || in.ExtFiltersNbr > 64 || in.RxFifo0ElmtsNbr > 64 || in.TxFifoQueueElmtsNbr > 32 ||
      element_bytes(in.RxFifo0ElmtSize) == 0) {
    return fail(h, HAL_FDCAN_ERROR_PARAM);
  }
  dev::Fdcan::Config c;
  c.prescaler = in.NominalPrescaler;
  c.seg1 = in.NominalTimeSeg1;
  c.seg2 = in.NominalTimeSeg2;
  c.sjw = in.NominalSyncJumpWidth;
  c.auto_retransmission = in.AutoRetransmission == ENABLE;
  c.std_filters = in.StdFiltersNbr;
  c.rx_fifo0_elements = in.RxFifo0ElmtsNbr;
  // The model wants bytes, not the driver's code; the check above has already ruled out 0.
  c.rx_fifo0_data_bytes = element_bytes(in.RxFifo0ElmtSize);
  c.tx_fifo_elements = in.TxFifoQueueElmtsNbr;
  // Normal mode needs both settings: another operating mode, or an FD frame format, makes this
  // false.
  c.normal_mode = in.Mode == FDCAN_MODE_NORMAL && in.FrameFormat == FDCAN_FRAME_CLASSIC;
  if (dev::Fdcan* m = model(h)) m->configure(c);
  h->LatestTxFifoQRequest = 0;
  h->ErrorCode = HAL_FDCAN_ERROR_NONE;
  h->State = HAL_FDCAN_STATE_READY;
  return HAL_OK;
}

// Filters may be changed before the start and while running, unlike the global filter.
HAL_StatusTypeDef HAL_FDCAN_ConfigFilter(FDCAN_HandleTypeDef* h, FDCAN_FilterTypeDef* f) {
  BT_HAL_CALL_FAIL_POINT("HAL_FDCAN_ConfigFilter");
  if (h == nullptr || f == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_READY && h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_INITIALIZED);
  if (f->IdType != FDCAN_STANDARD_ID) {
    // No extended filter elements in this message RAM layout.
    return f->FilterIndex < h->Init.ExtFiltersNbr ? HAL_OK : fail(h, HAL_FDCAN_ERROR_PARAM);
  }
  dev::Fdcan::StdFilter e;
  switch (f->FilterType) {
    case FDCAN_FILTER_RANGE: e.type = dev::Fdcan::FilterType::Range; break;
    case FDCAN_FILTER_DUAL: e.type = dev::Fdcan::FilterType::Dual; break;
    case FDCAN_FILTER_MASK: e.type = dev::Fdcan::FilterType::Mask; break;
    // An unknown filter type is not an error: the element is stored as disabled. An unknown action
    // below is treated the same way.
    default: e.type = dev::Fdcan::FilterType::Disabled; break;
  }
  switch (f->FilterConfig) {
    case FDCAN_FILTER_TO_RXFIFO0: e.action = dev::Fdcan::FilterAction::ToFifo0; break;
    case FDCAN_FILTER_TO_RXFIFO1: e.action = dev::Fdcan::FilterAction::ToFifo1; break;
    case FDCAN_FILTER_REJECT: e.action = dev::Fdcan::FilterAction::Reject; break;
    default: e.action = dev::Fdcan::FilterAction::Disable; break;
  }
  // The element holds 11-bit identifiers: the driver keeps only those bits of each word.
  e.id1 = f->FilterID1 & 0x7FFu;
  // An identifier word of 0x923 is stored as 0x123. For a mask filter this second word is the
  // mask, cut in the same way.
  e.id2 = f->FilterID2 & 0x7FFu;
  dev::Fdcan* m = model(h);
  // The index is not checked here: set_filter judges it, and its refusal is reported as a
  // parameter error, as is an absent model.
  if (m == nullptr || !m->set_filter(f->FilterIndex, e)) return fail(h, HAL_FDCAN_ERROR_PARAM);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_FDCAN_ConfigGlobalFilter(FDCAN_HandleTypeDef* h, uint32_t std_frames, uint32_t ext_frames,
                                               uint32_t remote_std, uint32_t remote_ext) {
  (void)remote_std;
  (void)remote_ext;
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  // Accepted only between init and start, or after a stop.
  if (h->State != HAL_FDCAN_STATE_READY) return fail(h, HAL_FDCAN_ERROR_NOT_READY);
  // A value other than the two accept codes rejects the frames.
  auto to = [](uint32_t v) {
    return v == FDCAN_ACCEPT_IN_RX_FIFO0 ? dev::Fdcan::NonMatching::ToFifo0
           : v == FDCAN_ACCEPT_IN_RX_FIFO1 ? dev::Fdcan::NonMatching::ToFifo1 : dev::Fdcan::NonMatching::Reject;
  };
  if (dev::Fdcan* m = model(h)) m->set_global_filter(to(std_frames), to(ext_frames));
  return HAL_OK;
}

// BUSY is the running state, so a second start without a stop is refused. Messages can be sent and
// fetched only in that state.
HAL_StatusTypeDef HAL_FDCAN_Start(FDCAN_HandleTypeDef* h) {
  BT_HAL_CALL_FAIL_POINT("HAL_FDCAN_Start");
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_READY) return fail(h, HAL_FDCAN_ERROR_NOT_READY);
  h->State = HAL_FDCAN_STATE_BUSY;
  if (dev::Fdcan* m = model(h)) m->start();
  h->ErrorCode = HAL_FDCAN_ERROR_NONE;
  return HAL_OK;
}

// Returns to READY, from which HAL_FDCAN_Start can run again without a new init. The notifications
// stay as they were set.
HAL_StatusTypeDef HAL_FDCAN_Stop(FDCAN_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_STARTED);
  if (dev::Fdcan* m = model(h)) m->stop();
  h->State = HAL_FDCAN_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_FDCAN_ActivateNotification(FDCAN_HandleTypeDef* h, uint32_t its, uint32_t buffers) {
  BT_HAL_CALL_FAIL_POINT("HAL_FDCAN_ActivateNotification");
  (void)buffers;
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_READY && h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_INITIALIZED);
  dev::Fdcan* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  m->set_ie(m->ie() | its);
  // Each interrupt goes to the line its group is assigned to (all to line 0 after reset).
  m->set_line_enables(m->line0_enabled() || (its & ~m->ils()) != 0, m->line1_enabled() || (its & m->ils()) != 0);
  // A flag that was latched earlier may become deliverable through the new enable, so the
  // scheduler is asked to look again.
  cpu().reschedule();
  return HAL_OK;
}

HAL_StatusTypeDef HAL_FDCAN_DeactivateNotification(FDCAN_HandleTypeDef* h, uint32_t its) {
  if (h == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_READY && h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_INITIALIZED);
  // Takes away only the enables: flags already latched and the interrupt lines stay as they are.
  if (dev::Fdcan* m = model(h)) m->set_ie(m->ie() & ~its);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_FDCAN_AddMessageToTxFifoQ(FDCAN_HandleTypeDef* h, const FDCAN_TxHeaderTypeDef* hdr,
                                                const uint8_t* data) {
  BT_HAL_CALL_FAIL_POINT("HAL_FDCAN_AddMessageToTxFifoQ");
  if (h == nullptr || hdr == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_STARTED);
  dev::Fdcan* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  // The room is checked first because add_tx reports nothing back that is looked at here.
  if (m->tx_free() == 0) return fail(h, HAL_FDCAN_ERROR_FIFO_FULL);
  dev::CanFrame f;
  f.extended = hdr->IdType == FDCAN_EXTENDED_ID;
  // Bits above the identifier's width are dropped, not refused: 29 bits are kept for an extended
  // identifier and 11 for a standard one.
  f.id = f.extended ? (hdr->Identifier & 0x1FFFFFFFu) : (hdr->Identifier & 0x7FFu);
  f.remote = hdr->TxFrameType == FDCAN_REMOTE_FRAME;
  // Classic frames carry at most 8 bytes; larger codes mean 8 on a classic bus.
  f.dlc = static_cast<std::uint8_t>(hdr->DataLength > 8 ? 8 : hdr->DataLength);
  // A remote frame asks for data and carries none, so its length is kept but no bytes are copied.
  if (!f.remote && data != nullptr) {
    for (std::uint32_t i = 0; i < f.dlc; ++i) f.data[i] = data[i];
  }
  m->add_tx(f);
  h->LatestTxFifoQRequest = 1;
  cpu().reschedule();
  return HAL_OK;
}

// Each successful call takes one message out of the FIFO. The state and FIFO checks come before
// that, so a refused call loses no message and leaves header and data unwritten.
HAL_StatusTypeDef HAL_FDCAN_GetRxMessage(FDCAN_HandleTypeDef* h, uint32_t where, FDCAN_RxHeaderTypeDef* hdr,
                                         uint8_t* data) {
  BT_HAL_CALL_FAIL_POINT("HAL_FDCAN_GetRxMessage");
  if (h == nullptr || hdr == nullptr || data == nullptr) return HAL_ERROR;
  cpu().spend(hal::kCallCost);
  if (h->State != HAL_FDCAN_STATE_BUSY) return fail(h, HAL_FDCAN_ERROR_NOT_STARTED);
  if (where != FDCAN_RX_FIFO0) return fail(h, HAL_FDCAN_ERROR_PARAM);  // no FIFO 1 in this layout
  dev::Fdcan* m = model(h);
  dev::Fdcan::RxElement e;
  // An absent model looks the same to the caller as an empty FIFO.
  if (m == nullptr || !m->pop_rx(e)) return fail(h, HAL_FDCAN_ERROR_FIFO_EMPTY);
  hdr->Identifier = e.frame.id;
  hdr->IdType = e.frame.extended ? FDCAN_EXTENDED_ID : FDCAN_STANDARD_ID;
  hdr->RxFrameType = e.frame.remote ? FDCAN_REMOTE_FRAME : FDCAN_DATA_FRAME;
  hdr->DataLength = e.frame.dlc;
  hdr->ErrorStateIndicator = FDCAN_ESI_ACTIVE;
  hdr->BitRateSwitch = FDCAN_BRS_OFF;
  hdr->FDFormat = FDCAN_CLASSIC_CAN;
  // Microseconds in 16 bits, so the stamp wraps every 65.536 ms: a frame at 70000 us reads 4464.
  // Differences have to be taken modulo 65536.
  hdr->RxTimestamp = static_cast<uint32_t>((e.at / sim::kUs) & 0xFFFFu);
  hdr->FilterIndex = e.filter_index;
  hdr->IsFilterMatchingFrame = e.filter_index == 127 ? 1u : 0u;
  // In classic CAN a length code above 8 still means 8 bytes. The header keeps the code as
  // received, so `data` needs room for 8 bytes, and those beyond the length are not written.
  const std::uint32_t n = e.frame.dlc > 8 ? 8u : e.frame.dlc;
  for (std::uint32_t i = 0; i < n; ++i) data[i] = e.frame.data[i];
  return HAL_OK;
}

// Needs no started controller; another FIFO or an absent model counts as empty.
uint32_t HAL_FDCAN_GetRxFifoFillLevel(FDCAN_HandleTypeDef* h, uint32_t fifo) {
  dev::Fdcan* m = model(h);
  return (m == nullptr || fifo != FDCAN_RX_FIFO0) ? 0u : m->rx_fill();
}

// An absent model gives 0, which a sender reads as a full queue.
uint32_t HAL_FDCAN_GetTxFifoFreeLevel(FDCAN_HandleTypeDef* h) {
  dev::Fdcan* m = model(h);
  return m == nullptr ? 0u : m->tx_free();
}

void HAL_FDCAN_IRQHandler(FDCAN_HandleTypeDef* h) {
  dev::Fdcan* m = model(h);
  if (m == nullptr) return;
  cpu().spend(hal::kCallCost);
  // Flags that are latched but not enabled are left alone and can still be seen later.
  const std::uint32_t pending = m->ir() & m->ie();
  // Cleared before the callback, so that a message arriving while it runs sets the flag anew
  // instead of being wiped out with the old one.
  m->clear_ir(pending);
  const std::uint32_t rx0 = pending & FDCAN_IT_LIST_RX_FIFO0;
  // Only the FIFO 0 flags lead to a callback; other enabled flags are just cleared.
  if (rx0 != 0 && h->RxFifo0Callback != nullptr) h->RxFifo0Callback(h, rx0);
  // Comes last, so that the interrupt line reflects the cleared flags and whatever the callback
  // has changed.
  m->update_irq();
}

}  // extern "C"
