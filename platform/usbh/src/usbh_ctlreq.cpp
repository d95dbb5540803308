// Control transfers on endpoint 0, the standard requests and the enumeration of a device: its
// descriptors are what the device says they are, so every length and count is checked before it
// is used.
#include <cstring>

#include "usbh_internal.h"

namespace {

// Carries requests over endpoint 0 and uses them to take a device from its default address to a
// running class. A request is put in phost->Control.setup, and USBH_CtlReq then runs its setup,
// data and status stages, blocking in usbh::wait_urb. The byte count stays in Control.length until
// the next request, so enumerate() checks it after each read. Raw bytes land in dev.Data and
// dev.CfgDesc_Raw and are parsed into DevDesc and CfgDesc, which start_class and the class drivers
// read. Control holds one request at a time, so requests must not overlap.
constexpr uint32_t kControlTimeoutMs = 1000;
constexpr int kSetupTries = 3;
constexpr uint32_t kSetAddressRecoveryMs = 2;

// One stage of a control transfer on `pipe`: data stages and status stages start with DATA1.
USBH_URBStateTypeDef stage(USBH_HandleTypeDef* phost, uint8_t pipe, bool in, uint8_t token, uint8_t* buff,
                           uint16_t length) {
  for (;;) {
    // Set again on each pass, so a repeated OUT also starts with DATA1. A SETUP token is left out
    // because USB sends it as DATA0.
    if (token == USBH_PID_DATA) (void)USBH_LL_SetToggle(phost, pipe, 1U);
    if (USBH_LL_SubmitURB(phost, pipe, in ? 1U : 0U, USBH_EP_CONTROL, token, buff, length, 0U) != USBH_OK) {
      return USBH_URB_ERROR;
    }
    const USBH_URBStateTypeDef st = usbh::wait_urb(phost, pipe, kControlTimeoutMs);
    // A NAKed OUT goes again at the next frame.
    if (st == USBH_URB_NOTREADY && !in && !usbh::gone(phost)) {
      osDelay(1);
      continue;
    }
    return st;
  }
}

USBH_StatusTypeDef request(USBH_HandleTypeDef* phost, uint8_t type, uint8_t req, uint16_t value, uint16_t index,
                           uint8_t* buff, uint16_t length) {
  phost->Control.setup = USB_Setup_TypeDef{type, req, value, index, length};
  return USBH_CtlReq(phost, buff, length);
}

// The high byte of value is the descriptor type and the low byte its index: 0x0302 asks for string
// 2. Strings also need a language, here 0x0409 (US English); the other types take 0.
USBH_StatusTypeDef get_descriptor(USBH_HandleTypeDef* phost, uint16_t value, uint8_t* buff, uint16_t length) {
  const uint16_t language = (value >> 8) == 3 ? 0x0409U : 0U;
  return request(phost, 0x80U, 6U, value, language, buff, length);
}

// A pipe keeps the address and packet size it was opened with. enumerate() therefore calls this
// again after it learns endpoint 0's packet size and after the device changes its address.
void open_control_pipes(USBH_HandleTypeDef* phost) {
  USBH_CtrlTypeDef& c = phost->Control;
  (void)USBH_OpenPipe(phost, c.pipe_in, 0x80U, phost->device.address, phost->device.speed, USBH_EP_CONTROL, c.pipe_size);
  (void)USBH_OpenPipe(phost, c.pipe_out, 0x00U, phost->device.address, phost->device.speed, USBH_EP_CONTROL, c.pipe_size);
}

// Reads byte by byte, so p may be unaligned: the bytes 0x12 0x01 give 0x0112.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads up to b[17], so the caller must have checked that all 18 bytes arrived.
void parse_device(USBH_DevDescTypeDef& d, const uint8_t* b) {
  d.bLength = b[0];
  d.bDescriptorType = b[1];
  d.bcdUSB = le16(b + 2);
  d.bDeviceClass = b[4];
  d.bDeviceSubClass = b[5];
  d.bDeviceProtocol = b[6];
  d.bMaxPacketSize = b[7];
  d.idVendor = le16(b + 8);
  d.idProduct = le16(b + 10);
  d.bcdDevice = le16(b + 12);
  d.iManufacturer = b[14];
  d.iProduct = b[15];
  d.iSerialNumber = b[16];
  d.bNumConfigurations = b[17];
}

// The configuration with its interfaces and their endpoints; NOT_SUPPORTED (with the reason on
// the console) when the bytes are not a configuration this host can use.
USBH_StatusTypeDef parse_configuration(USBH_CfgDescTypeDef& cfg, const uint8_t* b, uint16_t got) {
  // Entries the descriptor does not fill stay zero, also when an earlier attempt had filled them.
  std::memset(&cfg, 0, sizeof cfg);
  cfg.bLength = b[0];
  cfg.bDescriptorType = b[1];
  cfg.wTotalLength = le16(b + 2);
  cfg.bNumInterfaces = b[4];
  cfg.bConfigurationValue = b[5];
  cfg.iConfiguration = b[6];
  cfg.bmAttributes = b[7];
  cfg.bMaxPower = b[8];
  // wTotalLength comes from this second read and may differ from the first one. Once it is no more
  // than the bytes received, the walk below can use it as its limit.
  if (got < cfg.wTotalLength) {
    USBH_ErrLog("Configuration descriptor: %u of %u bytes", got, cfg.wTotalLength);
    return USBH_NOT_SUPPORTED;
  }
  if (cfg.bNumInterfaces == 0 || cfg.bNumInterfaces > USBH_MAX_NUM_INTERFACES) {
    USBH_ErrLog("Number of Interfaces exceeds USBH_MAX_NUM_INTERFACES (%u)", cfg.bNumInterfaces);
    return USBH_NOT_SUPPORTED;
  }
  // -1 means that no interface has been seen yet; an endpoint descriptor that comes before the
  // first one is skipped.
  int itf = -1;
  uint8_t ep = 0;
  bool alternate = false;  // endpoints of alternate settings are not ours
  for (uint16_t pos = cfg.bLength; pos < cfg.wTotalLength;) {
    const uint8_t len = b[pos];
    // With one byte left there is no type byte to read; type becomes 0 and the length check below
    // refuses the descriptor.
    const uint8_t type = pos + 1 < cfg.wTotalLength ? b[pos + 1] : 0;
    // A length below 2 could leave pos standing still. With a total of 32, a descriptor at byte 25
    // may be 7 bytes long (25 + 7 = 32) but not 9. Interfaces need 9 bytes and endpoints 7,
    // because the code below reads that far.
    if (len < 2 || pos + len > cfg.wTotalLength || (type == 4 && len < 9) || (type == 5 && len < 7)) {
      USBH_ErrLog("Descriptor of length %u at byte %u of the configuration", len, pos);
      return USBH_NOT_SUPPORTED;
    }
    if (type == 4) {
      alternate = b[pos + 3] != 0;
      if (!alternate) {
        // Counts the interfaces found, whatever bNumInterfaces claims, so the index stays inside
        // Itf_Desc. The index follows the order of the descriptors, not bInterfaceNumber.
        if (++itf >= static_cast<int>(USBH_MAX_NUM_INTERFACES)) {
          USBH_ErrLog("Number of Interfaces exceeds USBH_MAX_NUM_INTERFACES (%d)", itf + 1);
          return USBH_NOT_SUPPORTED;
        }
        USBH_InterfaceDescTypeDef& d = cfg.Itf_Desc[itf];
        d.bLength = len;
        d.bDescriptorType = type;
        d.bInterfaceNumber = b[pos + 2];
        d.bAlternateSetting = b[pos + 3];
        d.bNumEndpoints = b[pos + 4];
        d.bInterfaceClass = b[pos + 5];
        d.bInterfaceSubClass = b[pos + 6];
        d.bInterfaceProtocol = b[pos + 7];
        d.iInterface = b[pos + 8];
        ep = 0;
      }
    } else if (type == 5 && !alternate && itf >= 0 && ep < USBH_MAX_NUM_ENDPOINTS) {
      // Endpoints beyond USBH_MAX_NUM_ENDPOINTS are skipped, while bNumEndpoints keeps the
      // device's own number. Whoever loops over Ep_Desc has to limit the count.
      USBH_EpDescTypeDef& e = cfg.Itf_Desc[itf].Ep_Desc[ep++];
      e.bLength = len;
      e.bDescriptorType = type;
      e.bEndpointAddress = b[pos + 2];
      e.bmAttributes = b[pos + 3];
      e.wMaxPacketSize = le16(b + pos + 4);
      e.bInterval = b[pos + 6];
    }
    pos = static_cast<uint16_t>(pos + len);
  }
  if (itf < 0) {
    USBH_ErrLog("Configuration without an interface");
    return USBH_NOT_SUPPORTED;
  }
  return USBH_OK;
}

// A string descriptor as text (characters outside ASCII as '?'), or "N/A".
void string_text(const uint8_t* b, uint16_t got, char* out, std::size_t size) {
  std::size_t n = 0;
  if (got >= 2 && b[1] == 3) {
    // Uses the smaller of the length the descriptor claims and the bytes received. The bytes 06 03
    // 55 00 42 00 give "UB"; the loop stops one short of size to leave room for the terminator.
    const uint16_t len = b[0] < got ? b[0] : got;
    for (uint16_t i = 2; i + 1 < len && n + 1 < size; i = static_cast<uint16_t>(i + 2)) {
      const uint16_t ch = le16(b + i);
      out[n++] = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    }
  }
  if (n == 0) std::strncpy(out, "N/A", size);
  else out[n] = '\0';
}

void log_string(USBH_HandleTypeDef* phost, uint8_t index, const char* what) {
  char text[64];
  std::strcpy(text, "N/A");
  // Index 0 means that the device has no such string. A request for 255 bytes covers the longest
  // descriptor, as its length is a single byte. A failure leaves "N/A" and does not stop the
  // enumeration.
  if (index != 0 && get_descriptor(phost, static_cast<uint16_t>(0x0300U | index), phost->device.Data, 0xFFU) == USBH_OK) {
    string_text(phost->device.Data, phost->Control.length, text, sizeof text);
  }
  USBH_UsrLog("%s : %s", what, text);
}

void notify(USBH_HandleTypeDef* phost, uint8_t event) {
  if (phost->pUser != nullptr) phost->pUser(phost, event);
}

}  // namespace

