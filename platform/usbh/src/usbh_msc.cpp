// The mass-storage class: Bulk-Only Transport (command block, data, status) and the SCSI
// commands that bring a unit up: INQUIRY, TEST UNIT READY (with REQUEST SENSE while it is not
// ready), READ CAPACITY. The class data lives on the C library heap for as long as the device is
// in the port.
#include <cstring>
#include <initializer_list>

#include "usbh_internal.h"
#include "usbh_msc.h"

namespace {

// Drives a storage device through the hooks in USBH_msc, which the host core calls. interface_init
// chooses the interface, allocates the class data and opens two bulk pipes; class_request then
// asks for the number of units and starts each in turn; interface_deinit gives it all back. SCSI
// commands go through command(), which shares one command wrapper, status wrapper and tag per
// device, so a command must end before the next begins. The calls block the host's thread until
// the device answers, times out or goes.
constexpr uint32_t kBulkTimeoutMs = 2000;
// With 100 ms between tries this makes about 3 seconds, plus the time the commands themselves
// take.
constexpr int kReadyTries = 30;  // a stick may take seconds to bring its flash up
constexpr uint32_t kReadyRetryMs = 100;
constexpr uint32_t kCbwSignature = 0x43425355U;
constexpr uint32_t kCswSignature = 0x53425355U;

// Failed means that the device refused the command but the transport is still in step, so more
// commands may follow. Error means that the exchange itself broke down, and start_unit gives up.
enum class Outcome { Passed, Failed, Error };

// Valid from the allocation in interface_init until interface_deinit sets the pointer to null.
MSC_HandleTypeDef* msc(USBH_HandleTypeDef* phost) {
  return static_cast<MSC_HandleTypeDef*>(phost->pActiveClassData);
}

// The top byte is cast before its shift, which would otherwise reach the sign bit of an int. The
// transport's wrappers are little-endian, while SCSI data is big-endian and goes through be32.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// current_interface is an index into Itf_Desc; class requests need the number the device gave
// itself.
uint8_t interface_number(USBH_HandleTypeDef* phost) {
  return phost->device.CfgDesc.Itf_Desc[phost->device.current_interface].bInterfaceNumber;
}

// After a command block the device did not take, or a status it garbled: the interface's reset
// and both endpoints cleared.
void reset_recovery(USBH_HandleTypeDef* phost, MSC_HandleTypeDef* h) {
  if (usbh::gone(phost)) return;
  USBH_DbgLog("MSC: reset recovery");
  // The reset comes first, then both halts are cleared. USBH_ClrFeature also puts the pipes back
  // to DATA0, so both ends start again in step.
  phost->Control.setup = USB_Setup_TypeDef{0x21U, 0xFFU, 0U, interface_number(phost), 0U};
  (void)USBH_CtlReq(phost, nullptr, 0U);
  (void)USBH_ClrFeature(phost, h->InEp);
  (void)USBH_ClrFeature(phost, h->OutEp);
}

// One command through Bulk-Only Transport.
Outcome command(USBH_HandleTypeDef* phost, uint8_t lun, const uint8_t* cb, uint8_t cb_length, uint8_t* data,
                uint16_t length, uint32_t* received) {
  MSC_HandleTypeDef* h = msc(phost);
  std::memset(h->cbw, 0, sizeof h->cbw);
  put_le32(h->cbw, kCbwSignature);
  // A new tag for each command; the status must return the same one, which exposes an answer left
  // over from an earlier command.
  put_le32(h->cbw + 4, ++h->tag);
  put_le32(h->cbw + 8, length);
  h->cbw[12] = 0x80U;  // every command here reads
  h->cbw[13] = lun;
  h->cbw[14] = cb_length;
  // The wrapper has 31 - 15 = 16 bytes for the command; the ones built here are 6 or 10 long, and
  // the rest stays zero.
  std::memcpy(h->cbw + 15, cb, cb_length);
  *received = 0;

  USBH_URBStateTypeDef st = USBH_BulkTransfer(phost, h->OutPipe, 0U, h->cbw, sizeof h->cbw, kBulkTimeoutMs);
  if (st != USBH_URB_DONE) {
    if (st == USBH_URB_STALL) reset_recovery(phost, h);
    return Outcome::Error;
  }
  if (length > 0) {
    // A stall here is not yet an error: the device ends the data early and still owes a status.
    // The halt is cleared, received stays 0 and the status is read as usual.
    st = USBH_BulkTransfer(phost, h->InPipe, 1U, data, length, kBulkTimeoutMs);
    if (st == USBH_URB_DONE) {
      *received = USBH_LL_GetLastXferSize(phost, h->InPipe);
    } else if (st != USBH_URB_STALL || USBH_ClrFeature(phost, h->InEp) != USBH_OK) {
      reset_recovery(phost, h);
      return Outcome::Error;
    }
  }
  st = USBH_BulkTransfer(phost, h->InPipe, 1U, h->csw, sizeof h->csw, kBulkTimeoutMs);
  // One more read is allowed after a stalled status; a second stall leads to the reset recovery.
  if (st == USBH_URB_STALL && USBH_ClrFeature(phost, h->InEp) == USBH_OK) {
    st = USBH_BulkTransfer(phost, h->InPipe, 1U, h->csw, sizeof h->csw, kBulkTimeoutMs);
  }
  // The status counts only if it has all 13 bytes, the signature, this command's tag and a result
  // of 0 or 1; anything else means that the two sides are out of step.
  if (st != USBH_URB_DONE || USBH_LL_GetLastXferSize(phost, h->InPipe) != sizeof h->csw ||
      le32(h->csw) != kCswSignature || le32(h->csw + 4) != h->tag || h->csw[12] > 1U) {
    if (st == USBH_URB_DONE) USBH_DbgLog("MSC: invalid status wrapper");
    reset_recovery(phost, h);
    return Outcome::Error;
  }
  return h->csw[12] == 0U ? Outcome::Passed : Outcome::Failed;
}

// Writes n + 1 bytes, which is why the text fields are one longer than in the SCSI data: 9 for 8,
// 17 for 16 and 5 for 4.
void copy_text(uint8_t* out, const uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = in[i] >= 0x20 && in[i] < 0x7F ? in[i] : '?';
  out[n] = '\0';
}

// Brings one unit up; false when it does not come up (the reason is on the console).
bool start_unit(USBH_HandleTypeDef* phost, uint8_t lun) {
  MSC_HandleTypeDef* h = msc(phost);
  MSC_LUNTypeDef& u = h->unit[lun];
  uint32_t got = 0;

  const uint8_t inquiry[6] = {0x12U, 0U, 0U, 0U, 36U, 0U};
  if (command(phost, lun, inquiry, 6, h->data, 36U, &got) != Outcome::Passed || got < 36U) {
    USBH_ErrLog("MSC: INQUIRY failed on LUN #%u", lun);
    return false;
  }
  // The first byte holds two values: 0x65 gives qualifier 3 and device type 5.
  u.inquiry.PeripheralQualifier = h->data[0] >> 5;
  u.inquiry.DeviceType = h->data[0] & 0x1FU;
  u.inquiry.RemovableMedia = (h->data[1] & 0x80U) != 0 ? 1U : 0U;
  copy_text(u.inquiry.vendor_id, h->data + 8, 8);
  copy_text(u.inquiry.product_id, h->data + 16, 16);
  copy_text(u.inquiry.revision_id, h->data + 32, 4);

  for (int attempt = 0; attempt < kReadyTries && !u.ready; ++attempt) {
    const uint8_t tur[6] = {0x00U, 0U, 0U, 0U, 0U, 0U};
    const Outcome o = command(phost, lun, tur, 6, nullptr, 0U, &got);
    if (o == Outcome::Error) return false;
    if (o == Outcome::Passed) {
      u.ready = 1U;
      break;
    }
    const uint8_t sense[6] = {0x03U, 0U, 0U, 0U, 18U, 0U};
    // Asking for the sense data also lets the device drop a pending condition, such as the one
    // after a reset, that would fail the next try. At least 14 bytes are needed because
    // h->data[13] is read; if this fails, the last sense stays.
    if (command(phost, lun, sense, 6, h->data, 18U, &got) == Outcome::Passed && got >= 14U) {
      u.sense = SCSI_SenseTypeDef{static_cast<uint8_t>(h->data[2] & 0x0FU), h->data[12], h->data[13]};
    }
    osDelay(kReadyRetryMs);
    if (usbh::gone(phost)) return false;
  }
  if (!u.ready) {
    USBH_UsrLog("MSC Device NOT ready");
    USBH_DbgLog("MSC: LUN #%u sense key %xh, ASC %xh, ASCQ %xh", lun, u.sense.key, u.sense.asc, u.sense.ascq);
    return false;
  }

  const uint8_t capacity[10] = {0x25U, 0U, 0U, 0U, 0U, 0U, 0U, 0U, 0U, 0U};
  if (command(phost, lun, capacity, 10, h->data, 8U, &got) != Outcome::Passed || got < 8U) {
    USBH_ErrLog("MSC: READ CAPACITY failed on LUN #%u", lun);
    return false;
  }
  // The device reports its last block, not the count, and the sum is done in 64 bits: 0xFFFFFFFF +
  // 1 would wrap to 0 in 32. A last block of 15999999 means 16000000 blocks, or 8192000000 bytes
  // at 512 each.
  const uint64_t blocks = static_cast<uint64_t>(be32(h->data)) + 1U;
  const uint32_t block_size = be32(h->data + 4);
  u.capacity.block_nbr = static_cast<uint32_t>(blocks > 0xFFFFFFFFU ? 0xFFFFFFFFU : blocks);
  u.capacity.block_size = static_cast<uint16_t>(block_size);
  // The whole size in bytes: a 32-bit product would wrap for any stick of 4 GiB or more.
  USBH_UsrLog("MSC Device capacity : %llu Bytes", static_cast<unsigned long long>(blocks * block_size));
  return true;
}

void notify(USBH_HandleTypeDef* phost, uint8_t event) {
  if (phost->pUser != nullptr) phost->pUser(phost, event);
}

USBH_StatusTypeDef interface_init(USBH_HandleTypeDef* phost) {
  const uint8_t itf = USBH_FindInterface(phost, phost->pActiveClass->ClassCode, MSC_TRANSPARENT, MSC_BOT);
  if (itf == 0xFFU) {
    USBH_DbgLog("Cannot Find the interface for %s class.", phost->pActiveClass->Name);
    return USBH_FAIL;
  }
  if (USBH_SelectInterface(phost, itf) != USBH_OK) return USBH_FAIL;
  auto* h = static_cast<MSC_HandleTypeDef*>(USBH_malloc(sizeof(MSC_HandleTypeDef)));
  // Stored before the checks that may still fail, so interface_deinit finds the data and frees it
  // after a partial start too.
  phost->pActiveClassData = h;
  if (h == nullptr) {
    USBH_DbgLog("Cannot allocate memory for MSC Handle");
    return USBH_FAIL;
  }
  // The zeros carry meaning: endpoint 0 is "not found", pipe 0 is "not allocated" and ready 0 is
  // "not up yet".
  USBH_memset(h, 0, sizeof *h);
  const USBH_InterfaceDescTypeDef& d = phost->device.CfgDesc.Itf_Desc[itf];
  const uint8_t n = d.bNumEndpoints < USBH_MAX_NUM_ENDPOINTS ? d.bNumEndpoints : USBH_MAX_NUM_ENDPOINTS;
  for (uint8_t i = 0; i < n; ++i) {
    const USBH_EpDescTypeDef& e = d.Ep_Desc[i];
    if ((e.bmAttributes & 0x03U) != USBH_EP_BULK) continue;
    if ((e.bEndpointAddress & USB_EP_DIR_MSK) != 0) {
      h->InEp = e.bEndpointAddress;
      // Bits 0 to 10 hold the packet size; the bits above them have other uses.
      h->InEpSize = e.wMaxPacketSize & 0x7FFU;
    } else {
      h->OutEp = e.bEndpointAddress;
      h->OutEpSize = e.wMaxPacketSize & 0x7FFU;
    }
  }
  // A full-speed bulk endpoint moves 8 to 64 bytes per packet.
  if (h->InEp == 0U || h->OutEp == 0U || h->InEpSize < 8U || h->InEpSize > 64U || h->OutEpSize < 8U ||
      h->OutEpSize > 64U) {
    USBH_ErrLog("MSC: no usable bulk endpoints");
    return USBH_FAIL;
  }
  h->OutPipe = USBH_AllocPipe(phost, h->OutEp);
  h->InPipe = USBH_AllocPipe(phost, h->InEp);
  if (h->OutPipe == 0xFFU || h->InPipe == 0xFFU) return USBH_FAIL;
  (void)USBH_OpenPipe(phost, h->OutPipe, h->OutEp, phost->device.address, phost->device.speed, USB_EP_TYPE_BULK,
                      h->OutEpSize);
  (void)USBH_OpenPipe(phost, h->InPipe, h->InEp, phost->device.address, phost->device.speed, USB_EP_TYPE_BULK,
                      h->InEpSize);
  // The device's bulk endpoints start at DATA0 after its configuration.
  usbh::start_at_data0(phost, h->InPipe);
  usbh::start_at_data0(phost, h->OutPipe);
  return USBH_OK;
}

USBH_StatusTypeDef interface_deinit(USBH_HandleTypeDef* phost) {
  auto* h = static_cast<MSC_HandleTypeDef*>(phost->pActiveClassData);
  if (h == nullptr) return USBH_OK;
  for (uint8_t pipe : {h->OutPipe, h->InPipe}) {
    // Pipe 0 belongs to endpoint 0, which enumerate() allocates first, so a 0 here means that the
    // class never got that pipe.
    if (pipe != 0U && pipe != 0xFFU) {
      (void)USBH_ClosePipe(phost, pipe);
      (void)USBH_FreePipe(phost, pipe);
    }
  }
  USBH_free(h);
  phost->pActiveClassData = nullptr;
  return USBH_OK;
}

USBH_StatusTypeDef class_request(USBH_HandleTypeDef* phost) {
  MSC_HandleTypeDef* h = msc(phost);
  phost->Control.setup = USB_Setup_TypeDef{0xA1U, 0xFEU, 0U, interface_number(phost), 1U};
  const USBH_StatusTypeDef st = USBH_CtlReq(phost, h->data, 1U);
  if (st == USBH_OK && phost->Control.length == 1U && h->data[0] <= 15U) {
    h->max_lun = h->data[0];
  } else if (st == USBH_NOT_SUPPORTED || st == USBH_OK) {
    h->max_lun = 0;  // a device with one unit may stall the request
  } else {
    return USBH_FAIL;
  }
  // The device reports its highest unit number: 0 means one unit, and 3 means four, of which
  // MAX_SUPPORTED_LUN lets two start.
  const uint32_t units = h->max_lun + 1U < MAX_SUPPORTED_LUN ? h->max_lun + 1U : MAX_SUPPORTED_LUN;
  for (uint8_t lun = 0; lun < units; ++lun) {
    const bool up = start_unit(phost, lun);
    // Checked before the callback: an unplug is reported by disconnected(), not as a unit that
    // failed.
    if (usbh::gone(phost)) return USBH_FAIL;
    h->unit[lun].error = up ? 0U : 1U;
    notify(phost, up ? HOST_USER_CLASS_ACTIVE : HOST_USER_UNRECOVERED_ERROR);
  }
  return USBH_OK;
}

USBH_StatusTypeDef process(USBH_HandleTypeDef*) { return USBH_OK; }
USBH_StatusTypeDef sof_process(USBH_HandleTypeDef*) { return USBH_OK; }

}  // namespace

extern "C" {

// Holds nothing about a particular device; that state hangs on the host handle's pActiveClassData.
USBH_ClassTypeDef USBH_msc = {"MSC", USB_MSC_CLASS, interface_init, interface_deinit, class_request,
                              process,  sof_process,  nullptr};

}  // extern "C"
