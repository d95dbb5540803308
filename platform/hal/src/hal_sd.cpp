// SD card on SDMMC1: identification, bus width, card state and information, DMA block
// transfers and their interrupt handler, forwarded to the controller model and, through it, to
// the card in the slot.
#include <cstring>

#include "devices/sdmmc.h"
#include "hal_internal.h"

using hal::cpu;

extern "C" {

// Carries the SD command sequence out against the controller model, with the handle as shared
// state. HAL_SD_Init runs the MSP hook, then HAL_SD_InitCard identifies the card and fills SdCard,
// and HAL_SD_ConfigWideBusOperation widens the bus if asked. Transfers depend on what
// identification stored: card type, relative address and block count. start_transfer takes the
// handle from READY to BUSY and notes the direction in Context; HAL_SD_IRQHandler reads Context
// back, returns the handle to READY and runs the program's callback.
SDMMC_TypeDef bt_sdmmc1 = {1};

// Weak defaults let the program link without these hooks; a strong definition of the same name in
// the program replaces them.
__attribute__((weak)) void HAL_SD_MspInit(SD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_SD_MspDeInit(SD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_SD_TxCpltCallback(SD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_SD_RxCpltCallback(SD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_SD_ErrorCallback(SD_HandleTypeDef* h) { (void)h; }
__attribute__((weak)) void HAL_SD_AbortCallback(SD_HandleTypeDef* h) { (void)h; }

}  // extern "C"

namespace {

constexpr uint32_t kInitClockHz = 400000;      // identification clock
constexpr uint32_t kNormalSpeedHz = 25000000;  // default-speed cards
constexpr uint32_t kDataTimeoutClocks = 0xFFFFFFFFu;
constexpr uint32_t kMaxVoltTrials = 0xFFFF;
constexpr uint32_t kCheckPattern = 0x1AA;
constexpr uint32_t kOcrReady = 1u << 31;
constexpr uint32_t kOcrCcs = 1u << 30;
constexpr uint32_t kAcmd41Arg = 0x80100000u;  // 3.2 to 3.3 V window, with HCS when set below
// R1 bits that mean the command failed.
constexpr uint32_t kR1Errors = 0xFDFFE008u;
constexpr uint32_t kR1OutOfRange = 1u << 31;
constexpr uint32_t kR1AddressError = 1u << 30;
constexpr uint32_t kR1IllegalCmd = 1u << 22;

// Null for a null handle as well as for another instance, so callers need a single check before
// they touch the handle.
dev::Sdmmc* model(const SD_HandleTypeDef* h) {
  if (h == nullptr || h->Instance != SDMMC1) return nullptr;
  return hal::model<dev::Sdmmc, "SDMMC1">();
}

// One command: the bus time of the exchange and the driver's register work.
dev::SdResponse cmd(dev::Sdmmc& m, uint8_t index, uint32_t arg) {
  sim::Time took = 0;
  dev::SdResponse r = m.command(index, arg, &took);
  // The exchange is charged before the response is handed back, so the caller resumes with
  // simulated time already past it.
  cpu().spend(took + hal::kCallCost);
  return r;
}

// Turns an R1 answer into one driver error, and silence into a time-out. The order decides when
// several bits are set: a range or address error hides an illegal command. A status of 0x900 has
// no bit in the mask and gives no error; 0x00400000 gives the illegal command error.
uint32_t r1_error(const dev::SdResponse& r) {
  if (!r.answered) return HAL_SD_ERROR_CMD_RSP_TIMEOUT;
  const uint32_t e = r.r[0] & kR1Errors;
  if (e == 0) return HAL_SD_ERROR_NONE;
  if (e & (kR1OutOfRange | kR1AddressError)) return HAL_SD_ERROR_ADDR_OUT_OF_RANGE;
  if (e & kR1IllegalCmd) return HAL_SD_ERROR_ILLEGAL_CMD;
  return HAL_SD_ERROR_GENERAL_UNKNOWN_ERR;
}

// Bits [hi, hi - width + 1] of a 128-bit register held most significant word first.
uint32_t field(const std::array<uint32_t, 4>& r, int hi, int width) {
  uint32_t v = 0;
  // Goes from the top bit down, so a field may straddle two words. For hi 73 and width 12 it
  // starts at bit 73, which is bit 9 of r[1], and ends at bit 62, which is bit 30 of r[2].
  for (int i = width - 1; i >= 0; --i) {
    const int bit = hi - width + 1 + i;
    v = (v << 1) | ((r[3 - bit / 32] >> (bit % 32)) & 1u);
  }
  return v;
}

// Smallest divider that is slow enough, starting at 1. A 200 MHz kernel clock gives 250 for 400
// kHz and 4 for 25 MHz. `hz` must not be zero, or the loop condition keeps holding.
uint32_t divider_for(const dev::Sdmmc& m, uint32_t hz) {
  // The divider that keeps the card clock at or below `hz`: kernel / (2 div).
  const double kernel = m.kernel_clock_hz();
  uint32_t div = 1;
  while (kernel / (2.0 * div) > hz) ++div;
  return div;
}

void transfer_clock(SD_HandleTypeDef* h, dev::Sdmmc& m) {
  // Divider 0 asks the driver to choose: the fastest clock a default-speed card takes.
  m.set_clock_divider(h->Init.ClockDiv != 0 ? h->Init.ClockDiv : divider_for(m, kNormalSpeedHz));
}

// Common exit for a failed command sequence: the error is added to those already recorded, and the
// handle goes back to READY so that the next call is not refused as busy.
HAL_StatusTypeDef fail(SD_HandleTypeDef* h, uint32_t error) {
  h->ErrorCode = h->ErrorCode | (error);
  h->State = HAL_SD_STATE_READY;
  h->Context = SD_CONTEXT_NONE;
  return HAL_ERROR;
}

void decode_csd(SD_HandleTypeDef* h, const std::array<uint32_t, 4>& csd) {
  HAL_SD_CardInfoTypeDef& c = h->SdCard;
  c.Class = field(csd, 95, 12);
  const uint32_t read_bl_len = field(csd, 83, 4);
  // Structure 0 is the standard capacity layout, where size and multiplier are separate. With
  // c_size 4095, mult 7 and read_bl_len 10 there are 4096 * 512 = 2097152 blocks of 1024 bytes,
  // hence 4194304 logical blocks of 512.
  if (field(csd, 127, 2) == 0) {
    const uint32_t c_size = field(csd, 73, 12);
    const uint32_t mult = field(csd, 49, 3);
    c.BlockNbr = (c_size + 1) * (1u << (mult + 2));
    c.BlockSize = 1u << read_bl_len;
    c.LogBlockNbr = c.BlockNbr * (c.BlockSize / 512u);
    c.LogBlockSize = 512;
  } else {
    // Here the size counts units of 1024 blocks of 512 bytes: c_size 15159 gives 15160 * 1024 =
    // 15523840 blocks.
    const uint32_t c_size = field(csd, 69, 22);
    c.BlockNbr = (c_size + 1) * 1024u;
    c.BlockSize = 512;
    c.LogBlockNbr = c.BlockNbr;
    c.LogBlockSize = 512;
  }
}

HAL_StatusTypeDef start_transfer(SD_HandleTypeDef* h, bool read, uint8_t* dst, const uint8_t* src,
                                 uint32_t block, uint32_t count) {
  dev::Sdmmc* m = model(h);
  if (m == nullptr || (read ? dst == nullptr : src == nullptr)) {
    if (h != nullptr) h->ErrorCode = h->ErrorCode | (HAL_SD_ERROR_PARAM);
    return HAL_ERROR;
  }
  // Refused before ErrorCode is cleared, so a transfer under way keeps its own errors.
  if (h->State != HAL_SD_STATE_READY) return HAL_BUSY;
  h->ErrorCode = HAL_SD_ERROR_NONE;
  // The sum is taken in 64 bits: in 32 bits, block 0xFFFFFFFF with a count of 2 would wrap to 1
  // and pass. State is still READY here, so a refusal needs no clean-up.
  if (count == 0 || uint64_t{block} + count > h->SdCard.LogBlockNbr) {
    h->ErrorCode = h->ErrorCode | (HAL_SD_ERROR_ADDR_OUT_OF_RANGE);
    return HAL_ERROR;
  }
  // State and Context are set before the data phase starts, because the interrupt handler works
  // out from Context which callback to run and whether to send a stop command.
  h->State = HAL_SD_STATE_BUSY;
  const bool multi = count > 1;
  if (read) {
    h->pRxBuffPtr = dst;
    h->RxXferSize = BLOCKSIZE * count;
    h->Context = SD_CONTEXT_DMA | (multi ? SD_CONTEXT_READ_MULTIPLE_BLOCK : SD_CONTEXT_READ_SINGLE_BLOCK);
  } else {
    h->pTxBuffPtr = const_cast<uint8_t*>(src);
    h->TxXferSize = BLOCKSIZE * count;
    h->Context = SD_CONTEXT_DMA | (multi ? SD_CONTEXT_WRITE_MULTIPLE_BLOCK : SD_CONTEXT_WRITE_SINGLE_BLOCK);
  }
  // Standard capacity cards take byte addresses.
  const uint32_t address = h->SdCard.CardType == CARD_SDHC_SDXC ? block : block * BLOCKSIZE;
  const uint8_t index = read ? (multi ? 18 : 17) : (multi ? 25 : 24);
  const dev::SdResponse r = cmd(*m, index, address);
  // Data movement starts only after the card has accepted the command; on a rejection fail()
  // undoes State and Context.
  if (const uint32_t e = r1_error(r); e != HAL_SD_ERROR_NONE) return fail(h, e);
  if (read) {
    m->start_dma_read(dst, count, kDataTimeoutClocks);
  } else {
    m->start_dma_write(src, count, kDataTimeoutClocks);
  }
  // OK means started, not finished: the handle stays BUSY until the interrupt handler sees the end
  // or an error, and the buffer must remain valid until then.
  return HAL_OK;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_SD_Init(SD_HandleTypeDef* h) {
  BT_HAL_CALL_FAIL_POINT("HAL_SD_Init");
  BT_HAL_FAIL_POINT();
  if (h == nullptr) return HAL_ERROR;
  // The MSP hook runs only from RESET. A failed identification leaves the handle READY, so a retry
  // skips the hook unless HAL_SD_DeInit comes first.
  if (h->State == HAL_SD_STATE_RESET) {
    h->Lock = HAL_UNLOCKED;
    HAL_SD_MspInit(h);
  }
  h->State = HAL_SD_STATE_BUSY;
  if (HAL_SD_InitCard(h) != HAL_OK) return HAL_ERROR;
  // Identification leaves the bus at one line, so that width needs no further commands.
  if (h->Init.BusWide != SDMMC_BUS_WIDE_1B && HAL_SD_ConfigWideBusOperation(h, h->Init.BusWide) != HAL_OK) {
    return HAL_ERROR;
  }
  h->ErrorCode = HAL_SD_ERROR_NONE;
  h->Context = SD_CONTEXT_NONE;
  h->State = HAL_SD_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SD_InitCard(SD_HandleTypeDef* h) {
  BT_HAL_FAIL_POINT();
  dev::Sdmmc* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  h->ErrorCode = HAL_SD_ERROR_NONE;
  // Forgets any earlier card. If identification fails before the CSD is decoded, LogBlockNbr stays
  // zero and start_transfer refuses every block.
  h->SdCard = HAL_SD_CardInfoTypeDef{};
  // Identification runs at 400 kHz on one data line, after 74 clocks of power-up.
  m->set_clock_divider(divider_for(*m, kInitClockHz));
  m->set_bus_width(1);
  // 74 clocks at 400 kHz take 185 us, so one millisecond covers them.
  cpu().spend(sim::kMs);

  (void)cmd(*m, 0, 0);
  const dev::SdResponse if_cond = cmd(*m, 8, kCheckPattern);
  // Version 1 cards do not answer CMD8; a version 2 card has to echo the pattern as well.
  const bool v2 = if_cond.answered && (if_cond.r[0] & 0xFFFu) == kCheckPattern;
  h->SdCard.CardVersion = v2 ? CARD_V2_X : CARD_V1_X;

  uint32_t ocr = 0;
  // The card reports busy until its power-up ends, so the query repeats up to the trial limit.
  // CMD41 is an application command and needs its own CMD55 each time round.
  for (uint32_t trial = 0;; ++trial) {
    if (trial >= kMaxVoltTrials) return fail(h, HAL_SD_ERROR_INVALID_VOLTRANGE);
    const dev::SdResponse app = cmd(*m, 55, 0);
    if (!app.answered) return fail(h, HAL_SD_ERROR_CMD_RSP_TIMEOUT);
    const dev::SdResponse op = cmd(*m, 41, kAcmd41Arg | (v2 ? kOcrCcs : 0));
    if (!op.answered) return fail(h, HAL_SD_ERROR_CMD_RSP_TIMEOUT);
    ocr = op.r[0];
    if (ocr & kOcrReady) break;
  }
  // The capacity bit means something only once the ready bit is set, hence the decision after the
  // loop.
  h->SdCard.CardType = (ocr & kOcrCcs) ? CARD_SDHC_SDXC : CARD_SDSC;

  if (!cmd(*m, 2, 0).answered) return fail(h, HAL_SD_ERROR_CMD_RSP_TIMEOUT);
  const dev::SdResponse rca = cmd(*m, 3, 0);
  if (!rca.answered) return fail(h, HAL_SD_ERROR_CMD_RSP_TIMEOUT);
  h->SdCard.RelCardAdd = rca.r[0] >> 16;
  // The CSD must be read before CMD7 selects the card, since CMD9 is taken only in stand-by.
  const dev::SdResponse csd = cmd(*m, 9, h->SdCard.RelCardAdd << 16);
  if (!csd.answered) return fail(h, HAL_SD_ERROR_CMD_RSP_TIMEOUT);
  decode_csd(h, csd.r);
  if (const uint32_t e = r1_error(cmd(*m, 7, h->SdCard.RelCardAdd << 16)); e != HAL_SD_ERROR_NONE) {
    return fail(h, e);
  }
  if (const uint32_t e = r1_error(cmd(*m, 16, BLOCKSIZE)); e != HAL_SD_ERROR_NONE) return fail(h, e);
  transfer_clock(h, *m);
  h->State = HAL_SD_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SD_DeInit(SD_HandleTypeDef* h) {
  if (h == nullptr) return HAL_ERROR;
  h->State = HAL_SD_STATE_BUSY;
  HAL_SD_MspDeInit(h);
  h->ErrorCode = HAL_SD_ERROR_NONE;
  // RESET makes the next HAL_SD_Init run the MSP hook again.
  h->State = HAL_SD_STATE_RESET;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SD_ConfigWideBusOperation(SD_HandleTypeDef* h, uint32_t WideMode) {
  BT_HAL_CALL_FAIL_POINT("HAL_SD_ConfigWideBusOperation");
  BT_HAL_FAIL_POINT();
  dev::Sdmmc* m = model(h);
  if (m == nullptr) return HAL_ERROR;
  h->State = HAL_SD_STATE_BUSY;
  const uint32_t rca = h->SdCard.RelCardAdd << 16;
  if (WideMode == SDMMC_BUS_WIDE_8B) return fail(h, HAL_SD_ERROR_UNSUPPORTED_FEATURE);
  if (WideMode != SDMMC_BUS_WIDE_4B && WideMode != SDMMC_BUS_WIDE_1B) return fail(h, HAL_SD_ERROR_PARAM);
  if (WideMode == SDMMC_BUS_WIDE_4B) {
    // The card's SCR says which widths it takes.
    if (const uint32_t e = r1_error(cmd(*m, 55, rca)); e != HAL_SD_ERROR_NONE) return fail(h, e);
    // CMD51 is an application command too, so it must directly follow the CMD55 above.
    if (const uint32_t e = r1_error(cmd(*m, 51, 0)); e != HAL_SD_ERROR_NONE) return fail(h, e);
    uint8_t scr[8] = {};
    sim::Time took = 0;
    const bool got = m->read_polled(scr, sizeof scr, &took);
    cpu().spend(took + hal::kCallCost);
    if (!got) return fail(h, HAL_SD_ERROR_DATA_TIMEOUT);
    // Bit 2 of the second SCR byte announces the four-line bus: 0x05 passes, 0x01 is refused.
    if ((scr[1] & 0x04u) == 0) return fail(h, HAL_SD_ERROR_REQUEST_NOT_APPLICABLE);
  }
  if (const uint32_t e = r1_error(cmd(*m, 55, rca)); e != HAL_SD_ERROR_NONE) return fail(h, e);
  if (const uint32_t e = r1_error(cmd(*m, 6, WideMode == SDMMC_BUS_WIDE_4B ? 2 : 0)); e != HAL_SD_ERROR_NONE) {
    return fail(h, e);
  }
  // The controller changes width only after the card has accepted its own change, so both ends
  // agree on the number of lines.
  m->set_bus_width(WideMode == SDMMC_BUS_WIDE_4B ? 4 : 1);
  transfer_clock(h, *m);
  if (const uint32_t e = r1_error(cmd(*m, 16, BLOCKSIZE)); e != HAL_SD_ERROR_NONE) return fail(h, e);
  h->State = HAL_SD_STATE_READY;
  return HAL_OK;
}

HAL_SD_CardStateTypeDef HAL_SD_GetCardState(SD_HandleTypeDef* h) {
  dev::Sdmmc* m = model(h);
  if (m == nullptr) return 0;
  const dev::SdResponse r = cmd(*m, 13, h->SdCard.RelCardAdd << 16);
  if (!r.answered) {
    h->ErrorCode = h->ErrorCode | (HAL_SD_ERROR_CMD_RSP_TIMEOUT);
    return 0;
  }
  // Bits 12 to 9 of the status hold the card state: 0x900 gives 4, the transfer state. Zero is
  // also what a missing model or a silent card returns.
  return (r.r[0] >> 9) & 0x0Fu;
}

HAL_StatusTypeDef HAL_SD_GetCardInfo(SD_HandleTypeDef* h, HAL_SD_CardInfoTypeDef* info) {
  if (h == nullptr || info == nullptr) return HAL_ERROR;
  *info = h->SdCard;
  cpu().spend(hal::kRegisterCost);
  return HAL_OK;
}

HAL_SD_StateTypeDef HAL_SD_GetState(SD_HandleTypeDef* h) { return h->State; }
uint32_t HAL_SD_GetError(SD_HandleTypeDef* h) { return h->ErrorCode; }

HAL_StatusTypeDef HAL_SD_ReadBlocks_DMA(SD_HandleTypeDef* h, uint8_t* pData, uint32_t BlockAdd,
                                        uint32_t NumberOfBlocks) {
  BT_HAL_CALL_FAIL_POINT("HAL_SD_ReadBlocks_DMA");
  return start_transfer(h, true, pData, nullptr, BlockAdd, NumberOfBlocks);
}

HAL_StatusTypeDef HAL_SD_WriteBlocks_DMA(SD_HandleTypeDef* h, const uint8_t* pData, uint32_t BlockAdd,
                                         uint32_t NumberOfBlocks) {
  return start_transfer(h, false, nullptr, pData, BlockAdd, NumberOfBlocks);
}

void HAL_SD_IRQHandler(SD_HandleTypeDef* h) {
  dev::Sdmmc* m = model(h);
  if (m == nullptr) return;
  const uint32_t status = m->status();
  const uint32_t context = h->Context;
  const bool multi = (context & (SD_CONTEXT_READ_MULTIPLE_BLOCK | SD_CONTEXT_WRITE_MULTIPLE_BLOCK)) != 0;
  const bool reading = (context & (SD_CONTEXT_READ_SINGLE_BLOCK | SD_CONTEXT_READ_MULTIPLE_BLOCK)) != 0;
  if (status & dev::Sdmmc::kDataEnd) {
    m->clear(dev::Sdmmc::kDataEnd);
    if (multi) {
      // A multiple-block transfer is open-ended for the card until CMD12 stops it. If the stop
      // fails, the program gets the error callback instead of a completion, although the data
      // phase ended.
      if (const uint32_t e = r1_error(cmd(*m, 12, 0)); e != HAL_SD_ERROR_NONE) {
        h->ErrorCode = h->ErrorCode | (e);
        h->State = HAL_SD_STATE_READY;
        h->Context = SD_CONTEXT_NONE;
        HAL_SD_ErrorCallback(h);
        return;
      }
    }
    // The handle is READY before the callback runs, so the callback can start the next transfer
    // itself.
    h->State = HAL_SD_STATE_READY;
    h->Context = SD_CONTEXT_NONE;
    if (reading) {
      HAL_SD_RxCpltCallback(h);
    } else {
      HAL_SD_TxCpltCallback(h);
    }
    return;
  }
  if (status & (dev::Sdmmc::kDataCrcFail | dev::Sdmmc::kDataTimeout)) {
    m->clear(dev::Sdmmc::kDataCrcFail | dev::Sdmmc::kDataTimeout);
    // If both flags stand, the CRC failure is the one reported.
    h->ErrorCode = h->ErrorCode | ((status & dev::Sdmmc::kDataCrcFail) ? HAL_SD_ERROR_DATA_CRC_FAIL : HAL_SD_ERROR_DATA_TIMEOUT);
    // The transfer is over for the controller: stop the card as well.
    (void)cmd(*m, 12, 0);
    h->State = HAL_SD_STATE_READY;
    h->Context = SD_CONTEXT_NONE;
    HAL_SD_ErrorCallback(h);
  }
}

}  // extern "C"