extern "C" {

// Control.setup must be filled before the call. NOT_SUPPORTED means that the device stalled the
// data or status stage, FAIL covers the other errors, time-outs and unplugs.
USBH_StatusTypeDef USBH_CtlReq(USBH_HandleTypeDef* phost, uint8_t* buff, uint16_t length) {
  USBH_CtrlTypeDef& c = phost->Control;
  const USB_Setup_TypeDef& s = c.setup;
  // Multi-byte fields go out low byte first. The length sent is the parameter, not setup's own
  // field: 18 becomes 0x12 0x00.
  uint8_t packet[USBH_SETUP_PKT_SIZE] = {s.bmRequestType,
                                         s.bRequest,
                                         static_cast<uint8_t>(s.wValue),
                                         static_cast<uint8_t>(s.wValue >> 8),
                                         static_cast<uint8_t>(s.wIndex),
                                         static_cast<uint8_t>(s.wIndex >> 8),
                                         static_cast<uint8_t>(length),
                                         static_cast<uint8_t>(length >> 8)};
  c.buff = buff;
  // Cleared first, so that a failed transfer does not leave the previous request's count behind.
  c.length = 0;
  for (int attempt = 1;; ++attempt) {
    const USBH_URBStateTypeDef st = stage(phost, c.pipe_out, false, USBH_PID_SETUP, packet, USBH_SETUP_PKT_SIZE);
    if (st == USBH_URB_DONE) break;
    // SETUP is the one stage that is repeated after an error; a failed data or status stage ends
    // the request.
    if (usbh::gone(phost) || attempt >= kSetupTries) {
      ++c.errorcount;
      return USBH_FAIL;
    }
  }
  const bool in = (s.bmRequestType & USB_EP_DIR_MSK) != 0;
  if (length > 0) {
    const uint8_t pipe = in ? c.pipe_in : c.pipe_out;
    const USBH_URBStateTypeDef st = stage(phost, pipe, in, USBH_PID_DATA, buff, length);
    if (st == USBH_URB_STALL) return USBH_NOT_SUPPORTED;
    if (st != USBH_URB_DONE) return USBH_FAIL;
    // A device may send less than was asked for and the transfer still succeeds, so callers
    // compare this count with what they need.
    c.length = in ? static_cast<uint16_t>(USBH_LL_GetLastXferSize(phost, pipe)) : length;
  }
  // The status stage goes the other way (IN when there was no data).
  const bool status_in = !(in && length > 0);
  const USBH_URBStateTypeDef st =
      stage(phost, status_in ? c.pipe_in : c.pipe_out, status_in, USBH_PID_DATA, nullptr, 0U);
  if (st == USBH_URB_STALL) return USBH_NOT_SUPPORTED;
  return st == USBH_URB_DONE ? USBH_OK : USBH_FAIL;
}

// If the request fails the toggles stay as they are, because the device has not reset its own.
USBH_StatusTypeDef USBH_ClrFeature(USBH_HandleTypeDef* phost, uint8_t ep_num) {
  const USBH_StatusTypeDef st = request(phost, 0x02U, 1U, 0U, ep_num, nullptr, 0U);
  if (st != USBH_OK) return st;
  // The endpoint starts again with DATA0: so must the pipe that talks to it.
  for (uint8_t pipe = 0; pipe < USBH_MAX_PIPES_NBR; ++pipe) {
    // The low byte includes the direction bit, so clearing endpoint 0x81 does not touch a pipe
    // opened for 0x01.
    if ((phost->Pipes[pipe] & 0x8000U) != 0 && (phost->Pipes[pipe] & 0xFFU) == ep_num) usbh::start_at_data0(phost, pipe);
  }
  return USBH_OK;
}

USBH_URBStateTypeDef USBH_BulkTransfer(USBH_HandleTypeDef* phost, uint8_t pipe, uint8_t direction, uint8_t* buff,
                                       uint16_t length, uint32_t timeout_ms) {
  for (;;) {
    // Leaves the toggle alone, unlike stage(): on a bulk endpoint it carries on from one transfer
    // to the next. A NAKed OUT is submitted again with a fresh time-out.
    if (USBH_LL_SubmitURB(phost, pipe, direction, USBH_EP_BULK, USBH_PID_DATA, buff, length, 0U) != USBH_OK) {
      return USBH_URB_ERROR;
    }
    const USBH_URBStateTypeDef st = usbh::wait_urb(phost, pipe, timeout_ms);
    if (st == USBH_URB_NOTREADY && direction == 0U && !usbh::gone(phost)) {
      osDelay(1);
      continue;
    }
    return st;
  }
}

}  // extern "C"

namespace usbh {

// The result steers attached(): FAIL leads to another reset and attempt, NOT_SUPPORTED gives up on
// the device at once.
USBH_StatusTypeDef enumerate(USBH_HandleTypeDef* phost) {
  USBH_CtrlTypeDef& c = phost->Control;
  USBH_DeviceTypeDef& dev = phost->device;
  // After forget_device the table is empty, so the first attempt allocates both pipes; later
  // attempts for the same device keep them. Equal indices are the state of a freshly cleared
  // handle.
  if ((phost->Pipes[c.pipe_out] & 0x8000U) == 0 || (phost->Pipes[c.pipe_in] & 0x8000U) == 0 || c.pipe_in == c.pipe_out) {
    c.pipe_out = USBH_AllocPipe(phost, 0x00U);
    c.pipe_in = USBH_AllocPipe(phost, 0x80U);
  }
  dev.address = USBH_DEVICE_ADDRESS_DEFAULT;
  c.pipe_size = USBH_MPS_DEFAULT;
  open_control_pipes(phost);

  // The first 8 bytes tell endpoint 0's packet size.
  phost->EnumState = ENUM_IDLE;
  USBH_StatusTypeDef st = get_descriptor(phost, 0x0100U, dev.Data, 8U);
  // A stall here is turned into FAIL, since a device has to answer this request and a reset may
  // help; NOT_SUPPORTED would end the attempts.
  if (st != USBH_OK) return st == USBH_NOT_SUPPORTED ? USBH_FAIL : st;
  const uint8_t mps = dev.Data[7];
  if (c.length < 8 || dev.Data[1] != 1) {
    USBH_ErrLog("Device descriptor: %u bytes", c.length);
    return USBH_NOT_SUPPORTED;
  }
  if (mps != 8 && mps != 16 && mps != 32 && mps != 64) {
    USBH_ErrLog("Invalid max packet size for endpoint 0: %u", mps);
    return USBH_NOT_SUPPORTED;
  }
  // From here on longer answers can be split into packets of the device's real size, so the pipes
  // are opened again before the full read.
  c.pipe_size = mps;
  open_control_pipes(phost);

  phost->EnumState = ENUM_GET_FULL_DEV_DESC;
  st = get_descriptor(phost, 0x0100U, dev.Data, 18U);
  if (st != USBH_OK) return st == USBH_NOT_SUPPORTED ? USBH_FAIL : st;
  if (c.length < 18 || dev.Data[0] != 18) {
    USBH_ErrLog("Device descriptor: %u bytes", c.length);
    return USBH_NOT_SUPPORTED;
  }
  parse_device(dev.DevDesc, dev.Data);
  USBH_UsrLog("PID: %xh", dev.DevDesc.idProduct);
  USBH_UsrLog("VID: %xh", dev.DevDesc.idVendor);

  phost->EnumState = ENUM_SET_ADDR;
  st = request(phost, 0x00U, 5U, USBH_DEVICE_ADDRESS, 0U, nullptr, 0U);
  if (st != USBH_OK) return USBH_FAIL;
  USBH_Delay(kSetAddressRecoveryMs);
  // Changed after the request has ended and the device has had its recovery time: the status stage
  // of SET_ADDRESS still runs at the old address.
  dev.address = USBH_DEVICE_ADDRESS;
  open_control_pipes(phost);

  phost->EnumState = ENUM_GET_CFG_DESC;
  st = get_descriptor(phost, 0x0200U, dev.CfgDesc_Raw, 9U);
  if (st != USBH_OK) return st == USBH_NOT_SUPPORTED ? USBH_FAIL : st;
  const uint16_t total = le16(dev.CfgDesc_Raw + 2);
  if (c.length < 9 || dev.CfgDesc_Raw[0] != 9 || dev.CfgDesc_Raw[1] != 2 || total < 9) {
    USBH_ErrLog("Configuration descriptor: %u bytes, total length %u", c.length, total);
    return USBH_NOT_SUPPORTED;
  }
  // The next read puts this many bytes into CfgDesc_Raw, so the total is limited before it is
  // used.
  if (total > USBH_MAX_SIZE_CONFIGURATION) {
    USBH_ErrLog("Configuration of %u bytes exceeds USBH_MAX_SIZE_CONFIGURATION (%u)", total,
                static_cast<unsigned>(USBH_MAX_SIZE_CONFIGURATION));
    return USBH_NOT_SUPPORTED;
  }

  phost->EnumState = ENUM_GET_FULL_CFG_DESC;
  st = get_descriptor(phost, 0x0200U, dev.CfgDesc_Raw, total);
  if (st != USBH_OK) return st == USBH_NOT_SUPPORTED ? USBH_FAIL : st;
  st = parse_configuration(dev.CfgDesc, dev.CfgDesc_Raw, c.length);
  if (st != USBH_OK) return st;

  // The product's name is what an operator recognises; the other strings add nothing here.
  phost->EnumState = ENUM_GET_PRODUCT_STRING_DESC;
  log_string(phost, dev.DevDesc.iProduct, "Product");
  if (gone(phost)) return USBH_FAIL;
  USBH_UsrLog("Enumeration done.");
  return USBH_OK;
}

void start_class(USBH_HandleTypeDef* phost) {
  USBH_CfgDescTypeDef& cfg = phost->device.CfgDesc;
  phost->gState = HOST_INPUT;
  notify(phost, HOST_USER_SELECT_CONFIGURATION);
  phost->gState = HOST_SET_CONFIGURATION;
  // Comes before the class is started, because endpoints other than 0 work only once the device is
  // configured.
  if (request(phost, 0x00U, 9U, cfg.bConfigurationValue, 0U, nullptr, 0U) != USBH_OK) {
    if (!gone(phost)) USBH_ErrLog("Device refused its configuration");
    phost->gState = HOST_ABORT_STATE;
    return;
  }
  phost->gState = HOST_CHECK_CLASS;
  if (phost->ClassNumber == 0U) {
    USBH_UsrLog("No Class has been registered.");
    phost->gState = HOST_ABORT_STATE;
    return;
  }
  for (uint32_t i = 0; i < phost->ClassNumber; ++i) {
    USBH_ClassTypeDef* cls = phost->pClass[i];
    // Compares the class code alone; Init may still refuse the subclass or protocol. The first
    // registered class that matches is final, and later ones are not tried if its Init fails.
    if (USBH_FindInterface(phost, cls->ClassCode, 0xFFU, 0xFFU) == 0xFFU) continue;
    // Set before Init, which reads its class code through this pointer. It also stays set when
    // Init fails, so disconnected() calls DeInit and frees what Init had obtained.
    phost->pActiveClass = cls;
    notify(phost, HOST_USER_CLASS_SELECTED);
    if (cls->Init(phost) != USBH_OK) {
      USBH_UsrLog("Device not supporting %s class.", cls->Name);
      phost->gState = HOST_ABORT_STATE;
      return;
    }
    USBH_UsrLog("%s class started.", cls->Name);
    phost->gState = HOST_CLASS_REQUEST;
    (void)cls->Requests(phost);
    // After an unplug the state stays short of HOST_CLASS, so neither the background nor the frame
    // hook runs before disconnected() cleans up.
    if (!gone(phost)) phost->gState = HOST_CLASS;
    return;
  }
  USBH_UsrLog("No registered class for this device.");
  phost->gState = HOST_ABORT_STATE;
}

}  // namespace usbh
